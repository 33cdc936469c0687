// Result lines of a Hayes (AT command) modem: the reader that cuts the
// modem's output into lines and the classifier that tells the result codes
// apart. Only the modem-line port uses it, while the line is in command
// mode; once the modem has answered CONNECT the bytes belong to the data
// link and nothing here looks at them.
//
// The modem's output is outside input: a broken or foreign device may send
// anything. So:
//  1. A line ends at CR or LF; the empty lines between CR LF pairs and the
//     echo of our own command (a line starting "AT") are skipped.
//  2. A line longer than kMaxLine bytes is not a result code: its bytes are
//     dropped as they come (nothing grows without bound) and the line ends
//     as Unknown.
//  3. A line with a control byte or a byte outside printable ASCII is
//     Unknown, never a near miss of a known code.
//  4. Both the verbose (ATV1) and the numeric (ATV0) forms are known:
//     OK 0, CONNECT 1, RING 2, NO CARRIER 3, ERROR 4, NO DIALTONE 6,
//     BUSY 7, NO ANSWER 8. "CONNECT" may carry the speed after a space or
//     a slash ("CONNECT 33600", "CONNECT 115200/ARQ").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

enum class THayesReply : std::uint8_t {
    None,  // an empty line or our own echo: not a reply
    Ok,
    Connect,
    Ring,
    NoCarrier,
    Error,
    NoDialtone,
    Busy,
    NoAnswer,
    Unknown,
};

// The kind of one line (without its CR/LF).
THayesReply ClassifyHayesReply(std::string_view line);
// The name of a kind for log lines ("OK", "NO CARRIER", …).
std::string_view HayesReplyName(THayesReply reply);
// A reply that ends a dial or answer attempt (everything but OK, RING and
// None/Unknown, which the caller waits past).
bool IsCallOutcome(THayesReply reply);

class THayesReplyReader {
public:
    static constexpr std::size_t kMaxLine = 128;

    // Takes one byte of modem output; true when it completed a reply line
    // (kind other than None), which Reply and Text then describe.
    bool Feed(std::uint8_t byte);
    THayesReply Reply() const { return reply_; }
    // The completed line as it came (cut at kMaxLine).
    const std::string& Text() const { return text_; }
    void Reset();

private:
    std::string line_;
    bool overlong_ = false;
    THayesReply reply_ = THayesReply::None;
    std::string text_;
};

}  // namespace core

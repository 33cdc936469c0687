// Hayes result lines: see hayes_reply.h for what counts as a reply.
#include "core/channels/hayes_reply.h"

namespace core {

namespace {

// Turns modem output into reply kinds. THayesReplyReader::Feed gathers bytes up to a line end and
// hands the line to ClassifyHayesReply, which compares it with the table here; HayesReplyName
// reads the same table the other way. Reply and Text keep the last real reply until the next one
// or Reset, as skipped lines leave them alone.
struct TReplyName {
    std::string_view verbose;
    std::string_view numeric;
    THayesReply reply;
};

constexpr TReplyName kReplies[] = {
    {"OK", "0", THayesReply::Ok},
    {"CONNECT", "1", THayesReply::Connect},
    {"RING", "2", THayesReply::Ring},
    {"NO CARRIER", "3", THayesReply::NoCarrier},
    {"ERROR", "4", THayesReply::Error},
    {"NO DIALTONE", "6", THayesReply::NoDialtone},
    {"NO DIAL TONE", "6", THayesReply::NoDialtone},
    {"BUSY", "7", THayesReply::Busy},
    {"NO ANSWER", "8", THayesReply::NoAnswer},
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool IsEcho(std::string_view s)
{
    return s.size() >= 2 && (s[0] == 'A' || s[0] == 'a') && (s[1] == 'T' || s[1] == 't');
}

}  // namespace

THayesReply ClassifyHayesReply(std::string_view line)
{
    // This runs before the trim, so a tab at either end makes the line Unknown instead of being
    // cut off.
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return THayesReply::Unknown;
    }
    const std::string_view s = Trim(line);
    if (s.empty() || IsEcho(s))
        return THayesReply::None;
    // The whole line must match: "1" is Connect, "10" is Unknown.
    for (const TReplyName& r : kReplies) {
        if (s == r.verbose || s == r.numeric)
            return r.reply;
    }
    // The speed and protocol a modem may add to its CONNECT.
    constexpr std::string_view kConnect = "CONNECT";
    // The separator is required, so "CONNECTED" stays Unknown.
    if (s.size() > kConnect.size() && s.substr(0, kConnect.size()) == kConnect &&
        (s[kConnect.size()] == ' ' || s[kConnect.size()] == '/'))
        return THayesReply::Connect;
    return THayesReply::Unknown;
}

std::string_view HayesReplyName(THayesReply reply)
{
    switch (reply) {
    case THayesReply::None: return "";
    case THayesReply::Unknown: return "?";
    default: break;
    }
    // The first row of a kind gives its name, so both spellings of NoDialtone are logged as "NO
    // DIALTONE".
    for (const TReplyName& r : kReplies) {
        if (r.reply == reply)
            return r.verbose;
    }
    return "?";
}

bool IsCallOutcome(THayesReply reply)
{
    switch (reply) {
    case THayesReply::Connect:
    case THayesReply::NoCarrier:
    case THayesReply::Error:
    case THayesReply::NoDialtone:
    case THayesReply::Busy:
    case THayesReply::NoAnswer: return true;
    default: return false;
    }
}

bool THayesReplyReader::Feed(std::uint8_t byte)
{
    if (byte != '\r' && byte != '\n') {
        // A line of exactly 128 bytes is still classified; the 129th byte marks it overlong.
        if (line_.size() < kMaxLine)
            line_ += static_cast<char>(byte);
        else
            overlong_ = true;
        return false;
    }
    // In a CR LF pair the CR completes the reply and the LF then ends an empty line, which is None
    // and returns false.
    const THayesReply reply = overlong_ ? THayesReply::Unknown : ClassifyHayesReply(line_);
    if (reply != THayesReply::None) {
        reply_ = reply;
        text_ = line_;
    }
    line_.clear();
    overlong_ = false;
    return reply != THayesReply::None;
}

void THayesReplyReader::Reset()
{
    line_.clear();
    overlong_ = false;
    reply_ = THayesReply::None;
    text_.clear();
}

}  // namespace core

// СА-XXX frame bytes; see the header.
#include "devices/pumps/drivers/sa3x/sa3x_frame.h"

namespace pumps::sa3x {

// Turns requests into escaped line bytes and line bytes back into checked frames. EncodeRequest
// forms the head and passes it to EncodeFrame, which takes CheckValue over the plain header and
// data and escapes last. ReceiveFrame works the other way round, pulling bytes through a callback
// so that any byte source can feed it, a plain string in DecodeFrame. AnswerMatches is a separate
// step, because a frame with a good check may still answer another request. Nothing is kept
// between calls.
std::uint16_t CheckValue(const std::uint8_t* bytes, int count)
{
    std::uint16_t v = 0;
    for (int i = 0; i < count; ++i) {
        v ^= bytes[i];
        const bool carry = (v & 0x8000) != 0;
        v = static_cast<std::uint16_t>(v << 1);
        if (carry) v ^= 0x1021;
    }
    return v;
}

std::string BigEndian32(std::uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

// Fewer than four bytes give a smaller number, not an error, and bytes after the fourth are
// ignored.
std::uint32_t ReadBigEndian32(std::string_view data)
{
    std::uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i) v = (v << 8) | static_cast<std::uint8_t>(data[i]);
    return v;
}

std::string EncodeFrame(std::uint8_t head, int address, int command, int result, std::string_view data)
{
    std::string body;
    body += static_cast<char>(head);
    body += static_cast<char>(address & 0xFF);
    body += static_cast<char>(command & 0xFF);
    body += static_cast<char>(result & 0xFF);
    // Counts the data before escaping. kMaxData is not enforced here, which lets a test build an
    // answer of 60 bytes.
    body += static_cast<char>(data.size() & 0xFF);
    body += data;
    const std::uint16_t check = CheckValue(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<int>(body.size()));
    body += static_cast<char>(check >> 8);
    body += static_cast<char>(check & 0xFF);
    // Added after the check is taken, so the check does not cover it.
    body += '\0';
    std::string line = {static_cast<char>(kSync), static_cast<char>(kSync)};
    // Escaping comes last and covers the length and check bytes too, since any of them may happen
    // to be A5.
    for (char c : body) {
        line += c;
        if (static_cast<std::uint8_t>(c) == kSync) line += static_cast<char>(kEscape);
    }
    return line;
}

std::string EncodeRequest(int nozzle, int address, int command, std::string_view data)
{
    return EncodeFrame(static_cast<std::uint8_t>(0x90 | (nozzle & 0x0F)), address, command, 0, data);
}

TReceiveResult ReceiveFrame(const std::function<bool(std::uint8_t&)>& next, TSaFrame& out)
{
    std::uint8_t b = 0;
    do {
        if (!next(b)) return TReceiveResult::NoAnswer;
    } while (b != kSync);
    if (!next(b)) return TReceiveResult::NoAnswer;
    if (b != kSync) return TReceiveResult::NoSync;
    std::uint8_t frame[kFrameSize] = {};
    // One body byte, the 5A after an A5 dropped.
    TReceiveResult fault = TReceiveResult::Ok;
    const auto body = [&](std::uint8_t& v) {
        if (!next(v)) {
            fault = TReceiveResult::NoAnswer;
            return false;
        }
        if (v == kSync) {
            std::uint8_t e = 0;
            if (!next(e)) {
                fault = TReceiveResult::NoAnswer;
                return false;
            }
            if (e != kEscape) {
                fault = TReceiveResult::NoEscape;
                return false;
            }
        }
        return true;
    };
    for (int i = 0; i < 5; ++i)
        if (!body(frame[i])) return fault;
    const int n = frame[4];
    // The buffer holds 59 data bytes; a longer answer is noise.
    if (n > kMaxData) return TReceiveResult::TooLong;
    // With n at most 59 the last index is 6 + 59 = 65, inside the 68-byte buffer. The closing byte
    // is not read and stays in the source.
    for (int i = 0; i < n + 2; ++i)
        if (!body(frame[5 + i])) return fault;
    const std::uint16_t check = static_cast<std::uint16_t>((frame[5 + n] << 8) | frame[6 + n]);
    if (CheckValue(frame, 5 + n) != check) return TReceiveResult::BadCheck;
    // out is written only from here on, so a failed receive leaves it as it was.
    out.head = frame[0];
    out.address = frame[1];
    out.command = frame[2];
    out.result = frame[3];
    out.data.assign(reinterpret_cast<const char*>(frame + 5), static_cast<size_t>(n));
    return TReceiveResult::Ok;
}

TReceiveResult DecodeFrame(std::string_view line, TSaFrame& out)
{
    size_t at = 0;
    return ReceiveFrame(
        [&](std::uint8_t& b) {
            if (at >= line.size()) return false;
            b = static_cast<std::uint8_t>(line[at++]);
            return true;
        },
        out);
}

bool AnswerMatches(const TSaFrame& answer, std::uint8_t requestHead, int address, int command)
{
    // A request head 0x92 is answered with 0x12, and 0x12 | 0x80 gives 0x92 again.
    return answer.address == (address & 0xFF) && answer.command == (command & 0xFF) && (answer.head | 0x80) == requestHead;
}

}  // namespace pumps::sa3x

// The Compac CNG messages; see the header.
#include "devices/pumps/drivers/compac/compac_codec.h"

#include "core/channels/com_channel.h"
#include "platform/rtl/format.h"

namespace pumps::compac {
namespace {

constexpr std::string_view kAddressChars = "!123456789:;<=>?@";
// A line that never ends a message gives up after this many characters.
constexpr int kMaxMessageChars = 512;

// A hexadecimal digit, 10..15 also written ":" to "?"; -1 for another.
int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '?') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

std::int64_t HexValue(std::string_view text)
{
    if (text.empty() || text.size() > 12) throw ECompacData("bad hexadecimal value");
    std::int64_t value = 0;
    for (char ch : text) {
        const int d = HexDigit(ch);
        if (d < 0) throw ECompacData("bad hexadecimal value");
        value = value * 16 + d;
    }
    return value;
}

std::string Decimal(std::string_view digits)
{
    if (digits.empty()) throw ECompacData("malformed data blocks");
    std::int64_t value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') throw ECompacData("malformed data blocks");
        value = value * 10 + (ch - '0');
    }
    return std::to_string(value);
}

}  // namespace

char AddressChar(int address)
{
    if (address < 0 || address > kMaxAddress) throw ECompacData(rtl::Format("address %d is out of range", {address}));
    return kAddressChars[static_cast<size_t>(address)];
}

char Checksum(std::string_view bytes)
{
    unsigned sum = 0;
    for (char ch : bytes) sum += static_cast<std::uint8_t>(ch);
    return static_cast<char>(((~sum) & 0x3F) + 0x30);
}

std::string Request(int address, char mode, char auth, char command, std::string_view data)
{
    std::string body;
    body += AddressChar(address);
    body += mode;
    body += auth;
    body += command;
    body += data;
    return "*T" + body + Checksum(body) + "\r\n";
}

std::string EncodeNumber(std::int64_t value, int width)
{
    std::int64_t limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    if (value < 0 || width < 1 || value >= limit * 10)
        throw ECompacData(rtl::Format("value %d does not fit to len %d/%d", {value, width, width + 1}));
    std::string digits = std::to_string(value % limit);
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    if (value < limit) return digits + "%";
    return digits + static_cast<char>('0' + value / limit);
}

std::map<std::string, std::string> ParseBlocks(std::string_view data)
{
    std::map<std::string, std::string> blocks;
    size_t pos = 0;
    const auto untilPercent = [&](size_t from) {
        const size_t end = data.find('%', from);
        if (end == std::string_view::npos) throw ECompacData("end of data block not found");
        return end;
    };
    while (pos < data.size()) {
        const char key = data[pos++];
        int width = 0;
        switch (key) {
            case '$':
            case 'C':
            case 'G':
                width = 3;
                break;
            case 'D':
            case 'L':
                width = 5;
                break;
            default:
                break;
        }
        if (width > 0) {
            if (pos + static_cast<size_t>(width) + 1 > data.size()) throw ECompacData("malformed data blocks");
            const std::string_view digits = data.substr(pos, static_cast<size_t>(width));
            const char next = data[pos + static_cast<size_t>(width)];
            pos += static_cast<size_t>(width) + 1;
            blocks[std::string(1, key)] =
                next == '%' ? Decimal(digits) : Decimal(std::string(1, next) + std::string(digits));
        } else if (key == 'K') {
            if (pos + 3 > data.size()) throw ECompacData("malformed data blocks");
            blocks["K"] = std::string(data.substr(pos, 3));
            pos += 3;
        } else if (key == 'E') {
            const size_t end = untilPercent(pos);
            blocks["E"] = std::to_string(HexValue(data.substr(pos, end - pos)));
            pos = end + 1;
        } else if (key == 't') {
            const size_t end = untilPercent(pos);
            std::string_view inner = data.substr(pos, end - pos);
            while (!inner.empty()) {
                const char sub = inner[0];
                if ((sub != 'F' && sub != 'P') || inner.size() < 5) throw ECompacData("malformed data blocks");
                const std::string_view hex = inner.substr(1, 4);
                const std::string swapped = std::string(hex.substr(2, 2)) + std::string(hex.substr(0, 2));
                blocks[std::string("t") + sub] = std::to_string(HexValue(swapped));
                inner.remove_prefix(5);
            }
            pos = end + 1;
        } else {
            const size_t end = untilPercent(pos);
            blocks[std::string(1, key)] = std::string(data.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    return blocks;
}

std::int64_t TCompacAnswer::Number(const std::string& key, std::int64_t missing) const
{
    const auto it = Blocks.find(key);
    if (it == Blocks.end() || it->second.empty() || it->second.size() > 15) return missing;
    std::int64_t value = 0;
    for (char ch : it->second) {
        if (ch < '0' || ch > '9') return missing;
        value = value * 10 + (ch - '0');
    }
    return value;
}

AnswerFault DecodeAnswer(std::string_view message, int address, TCompacAnswer& answer)
{
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
    if (message.size() < 9 || message[0] != '*') return AnswerFault::Short;
    if (message[1] != 'F') return AnswerFault::BadDirection;
    if (address < 0 || address > kMaxAddress || message[2] != AddressChar(address)) return AnswerFault::BadAddress;
    const std::string_view body = message.substr(2, message.size() - 3);
    if (Checksum(body) != message.back()) return AnswerFault::BadChecksum;
    const int flags = static_cast<std::uint8_t>(message[3]) - 59;
    static constexpr int kHoses[] = {0, 3, 2, 1};
    answer.Hose = kHoses[(flags >> 3) & 3];
    answer.Idle = (flags & 1) != 0;
    answer.NozzleStowed = (flags & 2) != 0;
    answer.DisplayZeroed = (flags & 4) != 0;
    answer.Status = message[4];
    answer.Mode = message[5];
    answer.Auth = message[6];
    answer.Data = std::string(message.substr(8, message.size() - 9));
    try {
        answer.Blocks = ParseBlocks(answer.Data);
    } catch (const ECompacData&) {
        return AnswerFault::BadBlocks;
    }
    return AnswerFault::None;
}

const char* FaultText(AnswerFault fault)
{
    switch (fault) {
        case AnswerFault::None:
            return "";
        case AnswerFault::BadDirection:
            return "!! bad dir";
        case AnswerFault::BadAddress:
            return "!! bad phys addr";
        case AnswerFault::BadChecksum:
            return "!! bad crc";
        case AnswerFault::Short:
            return "!! short answer";
        case AnswerFault::BadBlocks:
            return "!! bad data blocks";
    }
    return "";
}

std::string ReadMessage(core::TComChannel& port, std::int32_t firstMs, std::int32_t charMs, bool& gotAny)
{
    gotAny = false;
    std::string message;
    bool started = false;
    bool cr = false;
    for (int count = 0; count < kMaxMessageChars; ++count) {
        char ch = 0;
        if (port.Read(&ch, 1, started ? charMs : firstMs) < 1) return {};
        gotAny = true;
        if (!started) {
            if (ch == '*') {
                started = true;
                message = "*";
                cr = false;
            }
            continue;
        }
        if (ch == '\r') {
            if (cr) {
                started = false;  // a second CR: wait for the next "*"
                continue;
            }
            cr = true;
            continue;
        }
        if (ch == '\n') {
            if (cr) return message;
            started = false;
            continue;
        }
        if (cr) {
            // A character after a lone CR: not a message end after all.
            started = false;
            if (ch == '*') {
                started = true;
                message = "*";
            }
            cr = false;
            continue;
        }
        message += ch;
    }
    return {};
}

int PriceDecimalsFromFormat(const std::string& block)
{
    int format = 1;
    if (block.size() >= 10) {
        const char a = block[8];
        const char b = block[9];
        if (a >= '0' && a <= '9' && b >= '0' && b <= '9') format = (a - '0') * 10 + (b - '0');
    } else if (block.size() == 9 && block[8] >= '0' && block[8] <= '9') {
        format = block[8] - '0';
    }
    switch (format) {
        case 0:
            return 3;
        case 2:
            return 1;
        case 3:
            return 0;
        default:
            return 2;
    }
}

}  // namespace pumps::compac

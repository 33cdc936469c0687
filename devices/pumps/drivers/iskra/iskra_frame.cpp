// The Iskra line frame; see the header.
#include "devices/pumps/drivers/iskra/iskra_frame.h"

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::iskra {

namespace {

constexpr std::int64_t kSixDigits = 999999;

std::string Digits(std::int64_t value, const char* what)
{
    if (value < 0 || value > kSixDigits)
        core::Raise(core::EDriverError(rtl::Format("Значение %s вне пределов 0..999999: %d", {what, value}), core::kDrvErrBadData));
    return rtl::Format("%.6d", {value});
}

int HexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::uint8_t CheckByte(const std::uint8_t* frame)
{
    std::uint8_t x = 0;
    for (int i = 1; i <= 21; ++i) x ^= frame[i];
    return x;
}

std::string BuildRequest(int address, char command, std::int64_t p, std::int64_t v, int tail)
{
    std::string f;
    f += static_cast<char>(kSoh);
    f += rtl::Format("%.2x", {address & 0xFF});
    f += command;
    f += static_cast<char>(kStx);
    f += Digits(p, "P");
    f += Digits(v, "V");
    f += "00";
    f += rtl::Format("%.2x", {tail & 0xFF});
    f += static_cast<char>(kEtx);
    f += '\0';
    f[22] = static_cast<char>(CheckByte(reinterpret_cast<const std::uint8_t*>(f.data())));
    return f;
}

FrameFault CheckFrame(const std::uint8_t* bytes, int count)
{
    if (count < 1) return FrameFault::Short;
    if (bytes[0] != kSoh) return FrameFault::NoSoh;
    if (count < kFrameLength) return FrameFault::Short;
    if (bytes[4] != kStx) return FrameFault::NoStx;
    if (bytes[21] != kEtx) return FrameFault::NoEtx;
    if (CheckByte(bytes) != bytes[22]) return FrameFault::BadCheck;
    return FrameFault::None;
}

std::int64_t ReadDecimal(const std::uint8_t* bytes, int count)
{
    std::int64_t v = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return 0;
        v = v * 10 + (bytes[i] - '0');
    }
    return v;
}

std::int64_t ReadHex(const std::uint8_t* bytes, int count)
{
    std::int64_t v = 0;
    for (int i = 0; i < count; ++i) {
        const int d = HexDigit(bytes[i]);
        if (d < 0) return 0;
        v = v * 16 + d;
    }
    return v;
}

TIskraAnswer ReadAnswer(const std::uint8_t* frame, bool rawCode)
{
    TIskraAnswer a;
    a.address = static_cast<int>(ReadHex(frame + 1, 2));
    a.command = static_cast<char>(frame[3]);
    a.p = ReadDecimal(frame + 5, 6);
    a.v = ReadDecimal(frame + 11, 6);
    a.code = rawCode ? frame[17] : static_cast<int>(ReadHex(frame + 17, 2));
    a.extFlags = static_cast<int>(ReadHex(frame + 19, 1));
    a.state = static_cast<int>(ReadHex(frame + 20, 1));
    return a;
}

bool ExtendedTotal(const std::uint8_t* frame, std::int64_t& ml)
{
    if (HexDigit(frame[5]) != 0xE) return false;
    for (int i = 9; i <= 16; ++i)
        if (HexDigit(frame[i]) < 0) return false;
    ml = ReadHex(frame + 9, 8) * 10;
    return true;
}

bool UzsgTotal(const std::uint8_t* frame, std::int64_t& ml)
{
    for (int i = 7; i <= 16; ++i)
        if (frame[i] < '0' || frame[i] > '9') return false;
    ml = ReadDecimal(frame + 7, 10) * 10;
    return true;
}

std::string HexBytes(const std::uint8_t* bytes, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += rtl::Format(i == 0 ? "%.2x" : " %.2x", {int(bytes[i])});
    return out;
}

std::string Describe(const std::uint8_t* frame)
{
    const auto text = [frame](int offset, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t c = frame[offset + i];
            s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        return s;
    };
    return rtl::Format("[%s]: %s (%s %s) %s %s", {text(1, 2), text(3, 1), text(5, 6), text(11, 6), text(17, 2), text(19, 2)});
}

}  // namespace pumps::iskra

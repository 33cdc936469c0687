// Frames of the LJ86X line; see the header.
#include "devices/pumps/drivers/wdlj86x/wdlj_frame.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::wdlj {

namespace {

// Receive looks for STX to find the start of a frame, so CheckOf keeps both of these values out of
// the CRC bytes.
constexpr std::uint8_t kSTX = 0x02;
constexpr std::uint8_t kETX = 0x03;
// Microseconds to wait: the first between raising RTS and the first byte, the second after RTS has
// dropped, before Send returns.
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;

struct Check {
    std::uint8_t selector;
    std::uint16_t crc;
};

// The CRC of bytes 1..27 is computed once and then extended by each candidate selector, so bytes
// 28..30 are never read and the result is the same before and after they are filled. A CRC of
// 0x0312 is refused for its high byte, and the next selector is tried. If no candidate fits, the
// last one, 0xF0, stands.
Check CheckOf(const std::array<std::uint8_t, kFrameSize>& b)
{
    const std::uint16_t body = Crc16(b.data() + 1, 27);
    Check c{0, 0};
    for (int s = 0; s <= 0xF0; s += 0x10) {
        const auto sel = static_cast<std::uint8_t>(s);
        c = {sel, Crc16(&sel, 1, body)};
        const std::uint8_t hi = c.crc >> 8;
        const std::uint8_t lo = c.crc & 0xFF;
        if (hi != kSTX && hi != kETX && lo != kSTX && lo != kETX) break;
    }
    return c;
}

}  // namespace

// Passing an earlier result as the start value continues that CRC, which is how CheckOf appends
// the selector. A count of zero returns the start value unchanged.
std::uint16_t Crc16(const std::uint8_t* bytes, int count, std::uint16_t crc)
{
    for (int i = 0; i < count; ++i) {
        std::uint16_t x = static_cast<std::uint16_t>((crc >> 8) ^ bytes[i]);
        // Folding the high nibble into the low one lets the next line handle a whole byte without
        // a loop over its bits or a table.
        x ^= x >> 4;
        crc = static_cast<std::uint16_t>((crc << 8) ^ (x << 12) ^ (x << 5) ^ x);
    }
    return crc;
}

TWDFrame::TWDFrame()
{
    Bytes[0] = kSTX;
    Bytes[31] = kETX;
}

TWDFrame::TWDFrame(int addressIndex, char command) : TWDFrame()
{
    // The index counts from zero: 0 gives 0x50 and 15 gives 0x5F. Higher bits are cut off, so 16
    // would address index 0 again.
    Bytes[1] = static_cast<std::uint8_t>(0x50 | (addressIndex & 0x0F));
    Bytes[2] = 0x71;
    Bytes[3] = 0x50;
    Bytes[4] = static_cast<std::uint8_t>(command);
    for (int i = 0; i < kDataSize; ++i) Data(i) = ' ';
}

void TWDFrame::SetCheck()
{
    const Check c = CheckOf(Bytes);
    Bytes[28] = c.selector;
    Bytes[29] = static_cast<std::uint8_t>(c.crc >> 8);
    Bytes[30] = static_cast<std::uint8_t>(c.crc & 0xFF);
}

// The selector is compared too, so a frame passes only when its sender also took the first one
// that fits.
bool TWDFrame::CheckMatches() const
{
    const Check c = CheckOf(Bytes);
    return Bytes[28] == c.selector && Bytes[29] == (c.crc >> 8) && Bytes[30] == (c.crc & 0xFF);
}

std::string TWDFrame::LogLine() const
{
    std::string line;
    // Byte 1 tells the direction. An answer has 0x71 there and its address in byte 2, a request
    // has its address in byte 1; both print as index + 1.
    if (Bytes[1] == 0x71) line = rtl::Format("%d<<", {(Bytes[2] & 0x0F) + 1});
    else if (Bytes[1] == 'O') line = "*>>";
    else line = rtl::Format("%d>>", {(Bytes[1] & 0x0F) + 1});
    for (int i = 0; i <= 3; ++i) line += rtl::Format(" %.2X", {int(Bytes[static_cast<size_t>(i)])});
    line += " [";
    for (int i = 4; i <= 27; ++i) {
        const std::uint8_t b = Bytes[static_cast<size_t>(i)];
        if (b == ' ') line += " __";
        else if (b < ' ' || b > 'z') line += rtl::Format(" %.2X", {int(b)});
        else line += std::string(" ") + static_cast<char>(b) + " ";
    }
    line += " ]";
    for (int i = 28; i <= 31; ++i) line += rtl::Format(" %.2X", {int(Bytes[static_cast<size_t>(i)])});
    return line;
}

void TWDFrame::Send(core::TComChannel& port)
{
    SetCheck();
    if (core::WillLog(core::kLogLevelFullLog)) core::Log(core::kLogLevelFullLog, "WDLJ", LogLine());
    // Only a TComPort offers the input buffer, the mirror and RTS. Another kind of channel gives
    // null here and takes the plain write below.
    auto* com = dynamic_cast<core::TComPort*>(&port);
    // A late answer to an earlier frame must not pass for this one's.
    if (com != nullptr) com->ClearInputBuffer();
    if (com == nullptr || !com->GetHasMirror()) {
        port.WriteBuffer(Bytes.data(), kFrameSize, -1);
        return;
    }
    LineTiming& timing = CurrentLineTiming();
    const bool driveRts = !port.AutoRS485();
    // Runs after success and after failure alike, since RTS left raised would keep the line
    // occupied and block the answer.
    const auto dropRts = [&] {
        if (!driveRts) return;
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    };
    try {
        if (driveRts) {
            com->SetRTS();
            timing.BusyWaitMicros(kRtsRaiseMicros);
        }
        port.WriteBuffer(Bytes.data(), kFrameSize, -1);
        std::array<std::uint8_t, kFrameSize> echo{};
        // The echo has to be taken out of the input here. It starts with STX, so Receive would
        // otherwise take it for the answer and refuse it at byte 1.
        if (port.Read(echo.data(), kFrameSize, -1) < kFrameSize) port.RaiseException(kErrEcho, "ошибка чтения зеркала");
        if (echo != Bytes) port.RaiseException(kErrBadFrame, "несовпадение принятого зеркала (коллизия на линии)");
    } catch (...) {
        dropRts();
        throw;
    }
    dropRts();
}

void TWDFrame::Receive(core::TComChannel& port, int addressIndex)
{
    // A line full of noise costs one bounded search, not an endless one.
    int skipped = 0;
    for (;;) {
        const std::uint8_t b = port.ReadByte(-1);
        if (b == kSTX) break;
        // 256 foreign bytes are tolerated; the 257th raises the error.
        if (++skipped > kMaxSkipped) port.RaiseException(kErrBadFrame, "ОШИБКА: НЕТ STX");
    }
    Bytes[0] = kSTX;
    port.ReadBuffer(Bytes.data() + 1, kFrameSize - 1, -1);
    // Logged before the checks so that refused frames show up too. Bytes is already overwritten by
    // then and keeps the refused content after an exception.
    if (core::WillLog(core::kLogLevelFullLog)) core::Log(core::kLogLevelFullLog, "WDLJ", LogLine());
    if (Bytes[31] != kETX) port.RaiseException(kErrBadFrame, "ОШИБКА: НЕТ ETX");
    if (Bytes[1] != 0x71) port.RaiseException(kErrBadFrame, "ОШИБКА: НЕТ $71");
    if (Bytes[2] != (0x50 | (addressIndex & 0x0F))) port.RaiseException(kErrBadFrame, "ОШИБКА: НЕПРАВИЛЬНЫЙ АДРЕС");
    // Answers marked 'T' carry no valid check, as the protocol has them.
    if (Bytes[3] != 'T' && !CheckMatches()) port.RaiseException(kErrCrc, "ОШИБКА CRC");
}

// Splits m into r (hundred thousands), one digit for out[0] and four digits for out[1..4], whose
// top two bits carry r in pairs, lowest pair first. 12345678 gives r = 123, digit 4 and 5678,
// coded 44 F5 B6 F7 78. As r must fit four pairs, 25599999 is the largest amount taken; on false,
// out is untouched.
bool CodeAmount(std::int64_t m, std::uint8_t out[5])
{
    if (m < 0) return false;
    const std::int64_t r = m / 100000;
    if (r > 255) return false;
    out[0] = static_cast<std::uint8_t>(0x40 + (m / 10000) % 10);
    std::int64_t low = m % 10000;
    for (int i = 4; i >= 1; --i) {
        out[i] = static_cast<std::uint8_t>('0' + low % 10);
        low /= 10;
    }
    for (int i = 1; i <= 4; ++i) out[i] |= static_cast<std::uint8_t>(((r >> (2 * (i - 1))) & 0x3) << 6);
    return true;
}

// Reverses CodeAmount: 44 F5 B6 F7 78 gives r = 3 + 8 + 48 + 64 = 123, digit 4 and low 5678, so
// 12345678. The digits are not checked, so the input must come from that code.
std::int64_t DecodeAmount(const std::uint8_t in[5])
{
    std::int64_t r = 0;
    std::int64_t low = 0;
    for (int i = 1; i <= 4; ++i) {
        r |= static_cast<std::int64_t>((in[i] >> 6) & 0x3) << (2 * (i - 1));
        low = low * 10 + ((in[i] & 0x3F) - '0');
    }
    return r * 100000 + static_cast<std::int64_t>((in[0] - 0x40) & 0x0F) * 10000 + low;
}

}  // namespace pumps::wdlj

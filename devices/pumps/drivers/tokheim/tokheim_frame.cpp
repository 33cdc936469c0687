// Tokheim line bytes; see the header.
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"

#include <cmath>
#include <cstdlib>

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::tokheim {

// Builds and decodes the bytes exchanged with the dispenser, and parses the decimal multipliers of
// the parameter text. Command joins head byte, command and data, then Paired follows each byte
// with its complement. Numbers travel as BCD, written by Bcd or BcdHighFirst and read by FromBcd,
// on which the status and totals decoders rest. The functions share no state. Bad input is
// reported through the return value, except that Bcd raises for a number that does not fit.
std::string Paired(const std::string& frame)
{
    std::string out;
    out.reserve(frame.size() * 2);
    for (char c : frame) {
        out += c;
        out += static_cast<char>(~static_cast<std::uint8_t>(c));
    }
    return out;
}

std::uint8_t HeadByte(std::uint8_t nibble, int address0)
{
    // The address counts from 0 here: dispenser 3 is passed as 2 and fills the low four bits.
    return static_cast<std::uint8_t>((nibble << 4) | (address0 & 0x0F));
}

std::string Command(std::uint8_t nibble, int address0, std::uint8_t command, const std::string& data)
{
    std::string frame;
    frame += static_cast<char>(HeadByte(nibble, address0));
    frame += static_cast<char>(command);
    frame += data;
    return Paired(frame);
}

PairFault Unpair(const std::uint8_t* bytes, int count, std::string& out)
{
    out.clear();
    if (count < 0 || count % 2 != 0) return PairFault::Odd;
    for (int i = 0; i < count; i += 2) {
        // On a mismatch, out keeps the bytes decoded before the bad pair.
        if (static_cast<std::uint8_t>(~bytes[i]) != bytes[i + 1]) return PairFault::Complement;
        out += static_cast<char>(bytes[i]);
    }
    return PairFault::None;
}

// Lowest pair first: 12345 in three bytes is 45 23 01. The limit is 100 to the power of count, and
// a value outside it raises instead of losing its high digits.
std::string Bcd(std::int64_t value, int count)
{
    std::int64_t limit = 1;
    for (int i = 0; i < count; ++i) limit *= 100;
    if (value < 0 || value >= limit)
        core::Raise(core::EDriverError(rtl::Format("Значение вне допустимых пределов: %d", {value}), core::kDrvErrBadData));
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int pair = static_cast<int>(value % 100);
        out += static_cast<char>((pair / 10 << 4) | (pair % 10));
        value /= 100;
    }
    return out;
}

std::string BcdHighFirst(std::int64_t value, int count)
{
    const std::string low = Bcd(value, count);
    return std::string(low.rbegin(), low.rend());
}

bool FromBcd(const std::uint8_t* bytes, int count, std::int64_t& value)
{
    std::int64_t v = 0;
    // Starts from the last byte because it holds the highest digits. A nibble above 9 rejects the
    // field and leaves value untouched.
    for (int i = count - 1; i >= 0; --i) {
        const int hi = bytes[i] >> 4;
        const int lo = bytes[i] & 0x0F;
        if (hi > 9 || lo > 9) return false;
        v = v * 100 + hi * 10 + lo;
    }
    value = v;
    return true;
}

bool DecodeStatusAnswer(const std::uint8_t* bytes, int count, TStatusAnswer& out)
{
    if (count < kStatusAnswerLength) return false;
    TStatusAnswer a;
    if (!FromBcd(bytes, 2, a.price) || !FromBcd(bytes + 2, 3, a.money) || !FromBcd(bytes + 5, 3, a.volume)) return false;
    a.status = bytes[8];
    // The dispenser's display test pattern, not a reading.
    if (a.price == 8888 && a.money == 888888 && a.volume == 888888) a.price = a.money = a.volume = 0;
    out = a;
    return true;
}

int StatusClass(std::uint8_t status)
{
    // Compares whole bytes, not bits, so 0x21 falls to 0 although 0x20 is listed.
    switch (status) {
    case 0x2F: return 1;
    case 0x20: case 0x24: case 0xA0: case 0xA1: return 2;
    case 0x90: return 3;
    case 0xD0: case 0xD4: case 0xF0: return 4;
    case 0x98: return 6;
    case 0x9C: return 7;
    case 0x95: case 0x99: case 0x9D: return 8;
    default: return 0;
    }
}

std::int64_t VolumeMl(std::int64_t field, int scale)
{
    // The integer division cuts to full tens: field 123 with scale 5 is 615 and gives 610.
    return field * scale / 10 * 10;
}

bool TotalsRequest(int kind, int nozzle, std::string& data, int& answerLength, int& countBytes)
{
    data.clear();
    // Each nozzle takes two selector values: nozzle 3 gives base 4, sent as 0x44 for kind 1 and
    // 0x45 for kind 2. Kind 3 sends no selector.
    const int base = ((nozzle - 1) * 2) & 0xFF;
    switch (kind) {
    case 1:
        data += static_cast<char>(base | 0x40);
        answerLength = 11;
        countBytes = 5;
        return true;
    case 2:
        data += static_cast<char>(base | 0x41);
        answerLength = 11;
        countBytes = 5;
        return true;
    case 3:
        answerLength = 17;
        countBytes = 4;
        return true;
    default:
        return false;
    }
}

bool DecodeTotals(int kind, const std::uint8_t* bytes, int count, std::int64_t& value)
{
    std::string data;
    int answerLength = 0;
    int countBytes = 0;
    // Asked just for the lengths, which do not depend on the nozzle, so 1 will do.
    if (!TotalsRequest(kind, 1, data, answerLength, countBytes)) return false;
    if (count < answerLength) return false;
    return FromBcd(bytes, countBytes, value);
}

bool ReadDecimal(const std::string& text, double& value)
{
    std::string t;
    for (char c : text) {
        if (c == ' ') continue;
        t += c == ',' ? '.' : c;
    }
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text must be a number: "1,5" gives 1.5, while "12x" and "inf" are refused.
    if (end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool CounterScale(const std::string& text, std::int64_t& multiplier, std::int64_t& divisor, std::string& error)
{
    constexpr int kMaxPower = 9;
    double ctm = 0;
    if (!ReadDecimal(text, ctm) || ctm <= 0) {
        error = rtl::Format("Множитель счетчика должен быть положительным числом: \"%s\"", {text});
        return false;
    }
    // The smallest powers with ctm * 10^k >= 1 and ctm / 10^j <= 1.
    std::int64_t div = 1;
    int k = 0;
    // At most one of the two loops moves: 0.01 gives divisor 100, 25 gives multiplier 100, and 1
    // leaves both at 1. Only the power of ten is kept, not the number itself. The bound on k ends
    // the search for tiny values, which are then refused.
    while (ctm * static_cast<double>(div) < 1 && k <= kMaxPower) {
        div *= 10;
        ++k;
    }
    std::int64_t mul = 1;
    int j = 0;
    while (ctm / static_cast<double>(mul) > 1 && j <= kMaxPower) {
        mul *= 10;
        ++j;
    }
    if (k > kMaxPower || j > kMaxPower) {
        error = rtl::Format("Множитель счетчика вне допустимых пределов: \"%s\"", {text});
        return false;
    }
    multiplier = mul;
    divisor = div;
    return true;
}

}  // namespace pumps::tokheim

// Censtar message bytes; see the header.
#include "devices/pumps/drivers/censtar/censtar_frame.h"

#include <cstdio>

#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::censtar {

namespace {

// Reads a fixed-width decimal field. It returns false when the text ends inside the field or a
// character is no digit; value may then hold the digits read so far, so it counts only after true.
bool Digits(std::string_view text, size_t from, size_t count, std::int64_t& value)
{
    if (text.size() < from + count) return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool StateChar(char c)
{
    return c >= '1' && c <= '9';
}

}  // namespace

std::uint8_t CheckByte(std::string_view bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::string EncodeMessage(int address, std::string_view text)
{
    if (address < 0 || address > 99)
        core::Raise(core::EDriverError(rtl::Format("Адрес вне допустимых пределов: %d", {address}), core::kDrvErrBadData));
    char digits[3];
    // Padded to two digits, so device 7 becomes "07"; the range check above keeps the result and
    // its terminator within the three bytes.
    std::snprintf(digits, sizeof digits, "%.2d", address);
    std::string body = std::string(digits) + std::string(text);
    return static_cast<char>(kStx) + body + static_cast<char>(CheckByte(body));
}

std::string StartText(bool byMoney, int nozzle, std::int64_t amount, std::int64_t price)
{
    if (nozzle < 1 || nozzle > 9)
        core::Raise(core::EDriverError(rtl::Format("Номер пистолета вне допустимых пределов: %d", {nozzle}), core::kDrvErrBadData));
    if (amount < 0 || amount > 999999)
        core::Raise(core::EDriverError(rtl::Format("Доза вне допустимых пределов: %d", {amount}), core::kDrvErrBadData));
    if (price < 0 || price > 9999)
        core::Raise(core::EDriverError(rtl::Format("Цена вне допустимых пределов: %d", {price}), core::kDrvErrBadData));
    // The checks above fix every field's width, so the text is 14 characters long. A volume amount
    // of 2000 at price 4567 on nozzle 1 gives "V1;002000;4567".
    char text[32];
    std::snprintf(text, sizeof text, "%s%d;%.6lld;%.4lld", byMoney ? "M" : "V", nozzle, static_cast<long long>(amount),
                  static_cast<long long>(price));
    return text;
}

std::string SwitchText(int address)
{
    char text[8];
    std::snprintf(text, sizeof text, "D%.2d", address % 100);
    return text;
}

TDecodeResult DecodeMessage(const std::uint8_t* bytes, int count, int address, std::string& text)
{
    if (count <= 0 || bytes == nullptr) return TDecodeResult::NoAnswer;
    if (bytes[0] != kStx) return TDecodeResult::NoStx;
    // The least message is STX, two address digits, one text character and the check byte. Shorter
    // input must stop here, before the body is cut out and its first two characters are skipped.
    if (count < 5) return TDecodeResult::Short;
    const std::string_view body(reinterpret_cast<const char*>(bytes + 1), static_cast<size_t>(count - 2));
    if (CheckByte(body) != bytes[count - 1]) return TDecodeResult::BadCheck;
    std::int64_t from = 0;
    // The address is compared only once the check byte has held. Address characters that are not
    // digits also count as a foreign address.
    if (!Digits(body, 0, 2, from) || from != address) return TDecodeResult::ForeignAddress;
    text = std::string(body.substr(2));
    return TDecodeResult::Ok;
}

bool ParseAnswer(std::string_view t, TCenstarAnswer& out)
{
    if (t.empty()) return false;
    // Fields are gathered in a local copy, so a refused text leaves out as it was.
    TCenstarAnswer a;
    a.type = t[0];
    std::int64_t v = 0;
    switch (a.type) {
    case 'S':
        if (t.size() < 3 || !StateChar(t[1]) || !Digits(t, 2, 1, v)) return false;
        a.state = t[1];
        a.nozzle = static_cast<int>(v);
        break;
    case 'L':
    case 'T': {
        // T has one more six-digit field and its separator before the volume, which moves the
        // volume from 5 to 12; that field is not read. "T1;9;091340;002000" gives 2000 * 10 =
        // 20000 ml.
        const size_t volumeAt = a.type == 'L' ? 5 : 12;
        if (!Digits(t, 1, 1, v)) return false;
        a.nozzle = static_cast<int>(v);
        if (t.size() < 4 || !StateChar(t[3])) return false;
        a.state = t[3];
        if (!Digits(t, volumeAt, 6, v)) return false;
        a.volumeMl = v * 10;
        break;
    }
    case 'C':
        if (!Digits(t, 1, 1, v)) return false;
        a.nozzle = static_cast<int>(v);
        if (!Digits(t, 3, 9, v)) return false;
        // Nine digits in tens of ml reach 9999999990 ml, which needs more than 32 bits.
        a.totaliserMl = v * 10;
        break;
    case 'W':
    case 'Z':
        if (!Digits(t, 3, 4, v)) return false;
        a.number = static_cast<int>(v);
        break;
    // Only the type is kept: the echoed channel digits are not checked here, so a caller that
    // needs them compares the text itself.
    case 'D':
        break;
    default:
        return false;
    }
    out = a;
    return true;
}

}  // namespace pumps::censtar

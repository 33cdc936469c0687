// IFSF data values; see the header.
#include "devices/pumps/ifsf_value.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>

namespace pumps {

namespace {

// Converts pump data between wire bytes, TIfsfValue and log text, and builds, compares and prints
// database addresses. The type code picks the path: BcdDigits and DecimalDigits answer 0 for a
// type outside their family, so the encoding and decoding chains can try them in turn. The decimal
// kinds build on the BCD helpers, with an exponent byte in front of the packed digits. Nothing is
// kept between calls; the caller supplies the buffers and vouches for their length.
constexpr int kWireSizes[kIfsfDataTypeCount] = {1, 2, 1, 2, 3, 4, 6, 5, 5, 4, 7, 7, 7, 3, 4, 2, 2, 3, 12, 0, 0};

int BcdDigits(int type)
{
    switch (type) {
        case idtBcd2:
            return 2;
        case idtBcd4:
            return 4;
        case idtBcd6:
            return 6;
        case idtBcd8:
            return 8;
        case idtBcd12:
            return 12;
        default:
            return 0;
    }
}

// The count leaves out the exponent byte and must agree with kWireSizes: DecodeIfsfValue checks
// the length against the table, then reads 1 + digits / 2 bytes. For 8 digits that is 5.
int DecimalDigits(int type)
{
    switch (type) {
        case idtVolume:
        case idtAmount:
            return 8;
        case idtUnitPrice:
            return 6;
        case idtLongVolume:
        case idtLongAmount:
        case idtLongNumber:
            return 12;
        case idtTemp:
            return 4;
        default:
            return 0;
    }
}

std::int64_t Pow10(int n)
{
    // Fits 64 bits up to n = 18; zero or a negative n gives 1.
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Digit 0 of the byte 0x12 is its high nibble, 1, and digit 1 its low nibble, 2.
int Nibble(const std::uint8_t* bytes, int i) { return (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F; }

// The digits of the exponent kinds as text with the point placed by E.
std::string DecimalText(const std::uint8_t* bytes, int digits)
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int e = bytes[0] & 0x7F;
    std::string text;
    for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + Nibble(bytes + 1, i));
    // With 8 digits, 02 12 50 00 00 gives "12.500000". An exponent of 10 appends two zeros and no
    // point, while 0 puts the point first and then a zero before it, as in "0.12500000".
    if (e > digits) {
        text.append(static_cast<std::size_t>(e - digits), '0');
    } else {
        text.insert(static_cast<std::size_t>(e), 1, '.');
        if (e == 0) text.insert(0, 1, '0');
    }
    // The sign goes in last so that it lands before the zero added for an exponent of 0.
    if (negative) text.insert(0, 1, '-');
    return text;
}

}  // namespace

int IfsfWireSize(int type)
{
    if (type < 0 || type >= kIfsfDataTypeCount) return 0;
    // Indexed by type code, so the table's order has to follow the numbering of the types.
    return kWireSizes[type];
}

int IfsfValueWireSize(const TIfsfValue& value, int type)
{
    // Halving and doubling drops an odd last byte: 5 bytes count as 4.
    if (type == idtAddressTable) return static_cast<int>(value.Table.size() / 2) * 2;
    return IfsfWireSize(type);
}

std::int64_t DecodeIfsfBcd(const std::uint8_t* bytes, int digits)
{
    std::int64_t value = 0;
    for (int i = 0; i < digits; ++i) value = value * 10 + Nibble(bytes, i);
    return value;
}

void EncodeIfsfBcd(std::int64_t value, std::uint8_t* out, int digits)
{
    // The digits carry no sign; EncodeIfsfDecimal puts it in the exponent byte.
    if (value < 0) value = -value;
    // Cleared first because the loop ORs two digits into each byte. The digit count must be even,
    // or the last digit would fall outside the cleared bytes.
    for (int i = 0; i < digits / 2; ++i) out[i] = 0;
    for (int i = 0; i < digits; ++i) {
        // For 1234 in 4 digits, i = 1 gives 1234 / 100 % 10 = 2, the low nibble of byte 0. A value
        // with too many digits loses the leading ones: 12345 becomes 23 45.
        const int digit = static_cast<int>((value / Pow10(digits - 1 - i)) % 10);
        out[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
}

double DecodeIfsfDecimal(const std::uint8_t* bytes, int digits)
{
    const std::int64_t d = DecodeIfsfBcd(bytes + 1, digits);
    // The digits are read as a whole number and then scaled: 02 12 50 00 00 gives 12500000 and 2 -
    // 8 = -6, hence 12.5. The division below stops at 22 because 10^22 is the largest power of ten
    // a double holds exactly.
    const int scale = (bytes[0] & 0x7F) - digits;
    // Dividing the exact digit integer by an exact power of ten rounds once,
    // so 123456.78 comes back as the nearest double to 123456.78.
    double value = scale >= 0 ? static_cast<double>(d) * std::pow(10.0, scale)
                              : (scale >= -22 ? static_cast<double>(d) / std::pow(10.0, -scale)
                                              : static_cast<double>(d) * std::pow(10.0, scale));
    return (bytes[0] & 0x80) ? -value : value;
}

void EncodeIfsfDecimal(double value, std::uint8_t* out, int digits)
{
    const int size = 1 + digits / 2;
    for (int i = 0; i < size; ++i) out[i] = 0;
    if (!std::isfinite(value)) return;  // nothing sensible to send: zero
    std::uint8_t sign = 0;
    if (value < 0) {
        sign = 0x80;
        value = -value;
    }
    int e = 0;
    long double x = value;
    // Counts the digits before the point: 12.5 goes to 1.25 and 0.125, so e = 2. A value below 1
    // keeps e = 0 and its leading zeros take up digits. The limit of 0x7F keeps e out of the sign
    // bit.
    while (std::trunc(x) != 0 && e < 0x7F) {
        x /= 10;
        ++e;
    }
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and then
    // put back for the caller.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);  // halves to even
    long double scaled = std::nearbyint(x * static_cast<long double>(Pow10(digits)));
    std::fesetround(saved);
    // Take 9.99999999 in 8 digits: x is 0.999999999 and scales to 100000000, which needs nine
    // digits. It becomes 10000000 with e raised from 1 to 2, that is 10.
    if (scaled >= static_cast<long double>(Pow10(digits))) {
        // 0.999999999 rounds up to a whole: one digit more before the point.
        scaled = static_cast<long double>(Pow10(digits - 1));
        if (e < 0x7F) ++e;
    }
    if (scaled == 0) sign = 0;  // no negative zero on the wire
    out[0] = static_cast<std::uint8_t>(sign | e);
    EncodeIfsfBcd(static_cast<std::int64_t>(scaled), out + 1, digits);
}

bool DecodeIfsfValue(const std::uint8_t* bytes, int length, TIfsfValue& value, int type)
{
    // Text and tables take the length that arrives, so they are handled before the fixed-size
    // check; a negative length counts as 0.
    if (type == idtAsc3 || type == idtAsc12) {
        value.Text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(length, 0)));
        return true;
    }
    if (type == idtAddressTable) {
        // 131 bytes make 65 pairs, cut to 64, so 128 bytes are kept.
        const int count = std::min(std::max(length, 0) / 2, 64);
        value.Table.assign(bytes, bytes + count * 2);
        return true;
    }
    if (type == idtDate || type == idtCmd || type == idtNone) return true;
    // The range test is needed besides the length test: IfsfWireSize answers 0 for an unknown
    // code, and any length of 0 or more would pass that.
    if (type < 0 || type >= kIfsfDataTypeCount || length < IfsfWireSize(type)) return false;
    if (type == idtBin8) {
        value.Int = bytes[0];
    } else if (type == idtBin16) {
        value.Int = (bytes[0] << 8) | bytes[1];
    } else if (const int n = BcdDigits(type); n > 0) {
        value.Int = DecodeIfsfBcd(bytes, n);
    } else if (const int m = DecimalDigits(type); m > 0) {
        value.Real = DecodeIfsfDecimal(bytes, m);
    } else if (type == idtAddress) {
        // Unlike Bin16, the first byte is the low one: 02 01 becomes 0x0102. EncodeIfsfValue
        // mirrors this.
        value.Address = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    return true;
}

std::vector<std::uint8_t> EncodeIfsfValue(const TIfsfValue& value, int type)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(IfsfWireSize(type)));
    if (type == idtBin8) {
        out[0] = static_cast<std::uint8_t>(value.Int);
    } else if (type == idtBin16) {
        out[0] = static_cast<std::uint8_t>(value.Int >> 8);
        out[1] = static_cast<std::uint8_t>(value.Int);
    } else if (const int n = BcdDigits(type); n > 0) {
        EncodeIfsfBcd(value.Int, out.data(), n);
    } else if (const int m = DecimalDigits(type); m > 0) {
        EncodeIfsfDecimal(value.Real, out.data(), m);
    } else if (type == idtAddress) {
        out[0] = static_cast<std::uint8_t>(value.Address);
        out[1] = static_cast<std::uint8_t>(value.Address >> 8);
    } else if (type == idtAsc3 || type == idtAsc12) {
        const std::size_t width = out.size();
        const std::string& s = value.Text;
        // Text that is too long keeps its first characters, so "ABCD" as Asc3 is sent as "ABC";
        // "7" is sent as two blanks and a 7.
        if (s.size() >= width) {
            std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(width), out.begin());
        } else {
            std::fill(out.begin(), out.end(), std::uint8_t{0x20});
            std::copy(s.begin(), s.end(), out.begin() + static_cast<std::ptrdiff_t>(width - s.size()));
        }
    } else {
        out.clear();  // Date, an address table, Cmd and None send no bytes here
    }
    return out;
}

std::string IfsfValueToText(const std::uint8_t* bytes, int length, int type)
{
    if (type == idtCmd) return "CMD";
    const bool known = type == idtBin8 || type == idtBin16 || BcdDigits(type) > 0 || type == idtVolume ||
                       type == idtAmount || type == idtUnitPrice || type == idtLongVolume || type == idtAddress ||
                       type == idtAsc3 || type == idtAsc12;
    if (!known || length < IfsfWireSize(type)) return "???";
    if (type == idtBin8) return std::to_string(bytes[0]);
    if (type == idtBin16) return std::to_string((bytes[0] << 8) | bytes[1]);
    if (const int n = BcdDigits(type); n > 0) {
        std::string text;
        // Built digit by digit to keep leading zeros: 00 42 reads "0042", not "42".
        for (int i = 0; i < n; ++i) text += static_cast<char>('0' + Nibble(bytes, i));
        return text;
    }
    if (type == idtVolume || type == idtAmount) return DecimalText(bytes, 8);
    if (type == idtUnitPrice) return DecimalText(bytes, 4);
    if (type == idtLongVolume) return DecimalText(bytes, 12);
    if (type == idtAddress) return std::to_string(bytes[1]) + "." + std::to_string(bytes[0]);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(IfsfWireSize(type)));
}

bool TIfsfDbAddress::operator==(const TIfsfDbAddress& other) const
{
    // Bytes beyond Length do not count. Lengths are compared first, so the same range is valid on
    // both sides, given a Length of at most 8.
    return Length == other.Length && std::equal(Bytes.begin(), Bytes.begin() + Length, other.Bytes.begin());
}

TIfsfDbAddress MakeDbAddress(const std::uint8_t* bytes, int count)
{
    TIfsfDbAddress a;
    // Keeps the copy inside the 8-byte array: of 9 bytes the first 8 are taken, and a negative
    // count gives an empty address.
    a.Length = static_cast<std::uint8_t>(std::clamp(count, 0, 8));
    std::copy(bytes, bytes + a.Length, a.Bytes.begin());
    return a;
}

TIfsfDbAddress MakeDbAddress(std::initializer_list<std::uint8_t> bytes)
{
    return MakeDbAddress(bytes.begin(), static_cast<int>(bytes.size()));
}

std::string DbAddressToHex(const TIfsfDbAddress& address)
{
    std::string text;
    char buf[4];
    for (int i = 0; i < address.Length; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", address.Bytes[static_cast<std::size_t>(i)]);
        if (i > 0) text += ' ';
        text += buf;
    }
    return text;
}

}  // namespace pumps

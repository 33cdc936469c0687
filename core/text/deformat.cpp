// Formatted scanning. The text and the format are decoded to characters
// first, so widths and positions count characters. The work is split as the
// directive grammar is: literal matching (ScanToFormat), width and index
// (GetNumFields), size and type (GetSizeType), character sets (ParseSet),
// numbers (NumScan over the digit readers) and money with the currency
// symbol (StrToCurrF_core); DeFormat_core runs the loop.
//
// A reader must know:
//  1. Every failure simply ends the scan with the count so far; no path
//     raises, and nothing is written past a destination the size names.
//  2. Floating values are built as a decimal digit string and one exponent
//     and converted once (strtold), so "0,1" is the nearest long double, not
//     a sum of rounded steps; no floating-point exception can trap.
//  3. Money texts with the symbol are scanned by a nested run of this
//     scanner over the pattern of the user's currency format.
#include "core/text/deformat.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/rtl/codec.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"

namespace core {
namespace {

// Reads typed values out of a UTF-8 text as a format directs and stores them through the caller's
// argument list. DeFormat decodes both strings and gives views of them to a Scanner, whose cursors
// pos_ (text), fpos_ (format) and argIndex_ (arguments) are shared by its methods. For each
// directive DeFormat_core matches the literals before it, parses its fields from left to right,
// then lets one reader advance pos_ and write the destination. The parsing calls must keep that
// order, since each one starts where the last left fpos_. A reader that returns false ends the
// scan; values stored earlier stay stored.
enum class DirType { Integer, Char, Floating, String, Set, Money, Grouped };
// Auto comes from "%i" and is settled to Hex or Dec by NumScan from the prefix in the text, before
// the first digit is read.
enum class Radix { Hex, Dec, Oct, Auto };

// The size letter of a directive: 0 none, else 'H', 'h', 'l', 'L'.
struct Directive {
    DirType type = DirType::Integer;
    char size = 0;
    char letter = 0;
    Radix radix = Radix::Dec;
    bool thousands = false;
    bool currencySymbol = false;
    bool noDestination = false;
};

// Means that no width was given, which is different from a width of 0. It must be cut to the text
// left before it is added to a position, or the sum would wrap.
constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

// Control characters such as tab and line feed count as blanks along with the space; a no-break
// space (U+00A0) does not.
bool IsBlank(char32_t c)
{
    return c <= U' ';
}

// A separator setting may be a longer string, but just its first character is compared with the
// text.
char32_t FirstChar(const std::string& s, char32_t fallback)
{
    if (s.empty())
        return fallback;
    size_t pos = 0;
    return rtl::codec::DecodeUtf8(s, pos);
}

// The six-byte Pascal real: byte 0 the exponent biased by 129 (0 for zero),
// bytes 1..5 the 39 fraction bits below the implicit leading one, the sign
// in the top bit of byte 5. Values out of its range become zero or the
// largest magnitude.
void StoreReal48(long double v, unsigned char* out)
{
    std::memset(out, 0, 6);
    if (std::isnan(v) || v == 0)
        return;
    const bool negative = std::signbit(v);
    long double m = std::fabs(v);
    int e = 0;
    // Infinity is handled apart because frexp gives no defined exponent for it. It becomes the
    // largest magnitude, and the sign is added below.
    if (std::isinf(m)) {
        out[0] = 255;
        std::memset(out + 1, 0xFF, 4);
        out[5] = 0x7F;
    } else {
        m = std::frexp(m, &e);  // m in [0.5, 1)
        // For -2.5, frexp gives m = 0.625 and e = 2, so the exponent byte is 130 and the fraction
        // is 0.25 * 2^39 = 2^37. Byte 5 is then 0x20, or 0xA0 with the sign.
        int biased = e + 128;   // value = 1.f * 2^(e-1)
        // A magnitude too small for the format leaves the six zero bytes from the memset, without
        // a sign.
        if (biased < 1)
            return;
        auto fraction = static_cast<std::uint64_t>(std::ldexp(m * 2 - 1, 39) + 0.5L);
        // Rounding can carry the fraction up to 2^39, which no longer fits in 39 bits. The value
        // is then the next power of two: fraction zero, exponent one higher.
        if (fraction >> 39) {
            fraction = 0;
            ++biased;
        }
        if (biased > 255) {
            biased = 255;
            fraction = (std::uint64_t(1) << 39) - 1;
        }
        out[0] = static_cast<unsigned char>(biased);
        for (int i = 0; i < 5; ++i)
            out[1 + i] = static_cast<unsigned char>(fraction >> (8 * i));
    }
    if (negative)
        out[5] |= 0x80;
}

// One scan over borrowed text, format and arguments, which must outlive it. The position pos_
// never passes the end of the text, and the readers rely on this when they compute t_.size() -
// pos_.
class Scanner {
public:
    Scanner(std::u32string_view text, size_t pos, std::u32string_view format, std::span<const TScanArg> args)
        : t_(text), pos_(pos), f_(format), args_(args)
    {
        const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
        // The separators and currency formats are taken once here, so they stay the same for the
        // whole scan.
        decimal_ = FirstChar(fs.decimalSeparator, U',');
        thousand_ = FirstChar(fs.thousandSeparator, U' ');
        currencyFormat_ = fs.currencyFormat;
        negCurrFormat_ = fs.negCurrFormat;
        currency_ = rtl::codec::Utf8ToUtf32(fs.currencyString);
    }

    int DeFormat_core();
    size_t Position() const { return pos_; }
    bool FormatDone() const { return fpos_ >= f_.size(); }

private:
    bool TextLeft() const { return pos_ < t_.size(); }
    bool FormatLeft() const { return fpos_ < f_.size(); }
    bool ScanToFormat();
    bool GetNumFields(size_t& width);
    bool GetSizeType(Directive& d);
    bool ParseSet(std::u32string& members, bool& complement);
    bool Integer(const Directive& d, const TScanArg& arg, size_t width);
    bool Floating(const Directive& d, const TScanArg& arg, size_t width, bool& stored);
    bool Money(const Directive& d, const TScanArg& arg, size_t width, bool& stored);
    bool StrToCurrF_core(const TScanArg& arg, bool& stored);
    bool Strings(const Directive& d, const TScanArg& arg, size_t width, bool isSet, const std::u32string& set,
                 bool complement, bool& stored);
    bool Chars(const Directive& d, const TScanArg& arg, size_t width, bool& stored);
    // Sign and digits of an integer; false when no digit came.
    bool NumScan(Radix radix, size_t width, std::uint64_t& value);
    // The floating reader: sign, INF/NAN, digits, groups, fraction,
    // exponent; scale 4 for money.
    bool Ext_scanner(size_t width, bool thousands, bool specials, int scale, long double& value);
    static int DigitOf(char32_t c, Radix radix);

    std::u32string_view t_;
    size_t pos_;
    std::u32string_view f_;
    size_t fpos_ = 0;
    std::span<const TScanArg> args_;
    // Index of the next argument, counted from 0. A "*" field, an index field and each completed
    // directive change it.
    size_t argIndex_ = 0;
    char32_t decimal_;
    char32_t thousand_;
    int currencyFormat_;
    int negCurrFormat_;
    std::u32string currency_;
};

// Matches literals up to the next directive and returns true with fpos_ on its "%" and text still
// left. False means a mismatch, or that the text or the format ran out; the caller ends the scan
// in both cases.
bool Scanner::ScanToFormat()
{
    while (FormatLeft() && TextLeft()) {
        const char32_t fc = f_[fpos_];
        if (IsBlank(fc)) {
            // A run of blanks in the format also matches no blanks at all, so "a b" matches both
            // "ab" and "a   b".
            while (FormatLeft() && IsBlank(f_[fpos_]))
                ++fpos_;
            while (TextLeft() && IsBlank(t_[pos_]))
                ++pos_;
            continue;
        }
        if (fc == U'%') {
            if (fpos_ + 1 < f_.size() && f_[fpos_ + 1] == U'%') {
                if (t_[pos_] != U'%')
                    return false;
                fpos_ += 2;
                ++pos_;
                continue;
            }
            return true;
        }
        if (rtl::text::UpperChar(fc) != rtl::text::UpperChar(t_[pos_]))
            return false;
        ++fpos_;
        ++pos_;
    }
    return FormatLeft() && TextLeft();
}

// Parses index, "-", width and precision, and leaves fpos_ at the size or type. False means that a
// "*" found no suitable argument.
bool Scanner::GetNumFields(size_t& width)
{
    width = kUnlimited;
    auto readNumber = [&](size_t& out) {
        size_t n = 0;
        bool any = false;
        while (FormatLeft() && f_[fpos_] >= U'0' && f_[fpos_] <= U'9') {
            // The number stops growing once it reaches 1000000000, while the remaining digits are
            // still skipped, so a long digit run cannot wrap round to a small value.
            if (n < 1000000000)
                n = n * 10 + (f_[fpos_] - U'0');
            ++fpos_;
            any = true;
        }
        out = n;
        return any;
    };
    size_t number = 0;
    const size_t start = fpos_;
    // Digits are an index only when ":" follows; otherwise fpos_ goes back and they are read again
    // as the width. An index also moves the arguments after it: "%2:d %d" fills arguments 2 and 3.
    if (readNumber(number) && FormatLeft() && f_[fpos_] == U':') {
        ++fpos_;
        argIndex_ = number;
    } else {
        fpos_ = start;
    }
    if (FormatLeft() && f_[fpos_] == U'-')
        ++fpos_;
    if (FormatLeft() && f_[fpos_] == U'*') {
        ++fpos_;
        // The width argument comes before the destination in the list and is used up here. A
        // negative width becomes 0, which makes number, character and word directives fail, while
        // a set then matches an empty run.
        if (argIndex_ >= args_.size() || args_[argIndex_].kind != TScanArgKind::Integer)
            return false;
        const std::int64_t w = args_[argIndex_++].number;
        width = w < 0 ? 0 : static_cast<size_t>(w);
    } else if (readNumber(number)) {
        width = number;
    }
    // The precision has no effect on the scan, but it must be parsed to reach the type, and its
    // "*" uses up an argument so that later directives stay in step.
    if (FormatLeft() && f_[fpos_] == U'.') {
        ++fpos_;
        if (FormatLeft() && f_[fpos_] == U'*') {
            ++fpos_;
            if (argIndex_ >= args_.size())
                return false;
            ++argIndex_;
        } else {
            readNumber(number);
        }
    }
    return true;
}

bool Scanner::GetSizeType(Directive& d)
{
    if (!FormatLeft())
        return false;
    const char32_t s = f_[fpos_];
    if (s == U'H' || s == U'h' || s == U'L') {
        d.size = static_cast<char>(s);
        ++fpos_;
    } else if (s == U'l') {
        ++fpos_;
        d.size = 'l';
        // Folds the "l" forms into the four size letters: l8 to H, l16 to h, l64 and ll to L,
        // while l32 stays l. fpos_ must pass the suffix here, or its first character would be
        // taken for the type letter.
        const std::u32string_view rest = f_.substr(fpos_);
        if (rest.starts_with(U"8")) {
            d.size = 'H';
            fpos_ += 1;
        } else if (rest.starts_with(U"16")) {
            d.size = 'h';
            fpos_ += 2;
        } else if (rest.starts_with(U"32")) {
            fpos_ += 2;
        } else if (rest.starts_with(U"64")) {
            d.size = 'L';
            fpos_ += 2;
        } else if (rest.starts_with(U"l")) {
            d.size = 'L';
            fpos_ += 1;
        }
    }
    if (!FormatLeft())
        return false;
    const char32_t letter = f_[fpos_++];
    // Tested before the letter is lowered, because case matters for money alone: "M" expects the
    // currency symbol and "m" does not. Neither takes a size.
    if (letter == U'm' || letter == U'M') {
        d.type = DirType::Money;
        d.thousands = true;
        d.currencySymbol = letter == U'M';
        d.letter = static_cast<char>(letter);
        return d.size == 0;
    }
    // std::tolower is defined just for unsigned char values and EOF, so a letter beyond ASCII has
    // to be refused first.
    if (letter >= 128)
        return false;
    const char lower = static_cast<char>(std::tolower(static_cast<int>(letter)));
    d.letter = lower;
    switch (lower) {
    case 'd':
    case 'u': d.type = DirType::Integer; d.radix = Radix::Dec; return true;
    case 'i': d.type = DirType::Integer; d.radix = Radix::Auto; return true;
    case 'o': d.type = DirType::Integer; d.radix = Radix::Oct; return true;
    case 'x': d.type = DirType::Integer; d.radix = Radix::Hex; return true;
    case 'p': d.type = DirType::Integer; d.radix = Radix::Hex; return d.size == 0;
    case 'e':
    case 'f':
    case 'g': d.type = DirType::Floating; return true;
    case 'n': d.type = DirType::Grouped; d.thousands = true; return true;
    case 'c': d.type = DirType::Char; return d.size == 0;
    case 's': d.type = DirType::String; return d.size != 'H' && d.size != 'L';
    case '[': d.type = DirType::Set; return d.size != 'H' && d.size != 'L';
    default: return false;
    }
}

// Expands the set up to its closing "]" into a plain list of characters. A format that ends before
// the "]" gives false.
bool Scanner::ParseSet(std::u32string& members, bool& complement)
{
    complement = false;
    if (FormatLeft() && f_[fpos_] == U'^') {
        complement = true;
        ++fpos_;
    }
    bool first = true;
    while (FormatLeft()) {
        const char32_t c = f_[fpos_++];
        // A "]" in first place, also right after "^", is a member and not the end: "[]a]" holds
        // "]" and "a".
        if (c == U']' && !first)
            return true;
        first = false;
        // A "-" makes a range just when an end other than "]" follows: "a-c" adds a, b and c,
        // while in "[a-]" the "-" is a member itself.
        if (fpos_ + 1 < f_.size() && f_[fpos_] == U'-' && f_[fpos_ + 1] != U']') {
            const char32_t to = f_[fpos_ + 1];
            fpos_ += 2;
            // The second condition limits one range to 0x10000 characters, which bounds the memory
            // a format can claim. A reversed range such as "z-a" adds nothing.
            for (char32_t x = c; x <= to && x - c < 0x10000; ++x)
                members += x;
            continue;
        }
        members += c;
    }
    return false;
}

// Gives -1 for a character that is no digit in the radix, which ends the number: in octal, "178"
// reads as 17 and leaves the "8".
int Scanner::DigitOf(char32_t c, Radix radix)
{
    int v = -1;
    if (c >= U'0' && c <= U'9')
        v = static_cast<int>(c - U'0');
    else if (c >= U'a' && c <= U'f')
        v = static_cast<int>(c - U'a') + 10;
    else if (c >= U'A' && c <= U'F')
        v = static_cast<int>(c - U'A') + 10;
    const int base = radix == Radix::Hex ? 16 : radix == Radix::Oct ? 8 : 10;
    return v < base ? v : -1;
}

bool Scanner::NumScan(Radix radix, size_t width, std::uint64_t& value)
{
    // Sign and prefix count towards the width, so "%3d" reads "-1234" as -12 and leaves "34".
    const size_t end = pos_ + std::min(width, t_.size() - pos_);
    bool negative = false;
    if (pos_ < end && (t_[pos_] == U'+' || t_[pos_] == U'-')) {
        negative = t_[pos_] == U'-';
        ++pos_;
    }
    // With "%i" both "$1F" and "0x1F" read as 31. The other radices take no prefix, and a prefix
    // with no digit after it fails.
    if (radix == Radix::Auto) {
        radix = Radix::Dec;
        if (pos_ < end && t_[pos_] == U'$') {
            radix = Radix::Hex;
            ++pos_;
        } else if (pos_ + 1 < end && t_[pos_] == U'0' && (t_[pos_ + 1] == U'x' || t_[pos_ + 1] == U'X')) {
            radix = Radix::Hex;
            pos_ += 2;
        }
    }
    const std::uint64_t base = radix == Radix::Hex ? 16 : radix == Radix::Oct ? 8 : 10;
    std::uint64_t acc = 0;
    bool any = false;
    while (pos_ < end) {
        const int digit = DigitOf(t_[pos_], radix);
        if (digit < 0)
            break;
        acc = acc * base + static_cast<std::uint64_t>(digit);  // wraps, as the accumulator does
        ++pos_;
        any = true;
    }
    // Negation modulo 2^64 gives the two's complement pattern, so the narrower stores in Integer
    // keep the right low bytes of a negative number.
    value = negative ? 0 - acc : acc;
    return any;
}

bool Scanner::Integer(const Directive& d, const TScanArg& arg, size_t width)
{
    std::uint64_t value = 0;
    if (!NumScan(d.radix, width, value))
        return false;
    if (!arg.address)
        return true;
    switch (d.size) {
    // Narrowing keeps the low bytes without a range check: 300 stored with size H becomes 44.
    case 'H': *static_cast<std::uint8_t*>(arg.address) = static_cast<std::uint8_t>(value); break;
    case 'h': *static_cast<std::uint16_t*>(arg.address) = static_cast<std::uint16_t>(value); break;
    case 'L': *static_cast<std::uint64_t*>(arg.address) = value; break;
    default: *static_cast<std::uint32_t*>(arg.address) = static_cast<std::uint32_t>(value); break;
    }
    return true;
}

// Collects the digits without separators and leaves the decimal point to the exponent. On failure
// pos_ returns to where the number began.
bool Scanner::Ext_scanner(size_t width, bool thousands, bool specials, int scale, long double& value)
{
    const size_t start = pos_;
    const size_t end = pos_ + std::min(width, t_.size() - pos_);
    bool negative = false;
    if (pos_ < end && (t_[pos_] == U'+' || t_[pos_] == U'-')) {
        negative = t_[pos_] == U'-';
        ++pos_;
    }
    // INF and NAN are matched in capitals only. Money passes false for specials, since neither has
    // a value in ten-thousandths.
    if (specials && end - pos_ >= 3) {
        const std::u32string_view word = t_.substr(pos_, 3);
        if (word == U"INF" || word == U"NAN") {
            pos_ += 3;
            value = word == U"INF" ? std::numeric_limits<long double>::infinity()
                                   : std::numeric_limits<long double>::quiet_NaN();
            if (negative)
                value = -value;
            return true;
        }
    }
    std::string digits;
    size_t intDigits = 0;
    while (pos_ < end && t_[pos_] >= U'0' && t_[pos_] <= U'9') {
        digits += static_cast<char>(t_[pos_++]);
        ++intDigits;
    }
    bool grouped = false;
    // Groups are looked for only after a first group of 1 to 3 digits. Each separator must then
    // have three digits after it, or the whole number fails instead of ending early: with "," as
    // separator, "1,234" is 1234 and "1,23" is refused.
    if (thousands && intDigits >= 1 && intDigits <= 3) {
        while (pos_ < end && t_[pos_] == thousand_) {
            if (end - pos_ < 4)
                return pos_ = start, false;
            for (size_t k = 1; k <= 3; ++k)
                if (t_[pos_ + k] < U'0' || t_[pos_ + k] > U'9')
                    return pos_ = start, false;
            for (size_t k = 1; k <= 3; ++k)
                digits += static_cast<char>(t_[pos_ + k]);
            pos_ += 4;
            grouped = true;
        }
    }
    long long fractionDigits = 0;
    if (pos_ < end && t_[pos_] == decimal_) {
        ++pos_;
        while (pos_ < end && t_[pos_] >= U'0' && t_[pos_] <= U'9') {
            digits += static_cast<char>(t_[pos_++]);
            ++fractionDigits;
        }
    }
    if (digits.empty())
        return pos_ = start, false;
    long long exponent = 0;
    // A grouped number takes no exponent. The look-ahead index p keeps pos_ on the "e" until a
    // digit is found, so "5em" reads 5 and leaves "em".
    if (!grouped && pos_ < end && (t_[pos_] == U'e' || t_[pos_] == U'E')) {
        size_t p = pos_ + 1;
        bool expNegative = false;
        if (p < end && (t_[p] == U'+' || t_[p] == U'-'))
            expNegative = t_[p++] == U'-';
        long long e = 0;
        bool any = false;
        while (p < end && t_[p] >= U'0' && t_[p] <= U'9') {
            if (e < 100000)
                e = e * 10 + (t_[p] - U'0');
            ++p;
            any = true;
        }
        if (any) {
            exponent = expNegative ? -e : e;
            pos_ = p;
        }
    }
    // With "," as decimal separator, "12,5e3" gives digits "125" and power 3 - 1 = 2, so "125e2"
    // or 12500. Money "12,5" has scale 4 and becomes "125e3", 125000 ten-thousandths. The string
    // holds no decimal point, so the C locale cannot change how strtold reads it.
    const long long power = exponent - fractionDigits + scale;
    const std::string number = digits + "e" + std::to_string(power);
    value = std::strtold(number.c_str(), nullptr);
    if (negative)
        value = -value;
    return true;
}

bool Scanner::Floating(const Directive& d, const TScanArg& arg, size_t width, bool& stored)
{
    if (arg.kind != TScanArgKind::Reference && arg.kind != TScanArgKind::ExtendedRef)
        return false;
    long double value = 0;
    if (!Ext_scanner(width, d.thousands, true, 0, value))
        return false;
    // Without an address the number is still passed over in the text and its argument used up, but
    // nothing is written or counted.
    stored = arg.address != nullptr;
    if (!stored)
        return true;
    switch (d.size) {
    case 'h': *static_cast<float*>(arg.address) = static_cast<float>(value); break;
    case 'l': *static_cast<double*>(arg.address) = static_cast<double>(value); break;
    case 'H': StoreReal48(value, static_cast<unsigned char*>(arg.address)); break;
    default: *static_cast<long double*>(arg.address) = value; break;
    }
    return true;
}

// Money as ten-thousandths; a value beyond the 64-bit range does not read.
bool StoreMoney(long double scaled, const TScanArg& arg)
{
    // The bound lies just under 2^63, so the rounded value fits and can later be negated. Written
    // as a negated "<", the test also turns away NaN. Halves go to the even neighbour: 0.00025 is
    // 2.5 units and stores 2.
    if (!(std::fabs(scaled) < 9.2e18L))
        return false;
    *static_cast<std::int64_t*>(arg.address) = rtl::RoundToInt64(scaled, rtl::Rounding::HalfEven);
    return true;
}

bool Scanner::Money(const Directive& d, const TScanArg& arg, size_t width, bool& stored)
{
    if (arg.kind != TScanArgKind::Reference && arg.kind != TScanArgKind::CurrencyRef)
        return false;
    if (!arg.address)
        return false;  // a money slot without a variable reads nothing
    if (d.currencySymbol)
        return StrToCurrF_core(arg, stored);
    long double value = 0;
    if (!Ext_scanner(width, true, false, 4, value) || !StoreMoney(value, arg))
        return false;
    stored = true;
    return true;
}

bool Scanner::StrToCurrF_core(const TScanArg& arg, bool& stored)
{
    // Patterns with "%s" for the symbol; "%%m" becomes the money directive.
    static const char32_t* const kNegative[16] = {
        U"(%s%%m)", U"-%s%%m",  U"%s%%m",   U"%s%%m-", U"(%%m%s)", U"%%m%s",   U"%%m-%s",   U"%%m%s-",
        U"%%m %s",  U"-%s %%m", U"%%m %s-", U"%s%%m-", U"%s %%m",  U"%%m- %s", U"(%s %%m)", U"(%%m %s)"};
    // 0 sign read with the number, 1 negate, 2 negate when the whole
    // pattern matched.
    static const int kRule[16] = {2, 1, 0, 2, 1, 0, 2, 2, 0, 1, 2, 2, 0, 2, 1, 1};
    static const char32_t* const kPositive[4] = {U"%s%%m", U"%%m%s", U"%s %%m", U"%%m %s"};
    // Turns a pattern into a scan format: with the symbol "$", "-%s%%m" becomes "-$%m". It yields
    // "%m" and never "%M", so the nested scan cannot nest again.
    auto build = [&](std::u32string_view pattern) {
        std::u32string out;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern.substr(i, 2) == U"%s") {
                // A "%" in the symbol must stay a literal.
                for (char32_t c : currency_) {
                    out += c;
                    if (c == U'%')
                        out += U'%';
                }
                ++i;
            } else if (pattern.substr(i, 3) == U"%%m") {
                out += U"%m";
                i += 2;
            } else {
                out += pattern[i];
            }
        }
        return out;
    };
    // Works on a local value and a scanner of its own, so a failed attempt changes neither the
    // destination nor pos_, and the next pattern starts at the same place.
    auto attempt = [&](std::u32string_view pattern, int rule) {
        std::int64_t value = 0;
        const TScanArg sub[] = {TScanArg::Money(&value)};
        // Needs a name of its own because the nested scanner keeps just a view of it.
        const std::u32string format = build(pattern);
        Scanner inner(t_, pos_, format, sub);
        if (inner.DeFormat_core() != 1)
            return false;
        // Where the mark of a negative amount ends the pattern or follows the number, a stored
        // value does not prove that it was there. For "%m$-" the text "5$" also stores 5; the
        // unfinished format rejects it here, and the positive pattern gets its turn.
        if (rule == 2 && !inner.FormatDone())
            return false;
        if (rule != 0)
            value = -value;
        *static_cast<std::int64_t*>(arg.address) = value;
        pos_ = inner.Position();
        return true;
    };
    // A format number outside its table falls back to "-%s%%m" for negative and "%s%%m" for
    // positive amounts.
    const int neg = negCurrFormat_ >= 0 && negCurrFormat_ < 16 ? negCurrFormat_ : 1;
    const int pos = currencyFormat_ >= 0 && currencyFormat_ < 4 ? currencyFormat_ : 0;
    // The negative pattern goes first, because a positive one could accept the start of a negative
    // amount such as "5$-" and leave its sign unread.
    if (attempt(kNegative[neg], kRule[neg]) || attempt(kPositive[pos], 0)) {
        stored = true;
        return true;
    }
    return false;
}

// Takes exactly width characters, blanks included, and writes them as UTF-8 without a terminating
// zero. Three characters can need up to 12 bytes. DeFormat_core has already cut the width to the
// text left, which keeps pos_ within the text.
bool Scanner::Chars(const Directive& d, const TScanArg& arg, size_t width, bool& stored)
{
    if (arg.kind != TScanArgKind::CharBuffer && arg.kind != TScanArgKind::Reference)
        return false;
    const size_t count = width;
    if (count == 0)
        return false;
    const std::string bytes = rtl::codec::Utf32ToUtf8(t_.substr(pos_, count));
    pos_ += count;
    stored = arg.address != nullptr;
    if (stored)
        std::memcpy(arg.address, bytes.data(), bytes.size());
    return true;
}

bool Scanner::Strings(const Directive& d, const TScanArg& arg, size_t width, bool isSet, const std::u32string& set,
                      bool complement, bool& stored)
{
    const size_t end = pos_ + std::min(width, t_.size() - pos_);
    const size_t start = pos_;
    while (pos_ < end) {
        const char32_t c = t_[pos_];
        // The comparison with complement flips the membership test: a listed character is taken in
        // a plain set and refused in one that starts with "^".
        const bool take = isSet ? (set.find(c) != std::u32string::npos) != complement : !IsBlank(c);
        if (!take)
            break;
        ++pos_;
    }
    // A word needs at least one character, but a set may match none; it then stores an empty
    // string, which counts as a value.
    if (!isSet && pos_ == start)
        return false;
    const std::string span = rtl::codec::Utf32ToUtf8(t_.substr(start, pos_ - start));
    TScanArgKind kind = arg.kind;
    // A size letter fixes the destination type, and the argument must be of that kind or a plain
    // reference. A plain reference without a size is written as a zero-terminated char buffer.
    if (d.size == 'h')
        kind = TScanArgKind::ShortString;
    else if (d.size == 'l')
        kind = TScanArgKind::LongString;
    if (d.size && arg.kind != kind && arg.kind != TScanArgKind::Reference)
        return false;
    if (kind != TScanArgKind::ShortString && kind != TScanArgKind::LongString &&
        kind != TScanArgKind::CharBuffer && kind != TScanArgKind::Reference)
        return false;
    stored = arg.address != nullptr;
    if (!stored)
        return true;
    switch (kind) {
    case TScanArgKind::ShortString: {
        const std::string& cut = span;
        // With 254 ASCII bytes and then a two-byte character, n starts at 255 inside that
        // character and steps back to 254, so no half character is stored.
        size_t n = std::min<size_t>(cut.size(), 255);
        // Keep whole characters within the 255 bytes.
        while (n > 0 && n < cut.size() && (static_cast<unsigned char>(cut[n]) & 0xC0) == 0x80)
            --n;
        auto* out = static_cast<unsigned char*>(arg.address);
        out[0] = static_cast<unsigned char>(n);
        std::memcpy(out + 1, cut.data(), n);
        break;
    }
    // Assigns to an existing object, so the address must be that of a constructed std::string.
    case TScanArgKind::LongString: *static_cast<std::string*>(arg.address) = span; break;
    default: {
        auto* out = static_cast<char*>(arg.address);
        // Writes all the bytes matched and a zero after them; the width in the format is the one
        // limit on the length.
        std::memcpy(out, span.data(), span.size());
        out[span.size()] = '\0';
        break;
    }
    }
    return true;
}

int Scanner::DeFormat_core()
{
    int count = 0;
    while (FormatLeft() && TextLeft()) {
        if (!ScanToFormat())
            return count;
        ++fpos_;  // the "%"
        size_t width = kUnlimited;
        Directive d;
        if (!GetNumFields(width) || !GetSizeType(d))
            return count;
        std::u32string set;
        bool complement = false;
        if (d.type == DirType::Set && !ParseSet(set, complement))
            return count;
        // Checked after the fields are parsed, since an index or a "*" may have moved argIndex_
        // past the end.
        if (argIndex_ >= args_.size())
            return count;
        const TScanArg& arg = args_[argIndex_];
        // Characters and sets see blanks as they stand; the other types skip them first, outside
        // the width.
        if (d.type != DirType::Char && d.type != DirType::Set) {
            while (TextLeft() && IsBlank(t_[pos_]))
                ++pos_;
            if (!TextLeft())
                return count;
        }
        if (!TextLeft() && d.type != DirType::Set)
            return count;
        if (d.type == DirType::Char && width == kUnlimited)
            width = 1;
        // Must come after the default for "%c" is set. From here on width is a real count that can
        // be added to pos_.
        width = std::min(width, t_.size() - pos_);
        bool stored = false;
        bool ok = false;
        switch (d.type) {
        case DirType::Integer:
            ok = arg.kind == TScanArgKind::Reference && Integer(d, arg, width);
            // Integer does not report whether it stored, so this is worked out here from the
            // address.
            stored = ok && arg.address;
            break;
        case DirType::Floating:
        case DirType::Grouped: ok = Floating(d, arg, width, stored); break;
        case DirType::Money: ok = Money(d, arg, width, stored); break;
        case DirType::Char: ok = Chars(d, arg, width, stored); break;
        case DirType::String: ok = Strings(d, arg, width, false, set, false, stored); break;
        case DirType::Set: ok = Strings(d, arg, width, true, set, complement, stored); break;
        }
        if (!ok)
            return count;
        // The result counts values stored, not directives matched, so it can be lower than the
        // number of arguments used.
        if (stored)
            ++count;
        ++argIndex_;
    }
    return count;
}

}  // namespace

int DeFormat(std::string_view text, std::string_view format, std::span<const TScanArg> args, size_t& consumed)
{
    // The decoded strings must live as long as the scanner, which holds views of them.
    const std::u32string t = rtl::codec::Utf8ToUtf32(text);
    const std::u32string f = rtl::codec::Utf8ToUtf32(format);
    Scanner scanner(t, 0, f, args);
    const int count = scanner.DeFormat_core();
    // Set after a failed scan too, and then gives the place where reading stopped, which may lie
    // past blanks or a sign already read.
    consumed = scanner.Position();
    return count;
}

int DeFormat(std::string_view text, std::string_view format, std::span<const TScanArg> args)
{
    size_t consumed = 0;
    return DeFormat(text, format, args, consumed);
}

}  // namespace core

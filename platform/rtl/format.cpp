// Delphi-compatible number formatting and parsing without the C locale.
//
// Every float format goes through one decimal form (sign, significant digits,
// decimal exponent) so that Format, FormatFloat and the ...ToStr functions
// round alike: a double gives its 18 leading significant digits (what the
// original's 80-bit conversion produced), a currency its exact digits, and
// rounding to the wanted digits is half away from zero on those decimal
// digits (Format('%.2f', 0.125) is "0.13", as the original printed it).
// std::to_chars/from_chars generate and read the digits; they never consult
// the locale. Widths and string precisions count characters.
#include "platform/rtl/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/hex_digit.h"

namespace rtl {

namespace {

// Doubles never offer more digits than this, so the public entry points that take a precision for
// a double cap it here before formatting.
constexpr int kDoubleDigits = 18;   // significant digits taken from a double
// The largest raw 64-bit currency, 9223372036854775807, has 19 digits, so rounding to this many
// never drops a digit of a currency.
constexpr int kMaxDigits = 19;      // a currency has up to 19
constexpr int kMaxDecimals = 18;

// value = 0.d1d2d3... x 10^exponent; digits hold no leading or trailing
// zeros, so an empty digit string is zero.
struct Decimal {
    // The non-finite kinds carry no digits. RoundDecimal leaves them alone, and DecimalToText and
    // FormatDecimal answer them with fixed words before any layout starts.
    enum class Kind { Finite, NaN, PosInf, NegInf };
    Kind kind = Kind::Finite;
    // May be set on a zero, as for -0.0 or a value that rounded away, so the formatters test
    // IsZero() before they print a minus.
    bool negative = false;
    // For example 123.45 is "12345" with exponent 3, and 0.05 is "5" with exponent -1.
    std::string digits;
    // When positive, this is the number of digits before the decimal point. Zero or less means the
    // value is below 1, and its negation counts the zeros right after the point.
    int exponent = 0;

    bool IsZero() const { return kind == Kind::Finite && digits.empty(); }
};

// Restores the invariant that the last digit is nonzero. The exponent stays put because digits are
// counted from the left; only an empty result resets it, so zero has one form apart from its sign.
void StripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

// Prints the value in scientific form and takes that text apart. 250 prints as 2.5 followed by
// zeros and e+02, which becomes digits "25" and exponent 3.
Decimal DecimalFromDouble(double v)
{
    Decimal d;
    if (std::isnan(v)) {
        d.kind = Decimal::Kind::NaN;
        return d;
    }
    if (std::isinf(v)) {
        d.kind = v > 0 ? Decimal::Kind::PosInf : Decimal::Kind::NegInf;
        return d;
    }
    // signbit also sees the sign of -0.0, which a comparison with zero would miss. The zero return
    // below therefore keeps the flag.
    d.negative = std::signbit(v);
    if (v == 0)
        return d;
    char buf[64];
    // The count given to to_chars is the digits after the point, so one less than the total yields
    // 18 significant digits. At most 24 characters come out, so the buffer always suffices.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                             kDoubleDigits - 1);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));  // "d.ddde+xx"
    size_t e = s.find('e');
    d.digits.assign(1, s[0]);
    // Position 1 holds the point, so the fraction starts at position 2 and ends just before the
    // 'e'.
    if (e > 2)
        d.digits.append(s.substr(2, e - 2));
    std::string_view expText = s.substr(e + 1);
    bool expNegative = !expText.empty() && expText[0] == '-';
    // from_chars rejects a leading '+', so the sign is read and removed by hand first.
    if (!expText.empty() && (expText[0] == '-' || expText[0] == '+'))
        expText.remove_prefix(1);
    int exp10 = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), exp10);
    // Scientific text has one digit before the point while Decimal has none, hence the extra 1:
    // 2.5e2 equals 0.25 x 10^3.
    d.exponent = (expNegative ? -exp10 : exp10) + 1;
    StripTrailingZeros(d);
    return d;
}

Decimal DecimalFromCurrency(Currency c)
{
    Decimal d;
    std::int64_t raw = c.Raw();
    d.negative = raw < 0;
    // Negating in unsigned arithmetic keeps the lowest 64-bit value correct, where negating the
    // signed number would overflow.
    std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    if (magnitude == 0)
        return d;
    d.digits = std::to_string(magnitude);
    // The raw value is the amount times 10000, so four of its digits lie after the point. 12.34 is
    // raw 123400: six digits less four gives exponent 2. This must precede the stripping, which
    // changes the digit count.
    d.exponent = static_cast<int>(d.digits.size()) - 4;
    StripTrailingZeros(d);
    return d;
}

// Keeps at most `significant` digits and at most `decimals` digits after the
// point, rounding half away from zero on the first dropped digit.
void RoundDecimal(Decimal& d, int significant, int decimals)
{
    if (d.kind != Decimal::Kind::Finite || d.digits.empty())
        return;
    // exponent + decimals is the number of digits that reach the last wanted decimal place; the
    // tighter of the two limits wins. 0.125 to two decimals has digits "125" and exponent 0, so
    // two digits stay and the 5 decides.
    long keep = std::min<long>(significant, static_cast<long>(d.exponent) + decimals);
    if (keep >= static_cast<long>(d.digits.size()))
        return;
    // The first digit lies at least one place below the one that decides the rounding, so the
    // value is under half a unit and becomes zero. A keep of exactly 0 goes on, because there the
    // first digit itself decides: 0.5 to no decimals becomes 1.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // Must be read before the resize below cuts this digit off.
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        long i = keep - 1;
        // The carry runs left through nines. With 9.99 to one decimal the kept "99" turns to "00"
        // and the index drops below zero.
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            // Every kept digit was a nine, or none was kept, so a new leading 1 moves the point by
            // one place. 9.99 ends as "100" with exponent 2, stripped to "1", which is 10.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    StripTrailingZeros(d);
}

// Positions outside the stored digits read as '0'. That lets callers pad on the right past the
// stripped zeros, and on the left with negative indexes for the zeros that follow the point in
// values such as 0.05.
char DigitAt(const Decimal& d, long index)
{
    return index >= 0 && index < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(index)]
                                                                    : '0';
}

// Expects bare digits without a sign, since the group positions come from the length alone.
// "1234567" has a lead of 1 and gives 1, 234 and 567 with the separator between them.
std::string GroupThousands(const std::string& integer, const std::string& separator)
{
    if (separator.empty() || integer.size() <= 3)
        return integer;
    std::string out;
    // A length divisible by three starts with a full group; without the correction below the text
    // would begin with a separator.
    size_t lead = integer.size() % 3;
    if (lead == 0)
        lead = 3;
    out.append(integer, 0, lead);
    for (size_t i = lead; i < integer.size(); i += 3) {
        out += separator;
        out.append(integer, i, 3);
    }
    return out;
}

// The unsigned fixed-point text of an already rounded decimal.
std::string FixedDigits(const Decimal& d, int decimals, bool thousands, const FormatSettings& fs)
{
    std::string integer;
    // A value below 1 has no integer digits of its own but still shows one zero before the point.
    if (d.exponent <= 0 || d.digits.empty()) {
        integer = "0";
    } else {
        for (long i = 0; i < d.exponent; ++i)
            integer += DigitAt(d, i);
    }
    std::string out = thousands ? GroupThousands(integer, fs.thousandSeparator) : integer;
    if (decimals > 0) {
        out += fs.decimalSeparator;
        // Starts at the exponent, which may be negative. 0.05 with two decimals reads indexes -1
        // and 0 and so yields "05".
        for (long i = 0; i < decimals; ++i)
            out += DigitAt(d, d.exponent + i);
    }
    return out;
}

// minDigits counts digits only, not the sign: value 5 with three digits and a plus gives "+005". A
// minus is written whatever plusSign says.
std::string ExponentDigits(int value, int minDigits, bool plusSign)
{
    std::string out;
    if (value < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    std::string number = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(number.size()) < minDigits)
        out.append(static_cast<size_t>(minDigits) - number.size(), '0');
    return out + number;
}

// Takes the amount as unsigned text and places sign, symbol and blanks by the layout codes of the
// settings. Positive amounts know codes 0 to 3 and negative ones 0 to 15; any other code is laid
// out like code 0.
std::string CurrencyLayout(const std::string& amount, bool negative, const FormatSettings& fs)
{
    const std::string& cs = fs.currencyString;
    if (!negative) {
        switch (fs.currencyFormat) {
        case 1: return amount + cs;
        case 2: return cs + " " + amount;
        case 3: return amount + " " + cs;
        default: return cs + amount;
        }
    }
    switch (fs.negCurrFormat) {
    case 1: return "-" + cs + amount;
    case 2: return cs + "-" + amount;
    case 3: return cs + amount + "-";
    case 4: return "(" + amount + cs + ")";
    case 5: return "-" + amount + cs;
    case 6: return amount + "-" + cs;
    case 7: return amount + cs + "-";
    case 8: return "-" + amount + " " + cs;
    case 9: return "-" + cs + " " + amount;
    case 10: return amount + " " + cs + "-";
    case 11: return cs + " " + amount + "-";
    case 12: return cs + " -" + amount;
    case 13: return amount + "- " + cs;
    case 14: return "(" + cs + " " + amount + ")";
    case 15: return "(" + amount + " " + cs + ")";
    default: return "(" + cs + amount + ")";
    }
}

// The shortest text at the given precision, without padding zeros. The decimal comes by value
// because rounding changes it, and the caller may still need the original.
std::string GeneralText(Decimal d, int precision, int expDigits, const FormatSettings& fs)
{
    // The large decimals argument takes that limit out of play, so only the significant digits
    // count.
    RoundDecimal(d, precision, 9999);
    // Tested after the rounding and before the sign is written, so a negative zero prints as plain
    // "0".
    if (d.IsZero())
        return "0";
    std::string out = d.negative ? "-" : "";
    long count = static_cast<long>(d.digits.size());
    // Scientific form is used when the integer part needs more digits than the precision gives, or
    // when the value is below 0.00001. At precision 15, 1e20 becomes "1E20", while 0.00001 has
    // exponent -4 and stays in plain form.
    if (d.exponent > precision || d.exponent < -4) {
        out += d.digits[0];
        if (count > 1) {
            out += fs.decimalSeparator;
            out.append(d.digits, 1, std::string::npos);
        }
        // The mantissa here has one digit before the point, so the exponent shown is one less than
        // the stored one.
        return out + "E" + ExponentDigits(d.exponent - 1, expDigits, false);
    }
    if (d.exponent <= 0) {
        out += "0";
    } else {
        for (long i = 0; i < d.exponent; ++i)
            out += DigitAt(d, i);
    }
    if (count > d.exponent) {
        out += fs.decimalSeparator;
        // A negative start index produces the zeros after the point: 0.05 begins at -1 and prints
        // "05".
        for (long i = d.exponent; i < count; ++i)
            out += DigitAt(d, i);
    }
    return out;
}

// The meaning of digits depends on the format: the minimum number of exponent digits for General
// and Exponent, the number of decimals for the other three. Both it and precision are clamped
// here, so callers may pass any value.
std::string DecimalToText(const Decimal& in, FloatFormat format, int precision, int digits,
                          const FormatSettings& fs)
{
    switch (in.kind) {
    case Decimal::Kind::NaN: return "NAN";
    case Decimal::Kind::PosInf: return "INF";
    case Decimal::Kind::NegInf: return "-INF";
    case Decimal::Kind::Finite: break;
    }
    precision = std::clamp(precision, 1, kMaxDigits);
    Decimal d = in;
    switch (format) {
    case FloatFormat::General:
        return GeneralText(d, precision, std::clamp(digits, 0, 4), fs);
    case FloatFormat::Exponent: {
        // Rounding comes first because a carry can raise the exponent: 9.99 with two digits
        // becomes 1.0E+1, not 10.0E+0.
        RoundDecimal(d, precision, 9999);
        std::string out = d.IsZero() || !d.negative ? "" : "-";
        out += DigitAt(d, 0);
        if (precision > 1) {
            out += fs.decimalSeparator;
            // Prints exactly precision digits, zeros included: 1234.5 with precision 5 and three
            // exponent digits gives "1.2345E+003", and with precision 6 "1.23450E+003".
            for (long i = 1; i < precision; ++i)
                out += DigitAt(d, i);
        }
        // Zero is stored with exponent 0, so subtracting one would show it as E-1.
        int exponent = d.IsZero() ? 0 : d.exponent - 1;
        return out + "E" + ExponentDigits(exponent, std::clamp(digits, 0, 4), true);
    }
    case FloatFormat::Fixed:
    case FloatFormat::Number:
    case FloatFormat::Currency: {
        digits = std::clamp(digits, 0, kMaxDecimals);
        RoundDecimal(d, kMaxDigits, digits);
        // Too many integer digits for the precision, so the general form takes over. It gets the
        // untouched input rather than d, so that the value is rounded once and not a second time
        // on top of the decimals.
        if (d.exponent > precision)
            return GeneralText(in, precision, 0, fs);
        std::string amount = FixedDigits(d, digits, format != FloatFormat::Fixed, fs);
        // Judged on the rounded value: -0.001 with two decimals prints "0.00" without a minus.
        bool negative = d.negative && !d.IsZero();
        if (format == FloatFormat::Currency)
            return CurrencyLayout(amount, negative, fs);
        return negative ? "-" + amount : amount;
    }
    }
    return {};
}

// ---- FormatFloat patterns ----

struct Section {
    // A view into the caller's pattern, so a Section must not outlive that pattern.
    std::string_view text;
    int digitCount = 0;     // placeholders "0"/"#" outside the exponent
    int decimalIndex = -1;  // placeholders before the first "."
    int firstZero = -1;     // index of the first "0" placeholder
    int lastZero = -1;      // index of the last "0" placeholder
    // One unquoted ',' anywhere in the section turns grouping on for the whole number. Its
    // position does not matter, and the comma itself is not printed.
    bool thousands = false;
    bool scientific = false;
};

// Splits at unquoted semicolons into at most three sections: positive, negative and zero. The
// result has at least one entry, empty for an empty pattern, so sections[0] can be read without a
// check.
std::vector<std::string_view> SplitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // Inside quotes a ';' is plain text. Only the same quote character closes the run, so
        // "it's" in double quotes stays whole.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
            if (sections.size() == 2)
                break;
        }
    }
    // Adds what follows the last separator. After two semicolons this is the whole remainder, so a
    // further ';' belongs to the third section.
    if (sections.size() < 3)
        sections.push_back(pattern.substr(std::min(start, pattern.size())));
    return sections;
}

// An E counts as an exponent only with a sign right after it; otherwise it is literal text.
// ScanSection and LayoutSection share this test so that they agree on which zeros are
// placeholders.
bool IsExponentAt(std::string_view s, size_t i)
{
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Measures a section before anything is printed. LayoutSection walks the same text again and
// numbers the placeholders in the same order, so quoting and exponent rules must match in both.
// For "#,##0.00" the result is digitCount 6, decimalIndex 4, firstZero 3 and lastZero 5.
Section ScanSection(std::string_view text)
{
    Section sec;
    sec.text = text;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
            if (sec.firstZero < 0)
                sec.firstZero = sec.digitCount;
            sec.lastZero = sec.digitCount;
            ++sec.digitCount;
            break;
        case '#':
            ++sec.digitCount;
            break;
        case '.':
            if (sec.decimalIndex < 0)
                sec.decimalIndex = sec.digitCount;
            break;
        case ',':
            sec.thousands = true;
            break;
        case 'E':
        case 'e':
            if (IsExponentAt(text, i)) {
                sec.scientific = true;
                // Skips the sign and the zeros after it, which set the exponent's width and must
                // not count as digit placeholders.
                i += 1;
                while (i + 1 < text.size() && text[i + 1] == '0')
                    ++i;
            }
            break;
        default:
            break;
        }
    }
    // Without a point every placeholder is an integer one, which makes the number of decimals come
    // out as zero.
    if (sec.decimalIndex < 0)
        sec.decimalIndex = sec.digitCount;
    return sec;
}

// Rounds the value for the section: fixed sections keep the decimals their
// placeholders show, scientific ones as many significant digits as they have.
Decimal RoundForSection(const Decimal& value, const Section& sec)
{
    Decimal d = value;
    // A scientific section without placeholders still rounds to one digit rather than to none.
    if (sec.scientific)
        RoundDecimal(d, std::max(sec.digitCount, 1), 9999);
    else
        RoundDecimal(d, kMaxDigits, sec.digitCount - sec.decimalIndex);
    return d;
}

// Expects a number already rounded for this section, and writes placeholders, literals and
// exponent in pattern order. The caller decides on the minus, because a negative section supplies
// its own sign.
std::string LayoutSection(const Section& sec, const Decimal& number, bool minus,
                          const FormatSettings& fs)
{
    // In scientific form the mantissa has decimalIndex integer digits.
    Decimal d = number;
    int shownExponent = 0;
    if (sec.scientific) {
        // Moves the point so that the mantissa fills the integer placeholders, and remembers the
        // shift. 1230 is 0.123 x 10^4; with "0.00E+00" the shift is 4 - 1 = 3, giving "1.23E+03".
        if (!d.IsZero())
            shownExponent = d.exponent - sec.decimalIndex;
        d.exponent = sec.decimalIndex;
    }
    // Zero for values below 1, so a '#' before the point prints nothing: 0.5 with "#.##" gives
    // ".5".
    long intDigits = d.IsZero() ? 0 : std::max(d.exponent, 0);
    // Counts the zeros after the point as well: 0.05 has one digit and exponent -1, which makes
    // two places.
    long fracDigits = d.IsZero() ? 0 : std::max<long>(0, static_cast<long>(d.digits.size()) - d.exponent);
    // The point appears if decimals follow it or a '0' placeholder after it forces some. 5 with
    // "0.##" prints "5", with "0.00" it prints "5.00".
    bool showDecimal = fracDigits > 0 || sec.lastZero >= sec.decimalIndex;

    std::string out = minus ? "-" : "";
    int placeholder = 0;
    char quote = 0;
    bool decimalDone = false;
    std::string_view text = sec.text;

    // Every placeholder between the first and the last '0' must show a digit, including a '#' that
    // stands between them.
    auto alwaysShown = [&](int index) { return sec.firstZero >= 0 && index >= sec.firstZero && index <= sec.lastZero; };
    auto putIntegerDigit = [&](long power) {
        // Digit of 10^power of the number (power >= 0).
        out += DigitAt(d, d.exponent - 1 - power);
        // A separator follows the digits of 10^3, 10^6 and so on. The test works on the power and
        // not on the text, so literals between placeholders do not disturb the grouping.
        if (sec.thousands && power > 0 && power % 3 == 0)
            out += fs.thousandSeparator;
    };

    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        switch (c) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#': {
            int index = placeholder++;
            if (index < sec.decimalIndex) {
                // The power of ten this placeholder stands for; the last one before the point has
                // power 0.
                long power = sec.decimalIndex - 1 - index;
                if (index == 0) {
                    // The first placeholder takes every digit the pattern has no room for.
                    for (long p = intDigits - 1; p > power; --p)
                        putIntegerDigit(p);
                }
                if (power < intDigits)
                    putIntegerDigit(power);
                else if (alwaysShown(index)) {
                    // Padding zeros are grouped like real digits, so 7 with "0,000" gives "0,007".
                    out += '0';
                    if (sec.thousands && power > 0 && power % 3 == 0)
                        out += fs.thousandSeparator;
                }
            } else {
                long position = index - sec.decimalIndex;  // 0 = first decimal
                if (position < fracDigits || alwaysShown(index))
                    out += DigitAt(d, d.exponent + position);
            }
            break;
        }
        case '.':
            // The first point decides where the separator goes; later points in the section print
            // nothing.
            if (!decimalDone) {
                decimalDone = true;
                if (showDecimal)
                    out += fs.decimalSeparator;
            }
            break;
        case ',':
            break;
        case 'E':
        case 'e':
            if (IsExponentAt(text, i)) {
                bool plus = text[i + 1] == '+';
                // Consumes the same characters as ScanSection did; a difference here would shift
                // the placeholder numbers.
                i += 1;
                int minDigits = 0;
                while (i + 1 < text.size() && text[i + 1] == '0') {
                    ++i;
                    ++minDigits;
                }
                // Keeps the case of the letter in the pattern. A negative exponent shows its minus
                // under both signs, while the plus appears only after "E+".
                out += c;
                out += ExponentDigits(shownExponent, std::min(minDigits, 4), plus);
            } else {
                out += c;
            }
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Picks the section by the sign of the value, rounds for it, and changes section if the rounding
// left zero. The sign is settled last because it depends on both the section and the rounded
// value.
std::string FormatDecimal(std::string_view pattern, const Decimal& value, const FormatSettings& fs)
{
    switch (value.kind) {
    case Decimal::Kind::NaN: return "NAN";
    case Decimal::Kind::PosInf: return "INF";
    case Decimal::Kind::NegInf: return "-INF";
    case Decimal::Kind::Finite: break;
    }
    if (pattern.empty())
        return GeneralText(value, 15, 0, fs);
    std::vector<std::string_view> sections = SplitSections(pattern);
    // An absent section and an empty one count the same: the first section is used instead.
    auto present = [&](size_t i) { return i < sections.size() && !sections[i].empty(); };

    size_t index = 0;
    if (value.IsZero() && present(2))
        index = 2;
    else if (value.negative && !value.IsZero() && present(1))
        index = 1;
    Section sec = ScanSection(sections[index]);
    // Fixed sections give way to the general form from 10^18 upwards, where the integer part is
    // longer than the digits a double supplies. Scientific sections have no such limit.
    if (!sec.scientific && !value.IsZero() && value.exponent > kDoubleDigits)
        return GeneralText(value, 15, 0, fs);
    Decimal rounded = RoundForSection(value, sec);
    if (rounded.IsZero() && index != 2) {
        // A value that rounds to nothing is shown as zero, never as "-0".
        index = present(2) ? 2 : 0;
        sec = ScanSection(sections[index]);
        rounded = RoundForSection(value, sec);
        // The new section may show more decimals than the first choice and bring digits back. With
        // "0.00;(0.00);0.0000" the value -0.001 rounds to zero in the second section, so the third
        // must print "0.0000" and not "0.0010".
        rounded.digits.clear();
        rounded.exponent = 0;
    }
    // Only the first section gets an automatic minus. -5 with "0.00" gives "-5.00", and with
    // "0.00;(0.00)" it gives "(5.00)".
    bool minus = index == 0 && value.negative && !rounded.IsZero();
    return LayoutSection(sec, rounded, minus, fs);
}

// ---- Format ----

[[noreturn]] void InvalidFormat(std::string_view pattern)
{
    throw EConvertError("Format '" + std::string(pattern) + "' invalid or incompatible with argument");
}

// Used when the arguments run out. Like InvalidFormat it must not return, since callers go on to
// use the value they asked for.
[[noreturn]] void MissingArgument(std::string_view pattern)
{
    throw EConvertError("No argument for format '" + std::string(pattern) + "'");
}

// to_chars writes lower-case letters, so they are raised afterwards. Zero yields "0", and a 64-bit
// value needs at most 16 characters.
std::string HexDigits(std::uint64_t v)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, res.ptr);
    for (char& c : s)
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return s;
}

// The bit pattern %u and %x print for an integer argument.
std::uint64_t UnsignedPattern(const FormatArg::Value& v)
{
    if (const auto* u = std::get_if<std::uint64_t>(&v))
        return *u;
    // std::get throws if the argument is not an integer, so callers test IsInteger first.
    std::int64_t i = std::get<std::int64_t>(v);
    // Negative values that fit 32 bits show as 32-bit patterns: -1 gives FFFFFFFF. Below that
    // range all 64 bits are shown.
    if (i < 0 && i >= INT32_MIN)
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(i));
    return static_cast<std::uint64_t>(i);
}

// precision is a minimum and never shortens the digits; zero or a negative value, meaning none was
// given, adds nothing.
std::string ZeroPad(std::string digits, int precision)
{
    if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return digits;
}

bool IsInteger(const FormatArg::Value& v)
{
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<std::uint64_t>(v);
}

}  // namespace

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    return Format(pattern, args, DefaultFormatSettings());
}

// Walks the pattern once, copying literal runs and expanding each directive of the form
// %[index:][-][width][.precision]type. A bad directive or argument throws EConvertError, so no
// partial text is returned.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args,
                   const FormatSettings& settings)
{
    const FormatArg* argv = args.begin();
    const size_t argc = args.size();
    // The argument taken next. An explicit index moves it, and later directives carry on from
    // there: after "%1:s" a plain "%s" takes argument 2.
    size_t next = 0;
    std::string out;
    const size_t n = pattern.size();
    size_t i = 0;

    // Returns a reference into the argument list, which lives for the duration of the call. The
    // bounds test also covers an explicit index that points past the end.
    auto takeArg = [&]() -> const FormatArg::Value& {
        if (next >= argc)
            MissingArgument(pattern);
        return argv[next++].Get();
    };
    // A number in the directive, or "*" for the next (integer) argument.
    auto readNumber = [&](long& value) -> bool {
        if (i < n && pattern[i] == '*') {
            ++i;
            const FormatArg::Value& v = takeArg();
            // The limit lets the value be narrowed to int and negated later without overflow.
            if (const auto* s = std::get_if<std::int64_t>(&v))
                value = static_cast<long>(std::clamp<std::int64_t>(*s, -1000000, 1000000));
            else if (const auto* u = std::get_if<std::uint64_t>(&v))
                value = static_cast<long>(std::min<std::uint64_t>(*u, 1000000));
            else
                InvalidFormat(pattern);
            return true;
        }
        // Returns false and leaves value untouched if no number stands here, so the defaults of
        // the caller survive.
        if (i < n && pattern[i] >= '0' && pattern[i] <= '9') {
            value = 0;
            while (i < n && pattern[i] >= '0' && pattern[i] <= '9') {
                // Capping at every step keeps a long run of digits from overflowing.
                value = std::min<long>(value * 10 + (pattern[i] - '0'), 1000000);
                ++i;
            }
            return true;
        }
        return false;
    };

    while (i < n) {
        char c = pattern[i];
        if (c != '%') {
            size_t next_pct = pattern.find('%', i);
            if (next_pct == std::string_view::npos)
                next_pct = n;
            out.append(pattern.substr(i, next_pct - i));
            i = next_pct;
            continue;
        }
        ++i;
        if (i >= n)
            InvalidFormat(pattern);
        if (pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false;
        bool haveWidth = false;
        long width = 0;
        long precision = -1;
        long number = 0;
        // A leading number is ambiguous until the next character is seen: in "%1:d" it is an
        // index, in "%10d" the width.
        if (readNumber(number)) {
            if (i < n && pattern[i] == ':') {
                ++i;
                // Only a '*' can give a negative number here, and the cast to size_t would turn it
                // into a huge index.
                if (number < 0)
                    InvalidFormat(pattern);
                next = static_cast<size_t>(number);
            } else {
                width = number;
                haveWidth = true;
            }
        }
        // Reached after an index or when no number came first, as in "%0:-8s" and "%-8s".
        if (!haveWidth) {
            if (i < n && pattern[i] == '-') {
                left = true;
                ++i;
            }
            haveWidth = readNumber(width);
        }
        if (i < n && pattern[i] == '.') {
            ++i;
            // A point without a number means precision 0, which differs from -1, the mark for no
            // precision at all.
            if (!readNumber(precision))
                precision = 0;
            else if (precision < 0)
                precision = -1;  // a negative "*" precision counts as none, as in C
        }
        if (width < 0) {
            // A negative "*" width left-justifies, as in C.
            left = true;
            width = -width;
        }
        if (i >= n)
            InvalidFormat(pattern);
        // Setting this bit lower-cases ASCII letters, so "%D" and "%d" are the same directive.
        char type = static_cast<char>(pattern[i] | 0x20);
        ++i;

        std::string piece;
        switch (type) {
        case 'd': {
            const FormatArg::Value& v = takeArg();
            if (const auto* s = std::get_if<std::int64_t>(&v)) {
                std::uint64_t magnitude = *s < 0 ? 0 - static_cast<std::uint64_t>(*s) : static_cast<std::uint64_t>(*s);
                // The digits are padded before the sign goes in front, so precision counts digits
                // only: -42 with "%.5d" gives "-00042".
                piece = (*s < 0 ? "-" : "") + ZeroPad(std::to_string(magnitude), static_cast<int>(precision));
            } else if (const auto* u = std::get_if<std::uint64_t>(&v)) {
                piece = ZeroPad(std::to_string(*u), static_cast<int>(precision));
            } else {
                InvalidFormat(pattern);
            }
            break;
        }
        case 'u': {
            const FormatArg::Value& v = takeArg();
            if (!IsInteger(v))
                InvalidFormat(pattern);
            piece = ZeroPad(std::to_string(UnsignedPattern(v)), static_cast<int>(precision));
            break;
        }
        case 'x': {
            const FormatArg::Value& v = takeArg();
            if (!IsInteger(v))
                InvalidFormat(pattern);
            piece = ZeroPad(HexDigits(UnsignedPattern(v)), static_cast<int>(precision));
            break;
        }
        case 'p': {
            const FormatArg::Value& v = takeArg();
            const auto* p = std::get_if<const void*>(&v);
            if (!p)
                InvalidFormat(pattern);
            // Two hexadecimal digits per byte give every pointer the same width.
            piece = ZeroPad(HexDigits(reinterpret_cast<std::uintptr_t>(*p)), 2 * sizeof(void*));
            break;
        }
        case 's': {
            const FormatArg::Value& v = takeArg();
            const auto* s = std::get_if<std::string_view>(&v);
            if (!s)
                InvalidFormat(pattern);
            piece = precision >= 0 ? text::Left(*s, static_cast<size_t>(precision)) : std::string(*s);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            const FormatArg::Value& v = takeArg();
            Decimal d;
            // Doubles and currencies meet in one Decimal, so the five float directives below need
            // not know the source. Integer arguments are not converted and raise the format error.
            if (const auto* f = std::get_if<double>(&v))
                d = DecimalFromDouble(*f);
            else if (const auto* cur = std::get_if<Currency>(&v))
                d = DecimalFromCurrency(*cur);
            else
                InvalidFormat(pattern);
            int prec = static_cast<int>(precision);
            switch (type) {
            case 'e':
                // For 'e' and 'g' the precision means significant digits, 15 by default, and the 3
                // is the minimum length of the exponent. For 'f', 'n' and 'm' it means decimals.
                piece = DecimalToText(d, FloatFormat::Exponent, prec < 0 ? 15 : std::min(prec, kDoubleDigits), 3, settings);
                break;
            case 'g':
                piece = DecimalToText(d, FloatFormat::General, prec < 0 ? 15 : std::min(prec, kDoubleDigits), 3, settings);
                break;
            case 'f':
                // With 18 as the precision, DecimalToText leaves the fixed form for values of
                // 10^18 and above.
                piece = DecimalToText(d, FloatFormat::Fixed, kDoubleDigits, prec < 0 ? 2 : prec, settings);
                break;
            case 'n':
                piece = DecimalToText(d, FloatFormat::Number, kDoubleDigits, prec < 0 ? 2 : prec, settings);
                break;
            default:
                piece = DecimalToText(d, FloatFormat::Currency, kDoubleDigits,
                                      prec < 0 ? settings.currencyDecimals : prec, settings);
                break;
            }
            break;
        }
        default:
            InvalidFormat(pattern);
        }
        if (width > 0) {
            piece = left ? text::PadRight(piece, static_cast<size_t>(width))
                         : text::PadLeft(piece, static_cast<size_t>(width));
        }
        out += piece;
    }
    return out;
}

std::string FormatFloat(std::string_view pattern, double value)
{
    return FormatFloat(pattern, value, DefaultFormatSettings());
}

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings)
{
    return FormatDecimal(pattern, DecimalFromDouble(value), settings);
}

std::string FormatCurr(std::string_view pattern, Currency value)
{
    return FormatCurr(pattern, value, DefaultFormatSettings());
}

std::string FormatCurr(std::string_view pattern, Currency value, const FormatSettings& settings)
{
    return FormatDecimal(pattern, DecimalFromCurrency(value), settings);
}

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, DefaultFormatSettings());
}

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& settings)
{
    // Caps at the digits a double really supplies; the shared limit of 19 is there for currencies.
    return DecimalToText(DecimalFromDouble(value), format, std::min(precision, kDoubleDigits), digits,
                         settings);
}

std::string CurrToStrF(Currency value, FloatFormat format, int digits)
{
    return CurrToStrF(value, format, digits, DefaultFormatSettings());
}

std::string CurrToStrF(Currency value, FloatFormat format, int digits, const FormatSettings& settings)
{
    return DecimalToText(DecimalFromCurrency(value), format, kMaxDigits, digits, settings);
}

std::string FloatToStr(double value) { return FloatToStr(value, DefaultFormatSettings()); }

std::string FloatToStr(double value, const FormatSettings& settings)
{
    // Fifteen digits hide the binary remainder: 0.1 arrives as "100000000000000006" and rounds
    // back to "1", printed as "0.1".
    return DecimalToText(DecimalFromDouble(value), FloatFormat::General, 15, 0, settings);
}

std::string CurrToStr(Currency value) { return CurrToStr(value, DefaultFormatSettings()); }

std::string CurrToStr(Currency value, const FormatSettings& settings)
{
    // Nineteen digits keep every currency exact. Its exponent stays between -3 and 15, so the
    // scientific form is never reached.
    return DecimalToText(DecimalFromCurrency(value), FloatFormat::General, kMaxDigits, 0, settings);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

// digits is a minimum: longer values are printed in full.
std::string IntToHex(std::uint64_t value, int digits) { return ZeroPad(HexDigits(value), digits); }

// ---- Parsing ----

namespace {

// The cast matters where char is signed: bytes of non-ASCII UTF-8 text would be negative there and
// pass as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Sign and magnitude of an integer text; `hex` tells the caller that the
// magnitude is a bit pattern of at most 16 hexadecimal digits.
bool ParseInteger(std::string_view s, bool& negative, std::uint64_t& magnitude, bool& hex, int& hexDigits)
{
    s = TrimBlanks(s);
    negative = false;
    hex = false;
    hexDigits = 0;
    // The sign comes before any prefix, so "-$10" is read as -16. Blanks after the sign are not
    // skipped and make the text invalid.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (!s.empty() && s[0] == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    // Rejects empty text as well as a sign or a prefix with nothing behind it.
    if (s.empty())
        return false;
    magnitude = 0;
    if (hex) {
        // Leading zeros do not count against the width, so "$00000000FF" still has two digits.
        // "$0" ends up empty here and is a valid zero.
        while (!s.empty() && s[0] == '0')
            s.remove_prefix(1);
        if (s.size() > 16)
            return false;
        for (char c : s) {
            const int v = HexDigitValue(c);
            if (v < 0)
                return false;
            magnitude = magnitude * 16 + static_cast<std::uint64_t>(v);
        }
        hexDigits = static_cast<int>(s.size());
        return true;
    }
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        // Text too large for 64 bits fails instead of wrapping. The narrower limits of the result
        // type are left to the callers.
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude))
            return false;
    }
    return true;
}

// A decimal number text split into its parts: value = 0.digits x 10^exponent
// (digits without leading zeros). Returns false on anything malformed.
struct ParsedNumber {
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

// Gathers all mantissa digits in one string, counts those before the separator and derives the
// exponent from that count. out is written only on success.
bool ParseNumberText(std::string_view s, const std::string& decimalSeparator, ParsedNumber& out)
{
    s = TrimBlanks(s);
    ParsedNumber p;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        p.negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::string all;  // every mantissa digit
    long integerCount = 0;
    bool any = false;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
        all += s[0];
        ++integerCount;
        any = true;
        s.remove_prefix(1);
    }
    // The separator is compared as a whole string, so it may be longer than one byte. If it is
    // empty, no fraction is accepted.
    if (!decimalSeparator.empty() && s.substr(0, decimalSeparator.size()) == decimalSeparator) {
        s.remove_prefix(decimalSeparator.size());
        while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
            all += s[0];
            any = true;
            s.remove_prefix(1);
        }
    }
    // One digit on either side is enough: "5." and ".5" pass, a lone separator does not.
    if (!any)
        return false;
    long exp10 = 0;
    if (!s.empty() && (s[0] == 'e' || s[0] == 'E')) {
        s.remove_prefix(1);
        bool expNegative = false;
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            expNegative = s[0] == '-';
            s.remove_prefix(1);
        }
        if (s.empty())
            return false;
        while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
            // The cap prevents overflow and still lies far outside what a double or a currency can
            // hold.
            exp10 = std::min<long>(exp10 * 10 + (s[0] - '0'), 100000);
            s.remove_prefix(1);
        }
        if (expNegative)
            exp10 = -exp10;
    }
    // Whatever is left makes the text invalid, grouping separators included.
    if (!s.empty())
        return false;
    size_t firstNonZero = all.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        p.digits.clear();
        p.exponent = 0;
    } else {
        p.digits = all.substr(firstNonZero);
        while (!p.digits.empty() && p.digits.back() == '0')
            p.digits.pop_back();
        // Leading zeros removed from the mantissa lower the exponent by the same amount. "0.05"
        // collects "005" with one integer digit, and dropping two zeros gives 1 - 2 = -1.
        p.exponent = integerCount - static_cast<long>(firstNonZero) + exp10;
    }
    out = std::move(p);
    return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view s)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

[[noreturn]] void RaiseInvalidFloat(std::string_view s)
{
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

}  // namespace

// Returns false without touching out if the text is malformed or does not fit 32 bits.
bool TryStrToInt(std::string_view s, std::int32_t& out)
{
    bool negative, hex;
    std::uint64_t magnitude;
    int hexDigits;
    if (!ParseInteger(s, negative, magnitude, hex, hexDigits))
        return false;
    std::int64_t value;
    if (hex) {
        if (hexDigits > 8)
            return false;
        // Up to eight hexadecimal digits are a 32-bit pattern, so "$FFFFFFFF" is -1. Widening to
        // 64 bits lets the negation of "-$80000000" succeed and then fail the range check below.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        if (negative)
            value = -value;
    } else {
        // The negative side reaches one further than the positive, so "-2147483648" passes and
        // "2147483648" does not.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    }
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool TryStrToInt64(std::string_view s, std::int64_t& out)
{
    bool negative, hex;
    std::uint64_t magnitude;
    int hexDigits;
    if (!ParseInteger(s, negative, magnitude, hex, hexDigits))
        return false;
    if (hex) {
        std::int64_t value = static_cast<std::int64_t>(magnitude);
        if (negative) {
            // The pattern with only the top bit set has no positive counterpart in 64 bits, so its
            // negation is refused.
            if (value == INT64_MIN)
                return false;
            value = -value;
        }
        out = value;
        return true;
    }
    if (magnitude > (negative ? 9223372036854775808ull : 9223372036854775807ull))
        return false;
    // Subtracting in unsigned arithmetic also yields the lowest 64-bit value, whose magnitude does
    // not fit the signed type.
    out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool TryStrToFloat(std::string_view s, double& out)
{
    return TryStrToFloat(s, out, DefaultFormatSettings());
}

bool TryStrToFloat(std::string_view s, double& out, const FormatSettings& settings)
{
    ParsedNumber p;
    if (!ParseNumberText(s, settings.decimalSeparator, p))
        return false;
    if (p.digits.empty()) {
        // The sign of a zero is kept, so "-0" gives negative zero.
        out = p.negative ? -0.0 : 0.0;
        return true;
    }
    // Beyond these the value is certainly out of range (or certainly zero).
    if (p.exponent > 400)
        return false;
    if (p.exponent < -400) {
        out = p.negative ? -0.0 : 0.0;
        return true;
    }
    // The text is rebuilt with a '.' because from_chars accepts no other separator, whatever the
    // settings say.
    std::string text = (p.negative ? "-0." : "0.") + p.digits + "e" + std::to_string(p.exponent);
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars reports too large and too small with the same error, so the exponent tells
        // them apart: overflow fails, underflow becomes a signed zero.
        if (p.exponent > 0)
            return false;
        value = p.negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return false;
    }
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool TryStrToCurr(std::string_view s, Currency& out)
{
    return TryStrToCurr(s, out, DefaultFormatSettings());
}

// Works on the decimal digits directly, without a detour through double, so amounts with up to
// four decimals are exact.
bool TryStrToCurr(std::string_view s, Currency& out, const FormatSettings& settings)
{
    ParsedNumber p;
    if (!ParseNumberText(s, settings.decimalSeparator, p))
        return false;
    if (p.digits.empty()) {
        out = Currency::FromRaw(0);
        return true;
    }
    // Raw value = 0.digits x 10^(exponent + 4): the first exponent+4 digits
    // are whole, the rest decide the rounding.
    long wholeCount = p.exponent + 4;
    // The largest raw value has 19 digits, so with a nonzero first digit anything longer cannot
    // fit.
    if (wholeCount > 19)
        return false;
    std::uint64_t magnitude = 0;
    for (long i = 0; i < wholeCount; ++i) {
        // Stripped trailing zeros are put back: "12" has digits "12" and six whole digits, giving
        // raw 120000.
        char c = i < static_cast<long>(p.digits.size()) ? p.digits[static_cast<size_t>(i)] : '0';
        if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
            __builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude))
            return false;
    }
    if (wholeCount >= 0 && wholeCount < static_cast<long>(p.digits.size())) {
        char first = p.digits[static_cast<size_t>(wholeCount)];
        bool restNonZero = p.digits.find_first_not_of('0', static_cast<size_t>(wholeCount) + 1) != std::string::npos;
        // An exact half goes to the even neighbour, unlike the formatting side: "0.00005" becomes
        // raw 0 and "0.00015" raw 2. Any nonzero digit after the 5 rounds up.
        bool up = first > '5' || (first == '5' && (restNonZero || magnitude % 2 != 0));
        if (up)
            ++magnitude;
    } else if (wholeCount < 0) {
        magnitude = 0;  // below half of 1/10000
    }
    // Checked after the rounding, which may itself push the magnitude over the limit.
    std::uint64_t limit = p.negative ? 9223372036854775808ull : 9223372036854775807ull;
    if (magnitude > limit)
        return false;
    out = Currency::FromRaw(p.negative ? static_cast<std::int64_t>(0 - magnitude)
                                       : static_cast<std::int64_t>(magnitude));
    return true;
}

// The throwing forms wrap the Try functions and put the original, untrimmed text in the message.
std::int32_t StrToInt(std::string_view s)
{
    std::int32_t v;
    if (!TryStrToInt(s, v))
        RaiseInvalidInteger(s);
    return v;
}

std::int64_t StrToInt64(std::string_view s)
{
    std::int64_t v;
    if (!TryStrToInt64(s, v))
        RaiseInvalidInteger(s);
    return v;
}

// Reads with the default settings; text in another notation needs TryStrToFloat with explicit
// ones.
double StrToFloat(std::string_view s)
{
    double v;
    if (!TryStrToFloat(s, v))
        RaiseInvalidFloat(s);
    return v;
}

Currency StrToCurr(std::string_view s)
{
    Currency v;
    // Malformed text and amounts out of range both end here with the floating-point message.
    if (!TryStrToCurr(s, v))
        RaiseInvalidFloat(s);
    return v;
}

}  // namespace rtl

// Format directives, FormatFloat patterns, the ...ToStr functions and the
// text-to-number parsers, under Russian and English-style settings.
#include "platform/rtl/format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

using rtl::Currency;
using rtl::FloatFormat;
using rtl::FormatSettings;

// The thousands separator of the Russian settings, a no-break space.
#define NBSP "\u00A0"

FormatSettings Russian() { return rtl::RussianFormatSettings(); }

FormatSettings English()
{
    FormatSettings fs;
    fs.decimalSeparator = ".";
    fs.thousandSeparator = ",";
    fs.currencyString = "$";
    fs.currencyFormat = 0;
    fs.negCurrFormat = 0;
    fs.currencyDecimals = 2;
    return fs;
}

// The raw value counts ten-thousandths: Money(26750) is 2.675 and Money(-123450) is -12.345.
// Starting from an integer keeps a decimal tie exact, which a double holding 2.675 cannot do.
Currency Money(std::int64_t raw) { return Currency::FromRaw(raw); }

// A row carries the call itself, because argument lists differ in type and length from row to row.
// The member is a plain function pointer, so the lambda behind it may not capture anything; the
// settings therefore arrive as a parameter.
struct FormatCase {
    const char* name;
    std::string (*run)(const FormatSettings&);
    const char* expected;
};

// The macro is variadic because the preprocessor splits a braced list such as {1, 2, 3} at its
// commas, and __VA_ARGS__ joins the pieces again. The settings are appended as the last argument
// of Format.
#define FMT(...) [](const FormatSettings& fs) { return rtl::Format(__VA_ARGS__, fs); }

// Ties go away from zero, but on the value really stored: 0.125 is exact in binary and gives 0,13,
// while 1.005 lies just below the tie and gives 1,00. Negative integers print in hexadecimal at
// the width they need: -1 takes 8 digits, and -4294967297, which does not fit 32 bits, takes 16.
// The precision of %e counts significant digits, not decimals, so 123456 with 3 gives 1,23E+005. A
// star takes its number from the argument list ahead of the value, and an explicit index also
// moves the sequence, so "%1:d %d" reads arguments 1 and 2.
constexpr FormatCase kRussianCases[] = {
    {"%d", FMT("%d", {42}), "42"},
    {"%d width", FMT("[%5d]", {42}), "[   42]"},
    {"%d left", FMT("[%-5d]", {42}), "[42   ]"},
    {"%d precision pads digits, not the sign", FMT("%.3d", {-5}), "-005"},
    {"%d int64 minimum", FMT("%d", {INT64_MIN}), "-9223372036854775808"},
    {"%d unsigned 64-bit", FMT("%d", {UINT64_MAX}), "18446744073709551615"},
    {"%D upper-case type", FMT("%D", {7}), "7"},
    {"%u of a negative Integer is its 32-bit pattern", FMT("%u", {-2}), "4294967294"},
    {"%x upper-case digits", FMT("%x", {255}), "FF"},
    {"%x precision", FMT("%.4x", {255}), "00FF"},
    {"%x of -1", FMT("%x", {-1}), "FFFFFFFF"},
    {"%x of a 64-bit negative", FMT("%x", {-4294967297LL}), "FFFFFFFEFFFFFFFF"},
    {"%s", FMT("%s!", {"abc"}), "abc!"},
    {"%s right-aligned", FMT("[%5s]", {"ab"}), "[   ab]"},
    {"%-10s pads Cyrillic by characters", FMT("[%-10s]", {"Привет"}), "[Привет    ]"},
    {"%10s pads Cyrillic by characters", FMT("[%10s]", {"Привет"}), "[    Привет]"},
    {"%.3s cuts Cyrillic by characters", FMT("%.3s", {"Привет"}), "При"},
    {"%s shorter than its width is not cut", FMT("%2s", {"Привет"}), "Привет"},
    {"index", FMT("%1:s %0:s", {"a", "b"}), "b a"},
    {"index resets the sequence", FMT("%d %d %d %0:d %3:d", {1, 2, 3, 4}), "1 2 3 1 4"},
    {"after an index the next argument follows it", FMT("%1:d %d", {1, 2, 3}), "2 3"},
    {"* width", FMT("[%*d]", {5, 42}), "[   42]"},
    {"* width left", FMT("[%-*d]", {4, 7}), "[7   ]"},
    {"* precision", FMT("%.*f", {3, 1.5}), "1,500"},
    {"* width and precision", FMT("[%*.*f]", {8, 2, 3.14159}), "[    3,14]"},
    {"%%", FMT("100%% of %d", {5}), "100% of 5"},
    {"%f default two decimals", FMT("%f", {1234.5}), "1234,50"},
    {"%f half away on decimal digits", FMT("%.2f", {0.125}), "0,13"},
    {"%f double stored below the half", FMT("%.2f", {1.005}), "1,00"},
    {"%f of 2.675 as double (stored below the half)", FMT("%.2f", {2.675}), "2,67"},
    {"%f of 2.675 as currency (exact half)", FMT("%.2f", {Money(26750)}), "2,68"},
    {"%.0f of 2.5", FMT("%.0f", {2.5}), "3"},
    {"%f of a tiny negative has no minus", FMT("%.2f", {-0.001}), "0,00"},
    {"%f negative", FMT("%.1f", {-2.25}), "-2,3"},
    {"%n thousands", FMT("%n", {1234567.891}), "1" NBSP "234" NBSP "567,89"},
    {"%.0n carries into a new group", FMT("%.0n", {999.5}), "1" NBSP "000"},
    {"%n small", FMT("%n", {5.0}), "5,00"},
    {"%m Russian", FMT("%m", {1234.5}), "1" NBSP "234,50 р."},
    {"%m Russian negative", FMT("%m", {-1234.5}), "-1" NBSP "234,50 р."},
    {"%m currency argument", FMT("%m", {Money(-123450)}), "-12,35 р."},
    {"%.0m", FMT("%.0m", {5.0}), "5 р."},
    {"%m width counts characters", FMT("[%12m]", {1234.5}), "[ 1" NBSP "234,50 р.]"},
    {"%e default", FMT("%e", {1.5}), "1,50000000000000E+000"},
    {"%e precision", FMT("%.3e", {123456.0}), "1,23E+005"},
    {"%e negative exponent", FMT("%.3e", {-0.000123456}), "-1,23E-004"},
    {"%e zero", FMT("%.2e", {0.0}), "0,0E+000"},
    {"%g", FMT("%g", {1.5}), "1,5"},
    {"%g drops binary noise", FMT("%g", {0.1 + 0.2}), "0,3"},
    {"%g precision", FMT("%.3g", {1234.5}), "1,23E003"},
    {"%g whole", FMT("%g", {100.0}), "100"},
    {"%p", FMT("%p", {reinterpret_cast<const void*>(0x1234)}), "0000000000001234"},
    {"NaN", FMT("%f", {std::numeric_limits<double>::quiet_NaN()}), "NAN"},
    {"minus infinity", FMT("%e", {-std::numeric_limits<double>::infinity()}), "-INF"},
};

TEST(Format, RussianTable)
{
    const FormatSettings fs = Russian();
    for (const FormatCase& c : kRussianCases) {
        // Puts the row's name into a failure message; without it, a mismatch would point at the
        // shared assertion below and not say which row broke.
        SCOPED_TRACE(c.name);
        // The left side is a std::string, so the comparison with the const char* is by content.
        // EXPECT records a mismatch and lets the remaining rows run.
        EXPECT_EQ(c.run(fs), c.expected);
    }
}

// The first three rows repeat numbers from the Russian table, so a difference in the output comes
// from the settings alone: the same 1234567.891 is grouped with commas here and with no-break
// spaces there.
constexpr FormatCase kEnglishCases[] = {
    {"%n", FMT("%n", {1234567.891}), "1,234,567.89"},
    {"%m", FMT("%m", {1234.5}), "$1,234.50"},
    {"%m negative in parentheses", FMT("%m", {-1234.5}), "($1,234.50)"},
    {"%f", FMT("%.3f", {2.0}), "2.000"},
};

TEST(Format, EnglishTable)
{
    const FormatSettings fs = English();
    for (const FormatCase& c : kEnglishCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(fs), c.expected);
    }
}

TEST(Format, DefaultSettingsAreRussian)
{
    // No settings are passed, so the comma shows which defaults apply. 1.25 is exact in binary, a
    // true tie, and rounds away from zero to 1,3.
    EXPECT_EQ(rtl::Format("%.1f", {1.25}), "1,3");
}

TEST(Format, NegativeCurrencyFormats)
{
    // Delphi's NegCurrFormat 0..15 for the amount 1 and the sign "$".
    const char* expected[16] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)",   "-1$",    "1-$",    "1$-",
                                "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    // This copy is changed in both loops. Precision 0 in the directive removes the decimals, which
    // leaves just the placement of the sign, the minus and the spaces to compare.
    FormatSettings fs = English();
    // The array index is the format number itself, so the order of the strings above matters:
    // entry 5 is "-1$" because negCurrFormat 5 puts the minus first and the sign last.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        fs.negCurrFormat = i;
        EXPECT_EQ(rtl::Format("%.0m", {-1.0}, fs), expected[i]);
    }
    // Positive amounts follow currencyFormat. The loop above leaves negCurrFormat at 15, which
    // must have no effect on these results.
    const char* positive[4] = {"$1", "1$", "$ 1", "1 $"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        fs.currencyFormat = i;
        EXPECT_EQ(rtl::Format("%.0m", {1.0}, fs), positive[i]);
    }
}

// The calls take no settings and run with the defaults. The message is compared in full, including
// the format string quoted inside it.
struct BadFormatCase {
    const char* name;
    std::string (*run)();
    const char* message;
};

// Two kinds of error are kept apart. A malformed directive or an argument of the wrong type is
// "invalid or incompatible"; a directive that finds no argument left gives "No argument". Types
// are not converted: %f with the integer 1 fails instead of printing 1,00. Indexes count from
// zero, so "%2:d" asks for a third argument. The message quotes the whole format string, as "%d
// %d" shows, and not just the directive that failed.
constexpr BadFormatCase kBadFormats[] = {
    {"%d with a float", [] { return rtl::Format("%d", {1.5}); }, "Format '%d' invalid or incompatible with argument"},
    {"%f with an integer", [] { return rtl::Format("%f", {1}); }, "Format '%f' invalid or incompatible with argument"},
    {"%s with an integer", [] { return rtl::Format("%s", {1}); }, "Format '%s' invalid or incompatible with argument"},
    {"%x with a string", [] { return rtl::Format("%x", {"a"}); }, "Format '%x' invalid or incompatible with argument"},
    {"%p with an integer", [] { return rtl::Format("%p", {1}); }, "Format '%p' invalid or incompatible with argument"},
    {"unknown type", [] { return rtl::Format("%k", {1}); }, "Format '%k' invalid or incompatible with argument"},
    {"lone percent", [] { return rtl::Format("50%", {}); }, "Format '50%' invalid or incompatible with argument"},
    {"no type after width", [] { return rtl::Format("%5", {1}); }, "Format '%5' invalid or incompatible with argument"},
    {"* with a string",
     [] {
         return rtl::Format("%*d", {"x", 1});
     },
     "Format '%*d' invalid or incompatible with argument"},
    {"missing argument", [] { return rtl::Format("%d %d", {1}); }, "No argument for format '%d %d'"},
    {"index past the end", [] { return rtl::Format("%2:d", {1}); }, "No argument for format '%2:d'"},
};

TEST(Format, MalformedOrMismatched)
{
    for (const BadFormatCase& c : kBadFormats) {
        SCOPED_TRACE(c.name);
        // A try block is used instead of EXPECT_THROW because the text of the error has to be read
        // as well as its type.
        try {
            std::string s = c.run();
            // Reached when the call returns normally. The failure is recorded with the unexpected
            // text and the loop continues with the next row.
            ADD_FAILURE() << "no error, got " << s;
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Plain data is enough here, since every row goes through the same FormatFloat call with the same
// settings.
struct FloatPatternCase {
    const char* name;
    const char* pattern;
    double value;
    const char* expected;
};

// Sections stand in the order positive;negative;zero, and the choice is made on the rounded value:
// -0.001 under 0.00 rounds to zero, so it takes the zero section, or the first one without a minus
// if there is none. A negative section supplies its own decoration, hence (5,00) with no minus,
// while an empty one falls back to the first section and keeps the minus. A # between zeros prints
// like a zero. In scientific patterns the integer zeros set the digits before the separator: 1234
// under 00.0E+0 becomes 12,3E+2.
constexpr FloatPatternCase kPatterns[] = {
    {"fixed decimals", "0.00", 1234.5, "1234,50"},
    {"thousands", "#,##0.00", 1234567.891, "1" NBSP "234" NBSP "567,89"},
    {"thousands below one", "#,##0.00", 0.5, "0,50"},
    {"thousands negative", "#,##0", -1234567.0, "-1" NBSP "234" NBSP "567"},
    {"optional integer digit leaves nothing", "#.##", 0.5, ",5"},
    {"optional decimals used", "0.##", 1.5, "1,5"},
    {"optional decimals unused drop the separator", "0.##", 1.0, "1"},
    {"double below the half rounds down", "0.##", 2.675, "2,67"},
    {"half away from zero", "0", 2.5, "3"},
    {"negative half away from zero", "0", -2.5, "-3"},
    {"all optional zero is empty", "#", 0.0, ""},
    {"leading zeros", "000", 7.0, "007"},
    {"integer wider than the pattern", "0", 1234.0, "1234"},
    {"hash between zeros prints", "0.0#0", 1.5, "1,500"},
    {"negative section", "0.00;(0.00)", -5.0, "(5,00)"},
    {"negative section not used for positives", "0.00;(0.00)", 5.0, "5,00"},
    {"zero section", "0.00;(0.00);'zero'", 0.0, "zero"},
    {"value rounding to zero takes the zero section", "0.00;(0.00);'zero'", -0.001, "zero"},
    {"value rounding to zero without a zero section", "0.00;(0.00)", -0.001, "0,00"},
    {"no minus for a value rounding to zero", "0.00", -0.001, "0,00"},
    {"empty negative section uses the first with a minus", "0.0;;'z'", -1.25, "-1,3"},
    {"scientific E+", "0.00E+00", 1234.5, "1,23E+03"},
    {"scientific E- positive exponent has no sign", "0.00E-00", 1234.5, "1,23E03"},
    {"scientific E- negative exponent", "0.00E-00", 0.0012345, "1,23E-03"},
    {"scientific optional decimals", "0.###E+0", 0.00012, "1,2E-4"},
    {"scientific two integer digits", "00.0E+0", 1234.0, "12,3E+2"},
    {"scientific zero", "0.0E+00", 0.0, "0,0E+00"},
    {"quoted text", "'Итого: '0.00' р.'", 5.0, "Итого: 5,00 р."},
    {"double-quoted text", "\"x\"0", 3.0, "x3"},
    {"semicolon inside quotes", "'a;b'0", 3.0, "a;b3"},
    {"literal characters", "0.00%", 12.5, "12,50%"},
    {"empty pattern is general", "", 1.5, "1,5"},
    {"beyond 18 digits is general", "0", 1e20, "1E20"},
    {"NaN", "0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {"infinity", "0.00", std::numeric_limits<double>::infinity(), "INF"},
};

TEST(FormatFloat, PatternTable)
{
    const FormatSettings fs = Russian();
    for (const FloatPatternCase& c : kPatterns) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtl::FormatFloat(c.pattern, c.value, fs), c.expected);
    }
}

TEST(FormatFloat, EnglishSeparatorsAndCurrency)
{
    const FormatSettings fs = English();
    EXPECT_EQ(rtl::FormatFloat("#,##0.00", 1234.5, fs), "1,234.50");
    EXPECT_EQ(rtl::FormatCurr("0.00", Money(123450), fs), "12.35");  // exact half goes up
    // The largest raw value, 9223372036854775807, has 19 digits. A double holds about 17, so the
    // result is right only if the formatting works from the integer.
    EXPECT_EQ(rtl::FormatCurr("#,##0.####", Money(INT64_MAX), fs), "922,337,203,685,477.5807");
    // INT64_MIN has no positive counterpart in 64 bits, so this also covers taking the absolute
    // value. The exact amount ends in .5808 and is rounded to .58.
    EXPECT_EQ(rtl::FormatCurr("0.00", Money(INT64_MIN), fs), "-922337203685477.58");
}

// The same shape as FormatCase, kept as captureless calls because the rows use different functions
// with different parameters.
struct ToStrCase {
    const char* name;
    std::string (*run)(const FormatSettings&);
    const char* expected;
};

// FloatToStr keeps 15 significant digits, so 0.1 + 0.2, stored as 0.30000000000000004, prints 0,3.
// Fifteen integer digits still print in fixed form, sixteen switch to an exponent, and so does a
// value below 0.00001. CurrToStr has no such limit and prints all 19 digits of the extremes. In
// FloatToStrF the first number is the precision in significant digits: 123456 has six integer
// digits, more than the 4 allowed, so Fixed gives way to 1,235E5. For Exponent the second number
// is the count of exponent digits.
constexpr ToStrCase kToStr[] = {
    {"FloatToStr fraction", [](auto& fs) { return rtl::FloatToStr(1.5, fs); }, "1,5"},
    {"FloatToStr noise", [](auto& fs) { return rtl::FloatToStr(0.1 + 0.2, fs); }, "0,3"},
    {"FloatToStr 15 digits", [](auto& fs) { return rtl::FloatToStr(1234567890.123456789, fs); }, "1234567890,12346"},
    {"FloatToStr 15 integer digits stay fixed", [](auto& fs) { return rtl::FloatToStr(123456789012345.0, fs); },
     "123456789012345"},
    {"FloatToStr 16 integer digits go to exponent", [](auto& fs) { return rtl::FloatToStr(1234567890123456.123, fs); },
     "1,23456789012346E15"},
    {"FloatToStr large", [](auto& fs) { return rtl::FloatToStr(1e100, fs); }, "1E100"},
    {"FloatToStr 0.00001 fixed", [](auto& fs) { return rtl::FloatToStr(0.00001, fs); }, "0,00001"},
    {"FloatToStr below 0.00001", [](auto& fs) { return rtl::FloatToStr(0.000001, fs); }, "1E-6"},
    {"FloatToStr negative", [](auto& fs) { return rtl::FloatToStr(-0.5, fs); }, "-0,5"},
    {"FloatToStr zero", [](auto& fs) { return rtl::FloatToStr(0.0, fs); }, "0"},
    {"FloatToStr negative zero", [](auto& fs) { return rtl::FloatToStr(-0.0, fs); }, "0"},
    {"FloatToStr NaN", [](auto& fs) { return rtl::FloatToStr(std::nan(""), fs); }, "NAN"},
    {"CurrToStr", [](auto& fs) { return rtl::CurrToStr(Money(125000), fs); }, "12,5"},
    {"CurrToStr whole", [](auto& fs) { return rtl::CurrToStr(Money(120000), fs); }, "12"},
    {"CurrToStr maximum", [](auto& fs) { return rtl::CurrToStr(Money(INT64_MAX), fs); }, "922337203685477,5807"},
    {"CurrToStr minimum", [](auto& fs) { return rtl::CurrToStr(Money(INT64_MIN), fs); }, "-922337203685477,5808"},
    {"CurrToStrF fixed", [](auto& fs) { return rtl::CurrToStrF(Money(12345000), FloatFormat::Fixed, 2, fs); },
     "1234,50"},
    {"CurrToStrF currency", [](auto& fs) { return rtl::CurrToStrF(Money(12345000), FloatFormat::Currency, 2, fs); },
     "1" NBSP "234,50 р."},
    {"FloatToStrF number", [](auto& fs) { return rtl::FloatToStrF(-1234.5, FloatFormat::Number, 15, 1, fs); },
     "-1" NBSP "234,5"},
    {"FloatToStrF exponent", [](auto& fs) { return rtl::FloatToStrF(1234.5, FloatFormat::Exponent, 4, 2, fs); },
     "1,235E+03"},
    {"FloatToStrF fixed beyond precision is general",
     [](auto& fs) { return rtl::FloatToStrF(123456.0, FloatFormat::Fixed, 4, 2, fs); }, "1,235E5"},
    {"IntToStr", [](auto&) { return rtl::IntToStr(-5); }, "-5"},
    {"IntToStr minimum", [](auto&) { return rtl::IntToStr(INT64_MIN); }, "-9223372036854775808"},
    {"IntToHex pads", [](auto&) { return rtl::IntToHex(255, 4); }, "00FF"},
    {"IntToHex never cuts", [](auto&) { return rtl::IntToHex(0x1234ABCD, 2); }, "1234ABCD"},
};

TEST(FormatToStr, Table)
{
    const FormatSettings fs = Russian();
    for (const ToStrCase& c : kToStr) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(fs), c.expected);
    }
}

// The two widths have separate verdicts because one text can fit 64 bits and not 32. A value is
// not looked at when its flag is false.
struct IntParseCase {
    const char* text;
    bool ok32;
    std::int32_t value32;
    bool ok64;
    std::int64_t value64;
};

// Decimal text must fit the signed range, but hexadecimal text is read as a bit pattern: $FFFFFFFF
// is -1 in 32 bits and 4294967295 in 64, while $100000000 needs a 33rd bit and fails in 32. Spaces
// are accepted around the number and not inside it. A sign or a prefix with no digit after it is
// an error.
constexpr IntParseCase kIntParse[] = {
    {"42", true, 42, true, 42},
    {"  42  ", true, 42, true, 42},
    {"+7", true, 7, true, 7},
    {"-2147483648", true, INT32_MIN, true, INT32_MIN},
    {"2147483648", false, 0, true, 2147483648},
    {"$FF", true, 255, true, 255},
    {"0x1f", true, 31, true, 31},
    {"$FFFFFFFF", true, -1, true, 4294967295},
    {"$100000000", false, 0, true, 4294967296},
    {"9223372036854775807", false, 0, true, INT64_MAX},
    {"9223372036854775808", false, 0, false, 0},
    {"-9223372036854775808", false, 0, true, INT64_MIN},
    {"99999999999999999999999", false, 0, false, 0},
    {"", false, 0, false, 0},
    {"   ", false, 0, false, 0},
    {"-", false, 0, false, 0},
    {"$", false, 0, false, 0},
    {"12a", false, 0, false, 0},
    {"1 2", false, 0, false, 0},
    {"1,5", false, 0, false, 0},
    {"$G1", false, 0, false, 0},
};

TEST(ParseNumbers, IntegersTable)
{
    for (const IntParseCase& c : kIntParse) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // A marker that no row expects as a result. After a failed parse it must still be there,
        // which proves that the output argument is left untouched.
        std::int32_t v32 = 12345;
        EXPECT_EQ(rtl::TryStrToInt(c.text, v32), c.ok32);
        EXPECT_EQ(v32, c.ok32 ? c.value32 : 12345);
        std::int64_t v64 = 12345;
        EXPECT_EQ(rtl::TryStrToInt64(c.text, v64), c.ok64);
        EXPECT_EQ(v64, c.ok64 ? c.value64 : 12345);
    }
}

TEST(ParseNumbers, IntegerErrorText)
{
    try {
        rtl::StrToInt("abc");
        // Records a failure and returns from the test, so the checks below the try block are
        // skipped when StrToInt accepts the text.
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
    // Exponent notation is refused even though 1e3 stands for a whole number.
    EXPECT_THROW(rtl::StrToInt64("1e3"), rtl::EConvertError);
    EXPECT_EQ(rtl::StrToInt(" -17"), -17);
}

struct FloatParseCase {
    const char* text;
    bool ok;
    double value;
};

// The decimal separator must be the one in the settings, so 1.5 fails. Group separators are
// refused, even the no-break space that the formatter itself writes, so grouped output does not
// parse back. One side of the separator may be empty, but not both. The two ends of the range
// differ: 1e-400 underflows to zero and succeeds, 1e400 overflows and fails.
constexpr FloatParseCase kRussianFloats[] = {
    {"1,5", true, 1.5},
    {" -1,5E3 ", true, -1500},
    {"1,5e-2", true, 0.015},
    {"+2", true, 2},
    {"1,", true, 1},
    {",5", true, 0.5},
    {"0", true, 0},
    {"1e-400", true, 0},
    {"1.5", false, 0},
    {"1 000,5", false, 0},
    {"1"
     "\u00A0"
     "000,5",
     false, 0},
    {",", false, 0},
    {"", false, 0},
    {"-", false, 0},
    {"1e", false, 0},
    {"1e+", false, 0},
    {"1e400", false, 0},
    {"1,5,6", false, 0},
    {"abc", false, 0},
    {"INF", false, 0},
    {"0x10", false, 0},
};

TEST(ParseNumbers, FloatsRussian)
{
    const FormatSettings fs = Russian();
    for (const FloatParseCase& c : kRussianFloats) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        double v = 77;
        EXPECT_EQ(rtl::TryStrToFloat(c.text, v, fs), c.ok);
        // The comparison is exact, without a tolerance, so the parser has to return the same
        // double as the compiler's literal. On failure the marker 77 must survive.
        EXPECT_EQ(v, c.ok ? c.value : 77);
    }
}

TEST(ParseNumbers, FloatsEnglishAndDefault)
{
    double v = 0;
    EXPECT_TRUE(rtl::TryStrToFloat("1.5", v, English()));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(rtl::TryStrToFloat("1,5", v, English()));
    // Without a settings argument the comma is the separator, and for that reason 1.5 is rejected
    // just below.
    EXPECT_EQ(rtl::StrToFloat("2,25"), 2.25);
    try {
        rtl::StrToFloat("1.5");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1.5' is not a valid floating point value");
    }
    // Shortest text and back must give the same double.
    EXPECT_EQ(rtl::StrToFloat("0,1"), 0.1);
    // This is the largest finite double. If the last digit were rounded upwards, the result would
    // overflow.
    EXPECT_EQ(rtl::StrToFloat("1,7976931348623157e308"), 1.7976931348623157e308);
}

// The expected value is a raw count of ten-thousandths, so 1e3 is stored as 10000000.
struct CurrParseCase {
    const char* text;
    bool ok;
    std::int64_t raw;
};

// Parsing rounds ties to even, unlike formatting, which rounds them away from zero. 12,34565 is
// 123456.5 raw units and goes down to the even 123456; 12,34575 is 123457.5 and goes up to 123458.
// Anything past the tie goes up, so 0,000051 becomes 1. The range check is exact to the last unit:
// ...5807 is the maximum, ...5808 fits only with a minus.
constexpr CurrParseCase kCurrencies[] = {
    {"12,3456", true, 123456},
    {"12,34565", true, 123456},   // half to even
    {"12,34575", true, 123458},   // half to even
    {"12,345651", true, 123457},  // above the half
    {"0,00005", true, 0},
    {"0,000051", true, 1},
    {"-12,5", true, -125000},
    {"1e3", true, 10000000},
    {"922337203685477,5807", true, INT64_MAX},
    {"922337203685477,5808", false, 0},
    {"-922337203685477,5808", true, INT64_MIN},
    {"1e20", false, 0},
    {"12.5", false, 0},
    {"abc", false, 0},
};

TEST(ParseNumbers, CurrencyExact)
{
    const FormatSettings fs = Russian();
    for (const CurrParseCase& c : kCurrencies) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        Currency v = Money(99);
        EXPECT_EQ(rtl::TryStrToCurr(c.text, v, fs), c.ok);
        // Raw integers are compared, so a difference of one ten-thousandth is enough to fail. The
        // marker 99 must remain after an error.
        EXPECT_EQ(v.Raw(), c.ok ? c.raw : 99);
    }
    try {
        rtl::StrToCurr("x");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        // Currency errors share the wording of floating point errors, so the message does not
        // mention currency.
        EXPECT_EQ(e.Message(), "'x' is not a valid floating point value");
    }
}

}  // namespace

#undef NBSP

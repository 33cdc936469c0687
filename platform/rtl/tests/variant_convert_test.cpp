// Delphi's variant conversion and comparison rules: every source kind into
// every target kind, the failures with their exact texts, and the order of
// the comparison rules. Texts are read and written with the Russian settings
// (decimal ",", dates dd.MM.yyyy), which the fixture puts in place.
#include "platform/rtl/variant_convert.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/tests/plain_variant.h"
#include "platform/rtl/tests/variant_describe.h"

namespace {

using namespace rtl;
using rtl::testing::Describe;
using rtl::testing::PlainVariant;

// The conversions read their separators and date format from process-wide settings, so each test
// runs between a SetUp that installs the Russian ones and a TearDown that puts the old ones back.
// A test may therefore change the settings freely in its body.
class VariantConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the assignment below, because DefaultFormatSettings()
        // gives access to the live settings and the old values are gone once they are overwritten.
        saved_ = DefaultFormatSettings();
        DefaultFormatSettings() = RussianFormatSettings();
    }
    // GoogleTest calls this even after a fatal assertion in the test body, so changed settings do
    // not reach later tests.
    void TearDown() override { DefaultFormatSettings() = saved_; }

private:
    FormatSettings saved_;
};

// Tells which exception a conversion must end with: Cast stands for EVariantTypeCast and Overflow
// for EVariantOverflow. The tables use Overflow where the source does give a number but the target
// cannot hold it, and Cast where the source has no meaning in the target kind.
enum class Fails { No, Cast, Overflow };

// Scalar sources are constant rows; arrays are built (BuiltConvertCase).
struct ConvertCase {
    const char* name;
    // A constant description of the value, which lets the tables be constexpr; RunConvertCases
    // calls Make() to get the real Variant for each row.
    PlainVariant source;
    TVarType target;
    const char* expected;  // Describe() of the result, or the error's text
    // Defaults to success, so a row that leaves it out expects a converted value, and a row that
    // sets it expects the message text in the field above.
    Fails fails = Fails::No;
};

// Same columns as ConvertCase, but with a ready Variant as the source, because VarArrayCreate and
// VarArrayOf work at run time and cannot appear in a constexpr row.
struct BuiltConvertCase {
    const char* name;
    Variant source;
    TVarType target;
    const char* expected;
    Fails fails = Fails::No;
};

// Runs one conversion and accepts either a described result or an exception with its exact text.
// The kind of outcome and the text are checked separately, so a wrong exception type and a wrong
// message are both reported. An exception of another type is not caught here and fails the whole
// test.
void CheckConvert(const Variant& source, TVarType target, const char* expected, Fails fails)
{
    try {
        Variant result = VarAsType(source, target);
        // Reached only when nothing was thrown. If the row expected a failure, the message shows
        // what the value was converted to.
        EXPECT_EQ(fails, Fails::No) << "converted to " << Describe(result);
        EXPECT_EQ(Describe(result), expected);
    } catch (const EVariantTypeCast& e) {
        // Also catches the case where a row expected success or an overflow: the comparison with
        // Cast then fails and prints the message of the exception.
        EXPECT_EQ(fails, Fails::Cast) << e.what();
        EXPECT_STREQ(e.what(), expected);
    } catch (const EVariantOverflow& e) {
        EXPECT_EQ(fails, Fails::Overflow) << e.what();
        EXPECT_STREQ(e.what(), expected);
    }
}

// Taking a span lets constexpr arrays of any length be passed without copying them or naming their
// size.
void RunConvertCases(std::span<const ConvertCase> rows)
{
    for (const auto& row : rows) {
        // Names the row in every failure reported by CheckConvert, whose own lines are the same
        // for all rows.
        SCOPED_TRACE(row.name);
        CheckConvert(row.source.Make(), row.target, row.expected, row.fails);
    }
}

// The rows come as a braced list at the call, and the temporary vector lives until the call
// returns, so holding it by reference is enough.
void RunBuiltConvertCases(const std::vector<BuiltConvertCase>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CheckConvert(row.source, row.target, row.expected, row.fails);
    }
}

// The argument counts ten-thousandths, the unit Currency stores: Cur(25000) is 2.5 and Cur(1) is
// 0.0001. The expected "Currency:" texts show the same raw count.
constexpr PlainVariant Cur(std::int64_t raw) { return Currency::FromRaw(raw); }
// The argument is a number of days whose fraction is the time of day: the tests read 45000 as
// 15.03.2023 and 45000.5 as noon on that day.
constexpr PlainVariant Date(double days) { return TDateTime(days); }

TEST_F(VariantConvert, TypeNamesAreDelphis)
{
    // Kinds without a name are shown in hex, and the number of digits is not uniform: 15 gives
    // "$0F", but 21 gives "$0015" and 0x102 gives "$0102". The varArray flag is taken off first
    // and shown as the prefix "Array ".
    struct Row {
        TVarType type;
        const char* name;
    } rows[] = {
        {varEmpty, "Empty"},        {varNull, "Null"},         {varSmallint, "Smallint"},
        {varInteger, "Integer"},    {varSingle, "Single"},     {varDouble, "Double"},
        {varCurrency, "Currency"},  {varDate, "Date"},         {varOleStr, "OleStr"},
        {varDispatch, "Dispatch"},  {varError, "Error"},       {varBoolean, "Boolean"},
        {varVariant, "Variant"},    {varUnknown, "Unknown"},   {varDecimal, "Decimal"},
        {15, "$0F"},                {varShortInt, "ShortInt"}, {varByte, "Byte"},
        {varWord, "Word"},          {varLongWord, "LongWord"}, {varInt64, "Int64"},
        {varString, "String"},      {21, "$0015"},             {0x102, "$0102"},
        {varArray | varInteger, "Array Integer"},
        {varArray | varVariant, "Array Variant"},
        {varArray | varString, "Array String"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VarTypeAsText(row.type), row.name);
    }
}

// Three rules meet here: fractions round to the nearest whole number with halves going to the even
// one, a number outside the target's range is an overflow, and a source that is no number is a
// failed cast. NaN and infinity count as overflow, although they have no whole value at all.
TEST_F(VariantConvert, ToIntegerKinds)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 1.5001 as currency is
    // past the half and gives 2. Text is read with the decimal comma, so "2,5" becomes 2 but "1.5"
    // is refused. True is -1 and fills each bit of an unsigned target, 255 for Byte and 65535 for
    // Word, whereas the integer -1 overflows the same targets.
    static constexpr ConvertCase rows[] = {
        {"empty is 0", PlainVariant(), varInteger, "Integer:0"},
        {"null is refused", PlainVariant::Null(), varInteger,
         "Could not convert variant of type (Null) into type (Integer)", Fails::Cast},
        {"smallint", PlainVariant(std::int16_t{-5}), varInteger, "Integer:-5"},
        {"int64 that fits", PlainVariant(std::int64_t{-2147483648LL}), varInteger, "Integer:-2147483648"},
        {"double 2.5 to even", PlainVariant(2.5), varInteger, "Integer:2"},
        {"double 3.5 to even", PlainVariant(3.5), varInteger, "Integer:4"},
        {"double -2.5 to even", PlainVariant(-2.5), varInteger, "Integer:-2"},
        {"double 2.4999", PlainVariant(2.4999), varInteger, "Integer:2"},
        {"double -0.6", PlainVariant(-0.6), varInteger, "Integer:-1"},
        {"single 1.5", PlainVariant(1.5f), varInteger, "Integer:2"},
        {"currency 2.5 to even", Cur(25000), varInteger, "Integer:2"},
        {"currency 3.5 to even", Cur(35000), varInteger, "Integer:4"},
        {"currency -1.5 to even", Cur(-15000), varInteger, "Integer:-2"},
        {"currency 1.5001", Cur(15001), varInteger, "Integer:2"},
        {"currency -2.4999", Cur(-24999), varInteger, "Integer:-2"},
        {"date 1.5", Date(1.5), varInteger, "Integer:2"},
        {"true is -1", PlainVariant(true), varInteger, "Integer:-1"},
        {"false is 0", PlainVariant(false), varInteger, "Integer:0"},
        {"text", PlainVariant("42"), varInteger, "Integer:42"},
        {"text with blanks", PlainVariant(" 42 "), varInteger, "Integer:42"},
        {"negative text", PlainVariant("-17"), varInteger, "Integer:-17"},
        {"text with decimal comma rounds", PlainVariant("2,5"), varInteger, "Integer:2"},
        {"wide text", PlainVariant::WideStr("7"), varInteger, "Integer:7"},
        {"decimal point is not the separator", PlainVariant("1.5"), varInteger,
         "Could not convert variant of type (String) into type (Integer)", Fails::Cast},
        {"empty text", PlainVariant(""), varInteger, "Could not convert variant of type (String) into type (Integer)",
         Fails::Cast},
        {"letters", PlainVariant("abc"), varInteger, "Could not convert variant of type (String) into type (Integer)",
         Fails::Cast},
        {"Cyrillic word", PlainVariant::WideStr("пять"), varInteger,
         "Could not convert variant of type (OleStr) into type (Integer)", Fails::Cast},
        {"True is no number", PlainVariant("True"), varInteger,
         "Could not convert variant of type (String) into type (Integer)", Fails::Cast},
        {"int64 above the range", PlainVariant(std::int64_t{2147483648LL}), varInteger,
         "Overflow while converting variant of type (Int64) into type (Integer)", Fails::Overflow},
        {"longword above the range", PlainVariant(std::uint32_t{4294967295u}), varInteger,
         "Overflow while converting variant of type (LongWord) into type (Integer)", Fails::Overflow},
        {"double above the range", PlainVariant(3e9), varInteger,
         "Overflow while converting variant of type (Double) into type (Integer)", Fails::Overflow},
        {"double NaN", PlainVariant(std::numeric_limits<double>::quiet_NaN()), varInteger,
         "Overflow while converting variant of type (Double) into type (Integer)", Fails::Overflow},
        {"double infinity", PlainVariant(std::numeric_limits<double>::infinity()), varInteger,
         "Overflow while converting variant of type (Double) into type (Integer)", Fails::Overflow},
        {"text above the range", PlainVariant("99999999999"), varInteger,
         "Overflow while converting variant of type (String) into type (Integer)", Fails::Overflow},
        {"currency above the range", Cur(30000000000000LL), varInteger,
         "Overflow while converting variant of type (Currency) into type (Integer)", Fails::Overflow},
        {"error code", PlainVariant::Error(5), varInteger,
         "Could not convert variant of type (Error) into type (Integer)", Fails::Cast},
        {"nil interface", PlainVariant::NilUnknown(), varInteger,
         "Could not convert variant of type (Unknown) into type (Integer)", Fails::Cast},
        {"nil dispatch", PlainVariant::NilDispatch(), varInteger,
         "Could not convert variant of type (Dispatch) into type (Integer)", Fails::Cast},

        {"byte top", PlainVariant(255), varByte, "Byte:255"},
        {"byte above", PlainVariant(256), varByte,
         "Overflow while converting variant of type (Integer) into type (Byte)", Fails::Overflow},
        {"byte below", PlainVariant(-1), varByte,
         "Overflow while converting variant of type (Integer) into type (Byte)", Fails::Overflow},
        {"true into byte sets all bits", PlainVariant(true), varByte, "Byte:255"},
        {"smallint bottom", PlainVariant(-32768), varSmallint, "Smallint:-32768"},
        {"smallint above", PlainVariant(32768), varSmallint,
         "Overflow while converting variant of type (Integer) into type (Smallint)", Fails::Overflow},
        {"word from smallint -1", PlainVariant(std::int16_t{-1}), varWord,
         "Overflow while converting variant of type (Smallint) into type (Word)", Fails::Overflow},
        {"true into word", PlainVariant(true), varWord, "Word:65535"},
        {"shortint bottom", PlainVariant(-128), varShortInt, "ShortInt:-128"},
        {"shortint above", PlainVariant(128), varShortInt,
         "Overflow while converting variant of type (Integer) into type (ShortInt)", Fails::Overflow},
        {"longword top from int64", PlainVariant(4294967295LL), varLongWord, "LongWord:4294967295"},
        {"longword from -1", PlainVariant(-1), varLongWord,
         "Overflow while converting variant of type (Integer) into type (LongWord)", Fails::Overflow},
        {"true into longword", PlainVariant(true), varLongWord, "LongWord:4294967295"},
        {"int64 top from text", PlainVariant("9223372036854775807"), varInt64, "Int64:9223372036854775807"},
        {"int64 bottom from text", PlainVariant("-9223372036854775808"), varInt64, "Int64:-9223372036854775808"},
        {"int64 from large double", PlainVariant(1e18), varInt64, "Int64:1000000000000000000"},
        {"int64 from 2^63", PlainVariant(9223372036854775808.0), varInt64,
         "Overflow while converting variant of type (Double) into type (Int64)", Fails::Overflow},
        {"int64 from currency", Cur(-123456789012345678LL), varInt64, "Int64:-12345678901235"},
        {"true into int64", PlainVariant(true), varInt64, "Int64:-1"},
        {"null into int64", PlainVariant::Null(), varInt64,
         "Could not convert variant of type (Null) into type (Int64)", Fails::Cast},
    };
    RunConvertCases(rows);
    // An array is refused as a whole, and the message names its element kind. Even an array that
    // holds integers is not turned into an Integer.
    RunBuiltConvertCases({
        {"array", VarArrayCreate(0, 1, varInteger), varInteger,
         "Could not convert variant of type (Array Integer) into type (Integer)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToFloatKinds)
{
    // A double has 53 significant bits, so 9007199254740993 (2^53 + 1) lies between two doubles
    // and becomes 9007199254740992. A Single is shown widened to double, which makes its rounding
    // of 0.1 visible as 0.10000000149011612. The finite value 1e40 overflows Single, but an
    // infinity that is already there passes through.
    static constexpr ConvertCase rows[] = {
        {"empty", PlainVariant(), varDouble, "Double:0"},
        {"null", PlainVariant::Null(), varDouble, "Could not convert variant of type (Null) into type (Double)",
         Fails::Cast},
        {"integer", PlainVariant(-3), varDouble, "Double:-3"},
        {"int64 beyond 2^53 rounds", PlainVariant(9007199254740993LL), varDouble, "Double:9007199254740992"},
        {"true", PlainVariant(true), varDouble, "Double:-1"},
        {"single widens exactly", PlainVariant(0.1f), varDouble, "Double:0.10000000149011612"},
        {"currency", Cur(12345), varDouble, "Double:1.2345"},
        {"date", Date(45000.25), varDouble, "Double:45000.25"},
        {"text with comma", PlainVariant("1,25"), varDouble, "Double:1.25"},
        {"text with exponent", PlainVariant("-2,5E3"), varDouble, "Double:-2500"},
        {"Cyrillic letters", PlainVariant("один"), varDouble,
         "Could not convert variant of type (String) into type (Double)", Fails::Cast},
        {"empty text", PlainVariant::WideStr(""), varDouble,
         "Could not convert variant of type (OleStr) into type (Double)", Fails::Cast},
        {"single from double", PlainVariant(0.5), varSingle, "Single:0.5"},
        {"single rounds the double", PlainVariant(0.1), varSingle, "Single:0.10000000149011612"},
        {"single from text", PlainVariant("2,75"), varSingle, "Single:2.75"},
        {"single overflow", PlainVariant(1e40), varSingle,
         "Overflow while converting variant of type (Double) into type (Single)", Fails::Overflow},
        {"single keeps infinity", PlainVariant(-std::numeric_limits<double>::infinity()), varSingle, "Single:-inf"},
    };
    RunConvertCases(rows);
    // VarArrayOf builds an array of variants, so the message says "Array Variant" although the one
    // element is an integer; a single element is not taken out and converted.
    RunBuiltConvertCases({
        {"array", VarArrayOf({1}), varDouble, "Could not convert variant of type (Array Variant) into type (Double)",
         Fails::Cast},
    });
}

TEST_F(VariantConvert, ToCurrency)
{
    // The results are raw ten-thousandths, so 5 becomes 50000 and 1.23456 rounds to 12346. The
    // limit follows from 64 bits: 922337203685477 times 10000 still fits, while 922337203685478
    // times 10000 is 9223372036854780000 and exceeds 9223372036854775807.
    static constexpr ConvertCase rows[] = {
        {"empty", PlainVariant(), varCurrency, "Currency:0"},
        {"null", PlainVariant::Null(), varCurrency, "Could not convert variant of type (Null) into type (Currency)",
         Fails::Cast},
        {"integer", PlainVariant(5), varCurrency, "Currency:50000"},
        {"int64 at the limit", PlainVariant(922337203685477LL), varCurrency, "Currency:9223372036854770000"},
        {"int64 beyond the limit", PlainVariant(922337203685478LL), varCurrency,
         "Overflow while converting variant of type (Int64) into type (Currency)", Fails::Overflow},
        {"true", PlainVariant(true), varCurrency, "Currency:-10000"},
        {"double rounds to 1/10000", PlainVariant(1.23456), varCurrency, "Currency:12346"},
        {"double negative", PlainVariant(-0.25), varCurrency, "Currency:-2500"},
        {"double beyond the range", PlainVariant(1e300), varCurrency,
         "Overflow while converting variant of type (Double) into type (Currency)", Fails::Overflow},
        {"double NaN", PlainVariant(std::numeric_limits<double>::quiet_NaN()), varCurrency,
         "Overflow while converting variant of type (Double) into type (Currency)", Fails::Overflow},
        {"date", Date(2.5), varCurrency, "Currency:25000"},
        {"text", PlainVariant("12,34"), varCurrency, "Currency:123400"},
        {"negative text", PlainVariant("-0,0001"), varCurrency, "Currency:-1"},
        {"text that is no amount", PlainVariant("12 руб"), varCurrency,
         "Could not convert variant of type (String) into type (Currency)", Fails::Cast},
    };
    RunConvertCases(rows);
}

TEST_F(VariantConvert, ToDate)
{
    // Numbers are taken directly as day counts, so the integer 2 is 1900-01-01 and currency 1.5 is
    // day 1.5. Text is read only in the date format of the settings, which is why "45000" fails
    // although the number 45000.75 is accepted. 18:00 is three quarters of a day and gives the
    // fraction .75.
    static constexpr ConvertCase rows[] = {
        {"empty", PlainVariant(), varDate, "Date:0"},
        {"null", PlainVariant::Null(), varDate, "Could not convert variant of type (Null) into type (Date)",
         Fails::Cast},
        {"integer 2 is 1900-01-01", PlainVariant(2), varDate, "Date:2"},
        {"double", PlainVariant(45000.75), varDate, "Date:45000.75"},
        {"currency", Cur(15000), varDate, "Date:1.5"},
        {"true", PlainVariant(true), varDate, "Date:-1"},
        {"date text", PlainVariant("15.03.2023"), varDate, "Date:45000"},
        {"date and time text", PlainVariant::WideStr("15.03.2023 18:00:00"), varDate, "Date:45000.75"},
        {"number text is no date", PlainVariant("45000"), varDate,
         "Could not convert variant of type (String) into type (Date)", Fails::Cast},
        {"letters", PlainVariant("завтра"), varDate, "Could not convert variant of type (String) into type (Date)",
         Fails::Cast},
    };
    RunConvertCases(rows);
}

TEST_F(VariantConvert, ToBoolean)
{
    // Any number other than zero is True, without rounding first: 0.001 and a currency of 0.0001
    // both count. Text may be True or False in any case, or a number in the Russian format such as
    // "2,5". An empty variant is False, but an empty text is neither a word nor a number and is
    // refused.
    static constexpr ConvertCase rows[] = {
        {"empty", PlainVariant(), varBoolean, "Boolean:False"},
        {"null", PlainVariant::Null(), varBoolean, "Could not convert variant of type (Null) into type (Boolean)",
         Fails::Cast},
        {"zero", PlainVariant(0), varBoolean, "Boolean:False"},
        {"five", PlainVariant(5), varBoolean, "Boolean:True"},
        {"minus one byte-sized", PlainVariant(std::int8_t{-1}), varBoolean, "Boolean:True"},
        {"double zero", PlainVariant(0.0), varBoolean, "Boolean:False"},
        {"double fraction", PlainVariant(0.001), varBoolean, "Boolean:True"},
        {"currency zero", Cur(0), varBoolean, "Boolean:False"},
        {"currency smallest", Cur(1), varBoolean, "Boolean:True"},
        {"date", Date(1), varBoolean, "Boolean:True"},
        {"True", PlainVariant("True"), varBoolean, "Boolean:True"},
        {"false in lower case", PlainVariant("false"), varBoolean, "Boolean:False"},
        {"TRUE wide", PlainVariant::WideStr("TRUE"), varBoolean, "Boolean:True"},
        {"text 0", PlainVariant("0"), varBoolean, "Boolean:False"},
        {"text -1", PlainVariant("-1"), varBoolean, "Boolean:True"},
        {"text 2,5", PlainVariant("2,5"), varBoolean, "Boolean:True"},
        {"yes is no boolean", PlainVariant("yes"), varBoolean,
         "Could not convert variant of type (String) into type (Boolean)", Fails::Cast},
        {"Russian да is no boolean", PlainVariant("да"), varBoolean,
         "Could not convert variant of type (String) into type (Boolean)", Fails::Cast},
        {"empty text", PlainVariant(""), varBoolean, "Could not convert variant of type (String) into type (Boolean)",
         Fails::Cast},
        {"interface", PlainVariant::NilUnknown(), varBoolean,
         "Could not convert variant of type (Unknown) into type (Boolean)", Fails::Cast},
    };
    RunConvertCases(rows);
}

TEST_F(VariantConvert, ToText)
{
    // Numbers are written with the decimal comma and without trailing zeros, so the raw currency
    // 125000 becomes "12,5". A date at midnight is written without a time; any other time of day
    // adds it. Null is an error in this conversion, unlike in VarToStr, which gives an empty text
    // for it.
    static constexpr ConvertCase rows[] = {
        {"empty", PlainVariant(), varString, "String:"},
        {"null is refused by the typecast", PlainVariant::Null(), varString,
         "Could not convert variant of type (Null) into type (String)", Fails::Cast},
        {"integer", PlainVariant(-5), varString, "String:-5"},
        {"longword top", PlainVariant(std::uint32_t{4294967295u}), varString, "String:4294967295"},
        {"int64 bottom", PlainVariant(std::numeric_limits<std::int64_t>::min()), varString,
         "String:-9223372036854775808"},
        {"double with decimal comma", PlainVariant(1.5), varString, "String:1,5"},
        {"double whole", PlainVariant(100.0), varString, "String:100"},
        {"double tenth", PlainVariant(0.1), varString, "String:0,1"},
        {"currency", Cur(125000), varString, "String:12,5"},
        {"date at midnight", Date(45000), varString, "String:15.03.2023"},
        {"date and time", Date(45000.5), varString, "String:15.03.2023 12:00:00"},
        {"true", PlainVariant(true), varString, "String:True"},
        {"false", PlainVariant(false), varString, "String:False"},
        {"wide Cyrillic", PlainVariant::WideStr("Привет, Ёжик"), varString, "String:Привет, Ёжик"},
        {"8-bit Cyrillic into wide", PlainVariant("Ёлка"), varOleStr, "OleStr:Ёлка"},
        {"integer into wide", PlainVariant(7), varOleStr, "OleStr:7"},
        {"null into wide", PlainVariant::Null(), varOleStr,
         "Could not convert variant of type (Null) into type (OleStr)", Fails::Cast},
        {"interface", PlainVariant::NilDispatch(), varString,
         "Could not convert variant of type (Dispatch) into type (String)", Fails::Cast},
        {"error code", PlainVariant::Error(1), varString,
         "Could not convert variant of type (Error) into type (String)", Fails::Cast},
    };
    RunConvertCases(rows);
    // The array holds a single string element, and the conversion is still refused: arrays have no
    // text form, whatever their elements are.
    RunBuiltConvertCases({
        {"array of strings", VarArrayCreate(0, 0, varString), varString,
         "Could not convert variant of type (Array String) into type (String)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToOtherKinds)
{
    // The targets varEmpty and varNull drop the source value, and varVariant returns it with its
    // own kind. Asking for the kind a value already has succeeds even where no other source can
    // reach it: an error code stays an error code, while an integer cannot become one. Only an
    // empty variant or another interface turns into an interface; Null does not.
    static constexpr ConvertCase rows[] = {
        {"anything to empty", PlainVariant("x"), varEmpty, "Empty"},
        {"anything to null", PlainVariant(5), varNull, "Null"},
        {"empty to null", PlainVariant(), varNull, "Null"},
        {"variant target keeps the value", PlainVariant(5LL), varVariant, "Int64:5"},
        {"same kind", PlainVariant("а"), varString, "String:а"},
        {"empty to interface is nil", PlainVariant(), varUnknown, "Unknown:nil"},
        {"empty to dispatch is nil", PlainVariant(), varDispatch, "Dispatch:nil"},
        {"null to interface", PlainVariant::Null(), varUnknown,
         "Could not convert variant of type (Null) into type (Unknown)", Fails::Cast},
        {"integer to interface", PlainVariant(1), varUnknown,
         "Could not convert variant of type (Integer) into type (Unknown)", Fails::Cast},
        {"dispatch to unknown", PlainVariant::NilDispatch(), varUnknown, "Unknown:nil"},
        {"decimal is not supported", PlainVariant(1), varDecimal,
         "Could not convert variant of type (Integer) into type (Decimal)", Fails::Cast},
        {"nothing becomes an error code", PlainVariant(1), varError,
         "Could not convert variant of type (Integer) into type (Error)", Fails::Cast},
        {"error code stays", PlainVariant::Error(7), varError, "Error:7"},
        {"unnamed kind", PlainVariant(1), 21, "Could not convert variant of type (Integer) into type ($0015)",
         Fails::Cast},
        {"scalar to array", PlainVariant(1), varArray | varInteger,
         "Could not convert variant of type (Integer) into type (Array Integer)", Fails::Cast},
    };
    RunConvertCases(rows);
    // An array keeps its bounds when its own kind is asked for, here [0..2]. A different element
    // kind is refused, so elements are not converted one by one.
    RunBuiltConvertCases({
        {"array to empty", VarArrayOf({1}), varEmpty, "Empty"},
        {"same array kind", VarArrayCreate(0, 2, varInteger), varArray | varInteger, "Array Integer[0..2]"},
        {"other array kind", VarArrayCreate(0, 2, varInteger), varArray | varDouble,
         "Could not convert variant of type (Array Integer) into type (Array Double)", Fails::Cast},
    });
}

TEST_F(VariantConvert, DecimalSeparatorComesFromTheProcessSettings)
{
    // Overrides what SetUp installed, for this test only; TearDown restores the saved settings.
    DefaultFormatSettings().decimalSeparator = ".";
    // Reading and writing must follow the same separator. After the switch to the point, "1.5" is
    // a number, 2.25 is written with a point, and the comma text that worked before is refused.
    EXPECT_EQ(VarToDouble(Variant("1.5")), 1.5);
    EXPECT_EQ(VarToStr(Variant(2.25)), "2.25");
    EXPECT_THROW(VarToDouble(Variant("1,5")), EVariantTypeCast);
}

TEST_F(VariantConvert, TypecastsFollowVarAsType)
{
    // Each value here converts to each of the kinds used in the loop, so none of the calls throws
    // and results can be compared directly. Null is missing because these typecasts refuse it.
    const Variant sources[] = {Variant(),     Variant(7),        Variant(-2.5),     Variant("12"),
                               Variant(true), Cur(15000).Make(), Date(3.25).Make(), Variant::WideStr("0")};
    for (const Variant& v : sources) {
        SCOPED_TRACE(Describe(v));
        // Ties each shortcut to VarAsType with the matching target, so a change in the conversion
        // rules has to reach both. -2.5, for example, must give -2 on either way.
        EXPECT_EQ(VarToInt(v), VarAsType(v, varInteger).IntValue());
        EXPECT_EQ(VarToInt64(v), VarAsType(v, varInt64).IntValue());
        EXPECT_EQ(VarToDouble(v), VarAsType(v, varDouble).FloatValue());
        EXPECT_EQ(VarToCurrency(v), VarAsType(v, varCurrency).CurrencyValue());
        EXPECT_EQ(VarToBool(v), VarAsType(v, varBoolean).BoolValue());
        EXPECT_EQ(VarAsString(v), VarAsType(v, varString).StrValue());
    }
    // Stands outside the loop because number texts such as "12" are not dates and would throw. Day
    // 2 is the first of January 1900.
    EXPECT_EQ(VarToDateTime(Variant("01.01.1900")).Value(), 2.0);
    // 5000000000 is above 2147483647, so the 32-bit typecast must report an overflow and not cut
    // the value down, while the 64-bit one below returns it whole.
    EXPECT_THROW(VarToInt(Variant(5000000000LL)), EVariantOverflow);
    EXPECT_EQ(VarToInt64(Variant(5000000000LL)), 5000000000LL);
}

TEST_F(VariantConvert, NullIsTextOnlyThroughVarToStr)
{
    // Pairs the plain form with the one that takes a default. The default replaces Null only: an
    // empty variant is an ordinary empty text in both columns and does not become "(нет)".
    struct Row {
        const char* name;
        Variant value;
        const char* toStr;
        const char* toStrDef;
    };
    const Row rows[] = {
        {"null", Variant::Null(), "", "(нет)"},
        {"empty is not null", Variant(), "", ""},
        {"number", Variant(3), "3", "3"},
        {"wide text", Variant::WideStr("Щ"), "Щ", "Щ"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VarToStr(row.value), row.toStr);
        EXPECT_EQ(VarToStrDef(row.value, "(нет)"), row.toStrDef);
    }
    // VarAsString is the strict typecast: it throws on Null where VarToStr returns an empty text.
    // The message is compared too, which EXPECT_THROW could not do.
    try {
        VarAsString(Variant::Null());
        // Reached only when nothing was thrown. FAIL is fatal and returns from the test, so the
        // checks further down do not run in that case.
        FAIL() << "no exception";
    } catch (const EVariantTypeCast& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
    }
    // The leniency covers Null alone. Arrays and error codes still throw, and passing a default to
    // VarToStrDef does not change that.
    EXPECT_THROW(VarToStr(VarArrayOf({1})), EVariantTypeCast);
    EXPECT_THROW(VarToStrDef(Variant::Error(1), "x"), EVariantTypeCast);
    const Variant nullOnes[] = {Variant::Null()};
    // None of the typecasts to a number, boolean or date gives Null a value such as 0 or False.
    // Callers have to test for Null before they convert.
    for (const Variant& v : nullOnes) {
        EXPECT_THROW(VarToInt(v), EVariantTypeCast);
        EXPECT_THROW(VarToInt64(v), EVariantTypeCast);
        EXPECT_THROW(VarToDouble(v), EVariantTypeCast);
        EXPECT_THROW(VarToCurrency(v), EVariantTypeCast);
        EXPECT_THROW(VarToBool(v), EVariantTypeCast);
        EXPECT_THROW(VarToDateTime(v), EVariantTypeCast);
    }
}

TEST_F(VariantConvert, InterfaceConversionsShareTheObject)
{
    // A minimal counted object, so that the number of owners can be read after each conversion.
    class Plain : public TInterfacedObject<IInterface> {};
    IntfPtr<IInterface> object(new Plain);
    // A plain pointer that adds no reference. It stays valid because object holds the instance
    // until the end of the test.
    auto* counted = static_cast<Plain*>(object.Get());
    Variant unknown = object;
    Variant dispatch = VarAsType(unknown, varDispatch);
    EXPECT_EQ(Describe(dispatch), "Dispatch:object");
    // The conversion changes only the kind of the variant; both variants point to the same object
    // and nothing is copied.
    EXPECT_EQ(dispatch.IntfValue(), object.Get());
    // Three owners: the pointer object and the variants unknown and dispatch. A conversion that
    // forgot to add its reference would show 2 here and later release the object too early.
    EXPECT_EQ(counted->RefCount(), 3);
    Variant back = VarAsType(dispatch, varUnknown);
    EXPECT_EQ(back.IntfValue(), object.Get());
    // The variant converted back is the fourth owner, and the three earlier ones are still alive.
    EXPECT_EQ(counted->RefCount(), 4);
    EXPECT_THROW(VarToStr(unknown), EVariantTypeCast);
}

// --- comparison ---------------------------------------------------------------

enum class Order { Equal, Less, Greater, Unordered, InvalidOp, CastError };

// Holds real variants, for rows with arrays, which have no constant form. The other comparison
// rows use PlainVariant.
struct CompareCase {
    const char* name;
    Variant a, b;
    Order order;
};

// Folds the outcome of a comparison into one value, so that a table can list an order, the lack of
// one and both kinds of exception in the same column.
Order Compared(const Variant& a, const Variant& b)
{
    try {
        // The result is a partial order: for Null against a number, or for NaN, each of the three
        // tests below is false and control reaches the Unordered return.
        auto r = a <=> b;
        if (r == 0)
            return Order::Equal;
        if (r < 0)
            return Order::Less;
        if (r > 0)
            return Order::Greater;
        return Order::Unordered;
    } catch (const EVariantInvalidOp& e) {
        // Each invalid comparison has the same text whatever its operands are, so it is checked
        // here and not repeated in the rows.
        EXPECT_STREQ(e.what(), "Invalid variant operation");
        return Order::InvalidOp;
    } catch (const EVariantTypeCast&) {
        // Only the type of the exception matters here; the exact cast messages are covered by the
        // conversion tables.
        return Order::CastError;
    }
}

Order Reversed(Order o)
{
    // Only Less and Greater change places when the operands are swapped. Equal, Unordered and both
    // failures must stay the same.
    return o == Order::Less ? Order::Greater : o == Order::Greater ? Order::Less : o;
}

// Checks one pair in both directions and then requires == and != to agree with the three-way
// result.
void CheckCompare(const Variant& a, const Variant& b, Order order)
{
    EXPECT_EQ(Compared(a, b), order);
    EXPECT_EQ(Compared(b, a), Reversed(order)) << "reversed";
    if (order == Order::InvalidOp) {
        // Operator == has to throw as <=> does; returning false would hide that the two kinds
        // cannot be compared. The cast to void marks the unused result as intended.
        EXPECT_THROW((void)(a == b), EVariantInvalidOp);
    } else if (order == Order::CastError) {
        EXPECT_THROW((void)(a == b), EVariantTypeCast);
    } else {
        // For an unordered pair this means that == is false and != is true, so Null != 0 holds
        // although neither is less than the other.
        EXPECT_EQ(a == b, order == Order::Equal);
        EXPECT_EQ(a != b, order != Order::Equal);
    }
}

// The kinds of both operands choose the rule. Null comes first and is equal only to Null. Empty
// then acts as the zero or the empty text of the other side. A text against a number, date or
// boolean is converted to that kind, and may fail with a cast error, while two texts compare by
// their 1251 bytes.
TEST_F(VariantConvert, ComparisonRules)
{
    // The same text can order differently by partner: "10" is greater than the integer 9 but less
    // than the text "9". True is -1 against numbers, hence less than 1, yet between two booleans
    // False comes before True. Against currency a double is first rounded to ten-thousandths, so
    // 1.00004 equals 1. Integers compare by value, not by bits: the top LongWord is greater than
    // -1.
    static constexpr struct {
        const char* name;
        PlainVariant a, b;
        Order order;
    } rows[] = {
        // null and empty
        {"two nulls", PlainVariant::Null(), PlainVariant::Null(), Order::Equal},
        {"null and empty", PlainVariant::Null(), PlainVariant(), Order::Unordered},
        {"null and zero", PlainVariant::Null(), PlainVariant(0), Order::Unordered},
        {"two empties", PlainVariant(), PlainVariant(), Order::Equal},
        {"empty and zero", PlainVariant(), PlainVariant(0), Order::Equal},
        {"empty and one", PlainVariant(), PlainVariant(1), Order::Less},
        {"empty and minus one", PlainVariant(), PlainVariant(-1LL), Order::Greater},
        {"empty and empty text", PlainVariant(), PlainVariant(""), Order::Equal},
        {"empty and a text", PlainVariant(), PlainVariant("a"), Order::Less},
        {"empty and false", PlainVariant(), PlainVariant(false), Order::Equal},
        {"empty and true", PlainVariant(), PlainVariant(true), Order::Less},
        {"empty and date 0", PlainVariant(), Date(0), Order::Equal},
        {"empty and currency", PlainVariant(), Cur(1), Order::Less},
        // numbers across kinds
        {"integer and double", PlainVariant(1), PlainVariant(1.0), Order::Equal},
        {"integer and larger double", PlainVariant(1), PlainVariant(1.5), Order::Less},
        {"byte and int64", PlainVariant(std::uint8_t{200}), PlainVariant(200LL), Order::Equal},
        {"longword top and -1", PlainVariant(std::uint32_t{4294967295u}), PlainVariant(-1), Order::Greater},
        {"word and smallint -1", PlainVariant(std::uint16_t{65535}), PlainVariant(std::int16_t{-1}), Order::Greater},
        {"currency and double", Cur(15000), PlainVariant(1.5), Order::Equal},
        {"currency compares at 1/10000", Cur(10000), PlainVariant(1.00004), Order::Equal},
        {"date and double", Date(45000.5), PlainVariant(45000.5), Order::Equal},
        {"date and integer", Date(2), PlainVariant(3), Order::Less},
        {"single and double", PlainVariant(0.5f), PlainVariant(0.5), Order::Equal},
        {"NaN", PlainVariant(std::numeric_limits<double>::quiet_NaN()),
         PlainVariant(std::numeric_limits<double>::quiet_NaN()), Order::Unordered},
        // texts
        {"integer and its text", PlainVariant(1), PlainVariant("1"), Order::Equal},
        {"texts compare as numbers against integers", PlainVariant("10"), PlainVariant(9), Order::Greater},
        {"text with comma and double", PlainVariant("1,5"), PlainVariant(1.5), Order::Equal},
        {"text and currency", PlainVariant("2,5"), Cur(25000), Order::Equal},
        {"text and date", PlainVariant("15.03.2023"), Date(45000), Order::Equal},
        {"case is significant", PlainVariant("abc"), PlainVariant("ABC"), Order::Greater},
        {"texts by bytes, not numbers", PlainVariant("10"), PlainVariant("9"), Order::Less},
        {"same Cyrillic texts", PlainVariant("Ёлка"), PlainVariant::WideStr("Ёлка"), Order::Equal},
        {"Cyrillic in 1251 order", PlainVariant("а"), PlainVariant("б"), Order::Less},
        {"capital Я before small а", PlainVariant("Я"), PlainVariant("а"), Order::Less},
        {"ё before а in 1251 bytes", PlainVariant("ё"), PlainVariant("а"), Order::Less},
        {"Latin before Cyrillic", PlainVariant("z"), PlainVariant("а"), Order::Less},
        {"prefix first", PlainVariant("Иван"), PlainVariant("Иванов"), Order::Less},
        {"text that is no number", PlainVariant("abc"), PlainVariant(1), Order::CastError},
        {"text that is no double", PlainVariant("abc"), PlainVariant(1.5), Order::CastError},
        // booleans
        {"two trues", PlainVariant(true), PlainVariant(true), Order::Equal},
        {"false before true", PlainVariant(false), PlainVariant(true), Order::Less},
        {"True text and true", PlainVariant("True"), PlainVariant(true), Order::Equal},
        {"0 text and false", PlainVariant("0"), PlainVariant(false), Order::Equal},
        {"text that is no boolean", PlainVariant("maybe"), PlainVariant(true), Order::CastError},
        {"true is -1 against integers", PlainVariant(true), PlainVariant(-1), Order::Equal},
        {"true is not 1", PlainVariant(true), PlainVariant(1), Order::Less},
        {"true against int64 -1", PlainVariant(true), PlainVariant(-1LL), Order::Equal},
        {"true against double", PlainVariant(true), PlainVariant(-1.0), Order::Equal},
        // kinds that do not compare
        {"number and interface", PlainVariant(5), PlainVariant::NilUnknown(), Order::InvalidOp},
        {"error codes", PlainVariant::Error(1), PlainVariant::Error(1), Order::InvalidOp},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CheckCompare(row.a.Make(), row.b.Make(), row.order);
    }
    // Built once and used in several rows; the row with two arrays shows that even an array
    // compared with an equal one is an invalid operation.
    Variant array = VarArrayOf({1});
    // Shows which rule wins: Null against an array is merely unordered, because Null is handled
    // before the array is looked at, while an empty variant gets no such exception and the
    // comparison throws.
    const CompareCase arrays[] = {
        {"null and an array", Variant::Null(), array, Order::Unordered},
        {"two arrays", array, array, Order::InvalidOp},
        {"array and empty", array, Variant(), Order::InvalidOp},
    };
    for (const auto& row : arrays) {
        SCOPED_TRACE(row.name);
        CheckCompare(row.a, row.b, row.order);
    }
}

TEST_F(VariantConvert, OperatorsTakePlainValues)
{
    // Plain values on the right side turn into variants by implicit conversion, so the same rules
    // apply: 5 against 5.0 compares an integer with a double.
    Variant five = 5;
    EXPECT_TRUE(five == 5);
    EXPECT_TRUE(five != 6);
    EXPECT_TRUE(five < 6);
    EXPECT_TRUE(five >= 5.0);
    EXPECT_TRUE(Variant("Ёж") == "Ёж");
    // For Null each of these operators gives false. Code that takes a false < to mean >= would
    // therefore go wrong as soon as one side is Null.
    EXPECT_FALSE(Variant::Null() == 0);
    EXPECT_FALSE(Variant::Null() < 1);
    EXPECT_FALSE(Variant::Null() > 1);
}

// VarCompareValue is stricter than the operators: empty and 0 are not equal here, although ==
// calls them equal. It has no unordered result, so pairs without an order, such as Null and 1 or
// NaN and 1.0, come back as vrNotEqual.
TEST_F(VariantConvert, CompareValueTreatsEmptyAndNullApart)
{
    using R = TVariantRelationship;
    struct Row {
        const char* name;
        PlainVariant a, b;
        R expected;
    };
    // Once neither side is empty or Null, the ordinary rules apply, which is why 3 equals "3" and
    // "b" is greater than "a".
    static constexpr Row rows[] = {
        {"two empties", PlainVariant(), PlainVariant(), R::vrEqual},
        {"two nulls", PlainVariant::Null(), PlainVariant::Null(), R::vrEqual},
        {"empty and zero", PlainVariant(), PlainVariant(0), R::vrNotEqual},
        {"zero and empty", PlainVariant(0), PlainVariant(), R::vrNotEqual},
        {"empty and null", PlainVariant(), PlainVariant::Null(), R::vrNotEqual},
        {"null and one", PlainVariant::Null(), PlainVariant(1), R::vrNotEqual},
        {"one and two", PlainVariant(1), PlainVariant(2), R::vrLessThan},
        {"b and a", PlainVariant("b"), PlainVariant("a"), R::vrGreaterThan},
        {"integer and text", PlainVariant(3), PlainVariant("3"), R::vrEqual},
        {"NaN", PlainVariant(std::numeric_limits<double>::quiet_NaN()), PlainVariant(1.0), R::vrNotEqual},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VarCompareValue(row.a.Make(), row.b.Make()), row.expected);
    }
    // Not comparable is still an error and does not turn into vrNotEqual: a number against an
    // array throws here just as an invalid operator comparison does.
    EXPECT_THROW(VarCompareValue(Variant(1), VarArrayOf({1})), EVariantInvalidOp);
}

}  // namespace

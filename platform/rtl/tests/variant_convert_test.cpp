// Delphi's variant conversion and comparison rules: every source kind into
// every target kind, the failures with their exact texts, and the order of
// the comparison rules. Texts are read and written with the Russian settings
// (decimal ",", dates dd.MM.yyyy), which the fixture puts in place.
#include "platform/rtl/variant_convert.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/tests/variant_describe.h"

namespace {

using namespace rtl;
using rtl::testing::Describe;

class VariantConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = DefaultFormatSettings();
        DefaultFormatSettings() = RussianFormatSettings();
    }
    void TearDown() override { DefaultFormatSettings() = saved_; }

private:
    FormatSettings saved_;
};

enum class Fails { No, Cast, Overflow };

struct ConvertCase {
    const char* name;
    Variant source;
    TVarType target;
    const char* expected;  // Describe() of the result, or the error's text
    Fails fails = Fails::No;
};

void RunConvertCases(const std::vector<ConvertCase>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            Variant result = VarAsType(row.source, row.target);
            EXPECT_EQ(row.fails, Fails::No) << "converted to " << Describe(result);
            EXPECT_EQ(Describe(result), row.expected);
        } catch (const EVariantTypeCast& e) {
            EXPECT_EQ(row.fails, Fails::Cast) << e.what();
            EXPECT_STREQ(e.what(), row.expected);
        } catch (const EVariantOverflow& e) {
            EXPECT_EQ(row.fails, Fails::Overflow) << e.what();
            EXPECT_STREQ(e.what(), row.expected);
        }
    }
}

Variant Cur(std::int64_t raw) { return Variant(Currency::FromRaw(raw)); }
Variant Date(double days) { return Variant(TDateTime(days)); }

TEST_F(VariantConvert, TypeNamesAreDelphis)
{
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

TEST_F(VariantConvert, ToIntegerKinds)
{
    RunConvertCases({
        {"empty is 0", Variant(), varInteger, "Integer:0"},
        {"null is refused", Variant::Null(), varInteger,
         "Could not convert variant of type (Null) into type (Integer)", Fails::Cast},
        {"smallint", Variant(std::int16_t{-5}), varInteger, "Integer:-5"},
        {"int64 that fits", Variant(std::int64_t{-2147483648LL}), varInteger, "Integer:-2147483648"},
        {"double 2.5 to even", Variant(2.5), varInteger, "Integer:2"},
        {"double 3.5 to even", Variant(3.5), varInteger, "Integer:4"},
        {"double -2.5 to even", Variant(-2.5), varInteger, "Integer:-2"},
        {"double 2.4999", Variant(2.4999), varInteger, "Integer:2"},
        {"double -0.6", Variant(-0.6), varInteger, "Integer:-1"},
        {"single 1.5", Variant(1.5f), varInteger, "Integer:2"},
        {"currency 2.5 to even", Cur(25000), varInteger, "Integer:2"},
        {"currency 3.5 to even", Cur(35000), varInteger, "Integer:4"},
        {"currency -1.5 to even", Cur(-15000), varInteger, "Integer:-2"},
        {"currency 1.5001", Cur(15001), varInteger, "Integer:2"},
        {"currency -2.4999", Cur(-24999), varInteger, "Integer:-2"},
        {"date 1.5", Date(1.5), varInteger, "Integer:2"},
        {"true is -1", Variant(true), varInteger, "Integer:-1"},
        {"false is 0", Variant(false), varInteger, "Integer:0"},
        {"text", Variant("42"), varInteger, "Integer:42"},
        {"text with blanks", Variant(" 42 "), varInteger, "Integer:42"},
        {"negative text", Variant("-17"), varInteger, "Integer:-17"},
        {"text with decimal comma rounds", Variant("2,5"), varInteger, "Integer:2"},
        {"wide text", Variant::WideStr("7"), varInteger, "Integer:7"},
        {"decimal point is not the separator", Variant("1.5"), varInteger,
         "Could not convert variant of type (String) into type (Integer)", Fails::Cast},
        {"empty text", Variant(""), varInteger,
         "Could not convert variant of type (String) into type (Integer)", Fails::Cast},
        {"letters", Variant("abc"), varInteger,
         "Could not convert variant of type (String) into type (Integer)", Fails::Cast},
        {"Cyrillic word", Variant::WideStr("пять"), varInteger,
         "Could not convert variant of type (OleStr) into type (Integer)", Fails::Cast},
        {"True is no number", Variant("True"), varInteger,
         "Could not convert variant of type (String) into type (Integer)", Fails::Cast},
        {"int64 above the range", Variant(std::int64_t{2147483648LL}), varInteger,
         "Overflow while converting variant of type (Int64) into type (Integer)", Fails::Overflow},
        {"longword above the range", Variant(std::uint32_t{4294967295u}), varInteger,
         "Overflow while converting variant of type (LongWord) into type (Integer)", Fails::Overflow},
        {"double above the range", Variant(3e9), varInteger,
         "Overflow while converting variant of type (Double) into type (Integer)", Fails::Overflow},
        {"double NaN", Variant(std::nan("")), varInteger,
         "Overflow while converting variant of type (Double) into type (Integer)", Fails::Overflow},
        {"double infinity", Variant(std::numeric_limits<double>::infinity()), varInteger,
         "Overflow while converting variant of type (Double) into type (Integer)", Fails::Overflow},
        {"text above the range", Variant("99999999999"), varInteger,
         "Overflow while converting variant of type (String) into type (Integer)", Fails::Overflow},
        {"currency above the range", Cur(30000000000000LL), varInteger,
         "Overflow while converting variant of type (Currency) into type (Integer)", Fails::Overflow},
        {"array", VarArrayCreate(0, 1, varInteger), varInteger,
         "Could not convert variant of type (Array Integer) into type (Integer)", Fails::Cast},
        {"error code", Variant::Error(5), varInteger,
         "Could not convert variant of type (Error) into type (Integer)", Fails::Cast},
        {"nil interface", Variant(static_cast<IInterface*>(nullptr)), varInteger,
         "Could not convert variant of type (Unknown) into type (Integer)", Fails::Cast},
        {"nil dispatch", Variant::Dispatch(nullptr), varInteger,
         "Could not convert variant of type (Dispatch) into type (Integer)", Fails::Cast},

        {"byte top", Variant(255), varByte, "Byte:255"},
        {"byte above", Variant(256), varByte,
         "Overflow while converting variant of type (Integer) into type (Byte)", Fails::Overflow},
        {"byte below", Variant(-1), varByte,
         "Overflow while converting variant of type (Integer) into type (Byte)", Fails::Overflow},
        {"true into byte sets all bits", Variant(true), varByte, "Byte:255"},
        {"smallint bottom", Variant(-32768), varSmallint, "Smallint:-32768"},
        {"smallint above", Variant(32768), varSmallint,
         "Overflow while converting variant of type (Integer) into type (Smallint)", Fails::Overflow},
        {"word from smallint -1", Variant(std::int16_t{-1}), varWord,
         "Overflow while converting variant of type (Smallint) into type (Word)", Fails::Overflow},
        {"true into word", Variant(true), varWord, "Word:65535"},
        {"shortint bottom", Variant(-128), varShortInt, "ShortInt:-128"},
        {"shortint above", Variant(128), varShortInt,
         "Overflow while converting variant of type (Integer) into type (ShortInt)", Fails::Overflow},
        {"longword top from int64", Variant(4294967295LL), varLongWord, "LongWord:4294967295"},
        {"longword from -1", Variant(-1), varLongWord,
         "Overflow while converting variant of type (Integer) into type (LongWord)", Fails::Overflow},
        {"true into longword", Variant(true), varLongWord, "LongWord:4294967295"},
        {"int64 top from text", Variant("9223372036854775807"), varInt64, "Int64:9223372036854775807"},
        {"int64 bottom from text", Variant("-9223372036854775808"), varInt64, "Int64:-9223372036854775808"},
        {"int64 from large double", Variant(1e18), varInt64, "Int64:1000000000000000000"},
        {"int64 from 2^63", Variant(9223372036854775808.0), varInt64,
         "Overflow while converting variant of type (Double) into type (Int64)", Fails::Overflow},
        {"int64 from currency", Cur(-123456789012345678LL), varInt64, "Int64:-12345678901235"},
        {"true into int64", Variant(true), varInt64, "Int64:-1"},
        {"null into int64", Variant::Null(), varInt64,
         "Could not convert variant of type (Null) into type (Int64)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToFloatKinds)
{
    RunConvertCases({
        {"empty", Variant(), varDouble, "Double:0"},
        {"null", Variant::Null(), varDouble, "Could not convert variant of type (Null) into type (Double)",
         Fails::Cast},
        {"integer", Variant(-3), varDouble, "Double:-3"},
        {"int64 beyond 2^53 rounds", Variant(9007199254740993LL), varDouble, "Double:9007199254740992"},
        {"true", Variant(true), varDouble, "Double:-1"},
        {"single widens exactly", Variant(0.1f), varDouble, "Double:0.10000000149011612"},
        {"currency", Cur(12345), varDouble, "Double:1.2345"},
        {"date", Date(45000.25), varDouble, "Double:45000.25"},
        {"text with comma", Variant("1,25"), varDouble, "Double:1.25"},
        {"text with exponent", Variant("-2,5E3"), varDouble, "Double:-2500"},
        {"Cyrillic letters", Variant("один"), varDouble,
         "Could not convert variant of type (String) into type (Double)", Fails::Cast},
        {"empty text", Variant::WideStr(""), varDouble,
         "Could not convert variant of type (OleStr) into type (Double)", Fails::Cast},
        {"array", VarArrayOf({1}), varDouble,
         "Could not convert variant of type (Array Variant) into type (Double)", Fails::Cast},

        {"single from double", Variant(0.5), varSingle, "Single:0.5"},
        {"single rounds the double", Variant(0.1), varSingle, "Single:0.10000000149011612"},
        {"single from text", Variant("2,75"), varSingle, "Single:2.75"},
        {"single overflow", Variant(1e40), varSingle,
         "Overflow while converting variant of type (Double) into type (Single)", Fails::Overflow},
        {"single keeps infinity", Variant(-std::numeric_limits<double>::infinity()), varSingle, "Single:-inf"},
    });
}

TEST_F(VariantConvert, ToCurrency)
{
    RunConvertCases({
        {"empty", Variant(), varCurrency, "Currency:0"},
        {"null", Variant::Null(), varCurrency,
         "Could not convert variant of type (Null) into type (Currency)", Fails::Cast},
        {"integer", Variant(5), varCurrency, "Currency:50000"},
        {"int64 at the limit", Variant(922337203685477LL), varCurrency, "Currency:9223372036854770000"},
        {"int64 beyond the limit", Variant(922337203685478LL), varCurrency,
         "Overflow while converting variant of type (Int64) into type (Currency)", Fails::Overflow},
        {"true", Variant(true), varCurrency, "Currency:-10000"},
        {"double rounds to 1/10000", Variant(1.23456), varCurrency, "Currency:12346"},
        {"double negative", Variant(-0.25), varCurrency, "Currency:-2500"},
        {"double beyond the range", Variant(1e300), varCurrency,
         "Overflow while converting variant of type (Double) into type (Currency)", Fails::Overflow},
        {"double NaN", Variant(std::nan("")), varCurrency,
         "Overflow while converting variant of type (Double) into type (Currency)", Fails::Overflow},
        {"date", Date(2.5), varCurrency, "Currency:25000"},
        {"text", Variant("12,34"), varCurrency, "Currency:123400"},
        {"negative text", Variant("-0,0001"), varCurrency, "Currency:-1"},
        {"text that is no amount", Variant("12 руб"), varCurrency,
         "Could not convert variant of type (String) into type (Currency)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToDate)
{
    RunConvertCases({
        {"empty", Variant(), varDate, "Date:0"},
        {"null", Variant::Null(), varDate, "Could not convert variant of type (Null) into type (Date)",
         Fails::Cast},
        {"integer 2 is 1900-01-01", Variant(2), varDate, "Date:2"},
        {"double", Variant(45000.75), varDate, "Date:45000.75"},
        {"currency", Cur(15000), varDate, "Date:1.5"},
        {"true", Variant(true), varDate, "Date:-1"},
        {"date text", Variant("15.03.2023"), varDate, "Date:45000"},
        {"date and time text", Variant::WideStr("15.03.2023 18:00:00"), varDate, "Date:45000.75"},
        {"number text is no date", Variant("45000"), varDate,
         "Could not convert variant of type (String) into type (Date)", Fails::Cast},
        {"letters", Variant("завтра"), varDate,
         "Could not convert variant of type (String) into type (Date)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToBoolean)
{
    RunConvertCases({
        {"empty", Variant(), varBoolean, "Boolean:False"},
        {"null", Variant::Null(), varBoolean,
         "Could not convert variant of type (Null) into type (Boolean)", Fails::Cast},
        {"zero", Variant(0), varBoolean, "Boolean:False"},
        {"five", Variant(5), varBoolean, "Boolean:True"},
        {"minus one byte-sized", Variant(std::int8_t{-1}), varBoolean, "Boolean:True"},
        {"double zero", Variant(0.0), varBoolean, "Boolean:False"},
        {"double fraction", Variant(0.001), varBoolean, "Boolean:True"},
        {"currency zero", Cur(0), varBoolean, "Boolean:False"},
        {"currency smallest", Cur(1), varBoolean, "Boolean:True"},
        {"date", Date(1), varBoolean, "Boolean:True"},
        {"True", Variant("True"), varBoolean, "Boolean:True"},
        {"false in lower case", Variant("false"), varBoolean, "Boolean:False"},
        {"TRUE wide", Variant::WideStr("TRUE"), varBoolean, "Boolean:True"},
        {"text 0", Variant("0"), varBoolean, "Boolean:False"},
        {"text -1", Variant("-1"), varBoolean, "Boolean:True"},
        {"text 2,5", Variant("2,5"), varBoolean, "Boolean:True"},
        {"yes is no boolean", Variant("yes"), varBoolean,
         "Could not convert variant of type (String) into type (Boolean)", Fails::Cast},
        {"Russian да is no boolean", Variant("да"), varBoolean,
         "Could not convert variant of type (String) into type (Boolean)", Fails::Cast},
        {"empty text", Variant(""), varBoolean,
         "Could not convert variant of type (String) into type (Boolean)", Fails::Cast},
        {"interface", Variant(static_cast<IInterface*>(nullptr)), varBoolean,
         "Could not convert variant of type (Unknown) into type (Boolean)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToText)
{
    RunConvertCases({
        {"empty", Variant(), varString, "String:"},
        {"null is refused by the typecast", Variant::Null(), varString,
         "Could not convert variant of type (Null) into type (String)", Fails::Cast},
        {"integer", Variant(-5), varString, "String:-5"},
        {"longword top", Variant(std::uint32_t{4294967295u}), varString, "String:4294967295"},
        {"int64 bottom", Variant(std::numeric_limits<std::int64_t>::min()), varString,
         "String:-9223372036854775808"},
        {"double with decimal comma", Variant(1.5), varString, "String:1,5"},
        {"double whole", Variant(100.0), varString, "String:100"},
        {"double tenth", Variant(0.1), varString, "String:0,1"},
        {"currency", Cur(125000), varString, "String:12,5"},
        {"date at midnight", Date(45000), varString, "String:15.03.2023"},
        {"date and time", Date(45000.5), varString, "String:15.03.2023 12:00:00"},
        {"true", Variant(true), varString, "String:True"},
        {"false", Variant(false), varString, "String:False"},
        {"wide Cyrillic", Variant::WideStr("Привет, Ёжик"), varString, "String:Привет, Ёжик"},
        {"8-bit Cyrillic into wide", Variant("Ёлка"), varOleStr, "OleStr:Ёлка"},
        {"integer into wide", Variant(7), varOleStr, "OleStr:7"},
        {"null into wide", Variant::Null(), varOleStr,
         "Could not convert variant of type (Null) into type (OleStr)", Fails::Cast},
        {"interface", Variant::Dispatch(nullptr), varString,
         "Could not convert variant of type (Dispatch) into type (String)", Fails::Cast},
        {"error code", Variant::Error(1), varString,
         "Could not convert variant of type (Error) into type (String)", Fails::Cast},
        {"array of strings", VarArrayCreate(0, 0, varString), varString,
         "Could not convert variant of type (Array String) into type (String)", Fails::Cast},
    });
}

TEST_F(VariantConvert, ToOtherKinds)
{
    RunConvertCases({
        {"anything to empty", Variant("x"), varEmpty, "Empty"},
        {"array to empty", VarArrayOf({1}), varEmpty, "Empty"},
        {"anything to null", Variant(5), varNull, "Null"},
        {"empty to null", Variant(), varNull, "Null"},
        {"variant target keeps the value", Variant(5LL), varVariant, "Int64:5"},
        {"same kind", Variant("а"), varString, "String:а"},
        {"empty to interface is nil", Variant(), varUnknown, "Unknown:nil"},
        {"empty to dispatch is nil", Variant(), varDispatch, "Dispatch:nil"},
        {"null to interface", Variant::Null(), varUnknown,
         "Could not convert variant of type (Null) into type (Unknown)", Fails::Cast},
        {"integer to interface", Variant(1), varUnknown,
         "Could not convert variant of type (Integer) into type (Unknown)", Fails::Cast},
        {"dispatch to unknown", Variant::Dispatch(nullptr), varUnknown, "Unknown:nil"},
        {"decimal is not supported", Variant(1), varDecimal,
         "Could not convert variant of type (Integer) into type (Decimal)", Fails::Cast},
        {"nothing becomes an error code", Variant(1), varError,
         "Could not convert variant of type (Integer) into type (Error)", Fails::Cast},
        {"error code stays", Variant::Error(7), varError, "Error:7"},
        {"unnamed kind", Variant(1), 21, "Could not convert variant of type (Integer) into type ($0015)",
         Fails::Cast},
        {"same array kind", VarArrayCreate(0, 2, varInteger), varArray | varInteger, "Array Integer[0..2]"},
        {"other array kind", VarArrayCreate(0, 2, varInteger), varArray | varDouble,
         "Could not convert variant of type (Array Integer) into type (Array Double)", Fails::Cast},
        {"scalar to array", Variant(1), varArray | varInteger,
         "Could not convert variant of type (Integer) into type (Array Integer)", Fails::Cast},
    });
}

TEST_F(VariantConvert, DecimalSeparatorComesFromTheProcessSettings)
{
    DefaultFormatSettings().decimalSeparator = ".";
    EXPECT_EQ(VarToDouble(Variant("1.5")), 1.5);
    EXPECT_EQ(VarToStr(Variant(2.25)), "2.25");
    EXPECT_THROW(VarToDouble(Variant("1,5")), EVariantTypeCast);
}

TEST_F(VariantConvert, TypecastsFollowVarAsType)
{
    const Variant sources[] = {Variant(), Variant(7), Variant(-2.5), Variant("12"), Variant(true),
                               Cur(15000), Date(3.25), Variant::WideStr("0")};
    for (const Variant& v : sources) {
        SCOPED_TRACE(Describe(v));
        EXPECT_EQ(VarToInt(v), VarAsType(v, varInteger).IntValue());
        EXPECT_EQ(VarToInt64(v), VarAsType(v, varInt64).IntValue());
        EXPECT_EQ(VarToDouble(v), VarAsType(v, varDouble).FloatValue());
        EXPECT_EQ(VarToCurrency(v), VarAsType(v, varCurrency).CurrencyValue());
        EXPECT_EQ(VarToBool(v), VarAsType(v, varBoolean).BoolValue());
        EXPECT_EQ(VarAsString(v), VarAsType(v, varString).StrValue());
    }
    EXPECT_EQ(VarToDateTime(Variant("01.01.1900")).Value(), 2.0);
    EXPECT_THROW(VarToInt(Variant(5000000000LL)), EVariantOverflow);
    EXPECT_EQ(VarToInt64(Variant(5000000000LL)), 5000000000LL);
}

TEST_F(VariantConvert, NullIsTextOnlyThroughVarToStr)
{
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
    try {
        VarAsString(Variant::Null());
        FAIL() << "no exception";
    } catch (const EVariantTypeCast& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
    }
    EXPECT_THROW(VarToStr(VarArrayOf({1})), EVariantTypeCast);
    EXPECT_THROW(VarToStrDef(Variant::Error(1), "x"), EVariantTypeCast);
    const Variant nullOnes[] = {Variant::Null()};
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
    class Plain : public TInterfacedObject<IInterface> {};
    IntfPtr<IInterface> object(new Plain);
    auto* counted = static_cast<Plain*>(object.Get());
    Variant unknown = object;
    Variant dispatch = VarAsType(unknown, varDispatch);
    EXPECT_EQ(Describe(dispatch), "Dispatch:object");
    EXPECT_EQ(dispatch.IntfValue(), object.Get());
    EXPECT_EQ(counted->RefCount(), 3);
    Variant back = VarAsType(dispatch, varUnknown);
    EXPECT_EQ(back.IntfValue(), object.Get());
    EXPECT_EQ(counted->RefCount(), 4);
    EXPECT_THROW(VarToStr(unknown), EVariantTypeCast);
}

// --- comparison ---------------------------------------------------------------

enum class Order { Equal, Less, Greater, Unordered, InvalidOp, CastError };

struct CompareCase {
    const char* name;
    Variant a, b;
    Order order;
};

Order Compared(const Variant& a, const Variant& b)
{
    try {
        auto r = a <=> b;
        if (r == 0)
            return Order::Equal;
        if (r < 0)
            return Order::Less;
        if (r > 0)
            return Order::Greater;
        return Order::Unordered;
    } catch (const EVariantInvalidOp& e) {
        EXPECT_STREQ(e.what(), "Invalid variant operation");
        return Order::InvalidOp;
    } catch (const EVariantTypeCast&) {
        return Order::CastError;
    }
}

Order Reversed(Order o)
{
    return o == Order::Less ? Order::Greater : o == Order::Greater ? Order::Less : o;
}

TEST_F(VariantConvert, ComparisonRules)
{
    Variant array = VarArrayOf({1});
    const CompareCase rows[] = {
        // null and empty
        {"two nulls", Variant::Null(), Variant::Null(), Order::Equal},
        {"null and empty", Variant::Null(), Variant(), Order::Unordered},
        {"null and zero", Variant::Null(), Variant(0), Order::Unordered},
        {"null and an array", Variant::Null(), array, Order::Unordered},
        {"two empties", Variant(), Variant(), Order::Equal},
        {"empty and zero", Variant(), Variant(0), Order::Equal},
        {"empty and one", Variant(), Variant(1), Order::Less},
        {"empty and minus one", Variant(), Variant(-1LL), Order::Greater},
        {"empty and empty text", Variant(), Variant(""), Order::Equal},
        {"empty and a text", Variant(), Variant("a"), Order::Less},
        {"empty and false", Variant(), Variant(false), Order::Equal},
        {"empty and true", Variant(), Variant(true), Order::Less},
        {"empty and date 0", Variant(), Date(0), Order::Equal},
        {"empty and currency", Variant(), Cur(1), Order::Less},
        // numbers across kinds
        {"integer and double", Variant(1), Variant(1.0), Order::Equal},
        {"integer and larger double", Variant(1), Variant(1.5), Order::Less},
        {"byte and int64", Variant(std::uint8_t{200}), Variant(200LL), Order::Equal},
        {"longword top and -1", Variant(std::uint32_t{4294967295u}), Variant(-1), Order::Greater},
        {"word and smallint -1", Variant(std::uint16_t{65535}), Variant(std::int16_t{-1}), Order::Greater},
        {"currency and double", Cur(15000), Variant(1.5), Order::Equal},
        {"currency compares at 1/10000", Cur(10000), Variant(1.00004), Order::Equal},
        {"date and double", Date(45000.5), Variant(45000.5), Order::Equal},
        {"date and integer", Date(2), Variant(3), Order::Less},
        {"single and double", Variant(0.5f), Variant(0.5), Order::Equal},
        {"NaN", Variant(std::nan("")), Variant(std::nan("")), Order::Unordered},
        // texts
        {"integer and its text", Variant(1), Variant("1"), Order::Equal},
        {"texts compare as numbers against integers", Variant("10"), Variant(9), Order::Greater},
        {"text with comma and double", Variant("1,5"), Variant(1.5), Order::Equal},
        {"text and currency", Variant("2,5"), Cur(25000), Order::Equal},
        {"text and date", Variant("15.03.2023"), Date(45000), Order::Equal},
        {"case is significant", Variant("abc"), Variant("ABC"), Order::Greater},
        {"texts by bytes, not numbers", Variant("10"), Variant("9"), Order::Less},
        {"same Cyrillic texts", Variant("Ёлка"), Variant::WideStr("Ёлка"), Order::Equal},
        {"Cyrillic in 1251 order", Variant("а"), Variant("б"), Order::Less},
        {"capital Я before small а", Variant("Я"), Variant("а"), Order::Less},
        {"ё before а in 1251 bytes", Variant("ё"), Variant("а"), Order::Less},
        {"Latin before Cyrillic", Variant("z"), Variant("а"), Order::Less},
        {"prefix first", Variant("Иван"), Variant("Иванов"), Order::Less},
        {"text that is no number", Variant("abc"), Variant(1), Order::CastError},
        {"text that is no double", Variant("abc"), Variant(1.5), Order::CastError},
        // booleans
        {"two trues", Variant(true), Variant(true), Order::Equal},
        {"false before true", Variant(false), Variant(true), Order::Less},
        {"True text and true", Variant("True"), Variant(true), Order::Equal},
        {"0 text and false", Variant("0"), Variant(false), Order::Equal},
        {"text that is no boolean", Variant("maybe"), Variant(true), Order::CastError},
        {"true is -1 against integers", Variant(true), Variant(-1), Order::Equal},
        {"true is not 1", Variant(true), Variant(1), Order::Less},
        {"true against int64 -1", Variant(true), Variant(-1LL), Order::Equal},
        {"true against double", Variant(true), Variant(-1.0), Order::Equal},
        // kinds that do not compare
        {"number and interface", Variant(5), Variant(static_cast<IInterface*>(nullptr)), Order::InvalidOp},
        {"two arrays", array, array, Order::InvalidOp},
        {"array and empty", array, Variant(), Order::InvalidOp},
        {"error codes", Variant::Error(1), Variant::Error(1), Order::InvalidOp},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Compared(row.a, row.b), row.order);
        EXPECT_EQ(Compared(row.b, row.a), Reversed(row.order)) << "reversed";
        if (row.order == Order::InvalidOp) {
            EXPECT_THROW((void)(row.a == row.b), EVariantInvalidOp);
        } else if (row.order == Order::CastError) {
            EXPECT_THROW((void)(row.a == row.b), EVariantTypeCast);
        } else {
            EXPECT_EQ(row.a == row.b, row.order == Order::Equal);
            EXPECT_EQ(row.a != row.b, row.order != Order::Equal);
        }
    }
}

TEST_F(VariantConvert, OperatorsTakePlainValues)
{
    Variant five = 5;
    EXPECT_TRUE(five == 5);
    EXPECT_TRUE(five != 6);
    EXPECT_TRUE(five < 6);
    EXPECT_TRUE(five >= 5.0);
    EXPECT_TRUE(Variant("Ёж") == "Ёж");
    EXPECT_FALSE(Variant::Null() == 0);
    EXPECT_FALSE(Variant::Null() < 1);
    EXPECT_FALSE(Variant::Null() > 1);
}

TEST_F(VariantConvert, CompareValueTreatsEmptyAndNullApart)
{
    using R = TVariantRelationship;
    struct Row {
        const char* name;
        Variant a, b;
        R expected;
    };
    const Row rows[] = {
        {"two empties", Variant(), Variant(), R::vrEqual},
        {"two nulls", Variant::Null(), Variant::Null(), R::vrEqual},
        {"empty and zero", Variant(), Variant(0), R::vrNotEqual},
        {"zero and empty", Variant(0), Variant(), R::vrNotEqual},
        {"empty and null", Variant(), Variant::Null(), R::vrNotEqual},
        {"null and one", Variant::Null(), Variant(1), R::vrNotEqual},
        {"one and two", Variant(1), Variant(2), R::vrLessThan},
        {"b and a", Variant("b"), Variant("a"), R::vrGreaterThan},
        {"integer and text", Variant(3), Variant("3"), R::vrEqual},
        {"NaN", Variant(std::nan("")), Variant(1.0), R::vrNotEqual},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VarCompareValue(row.a, row.b), row.expected);
    }
    EXPECT_THROW(VarCompareValue(Variant(1), VarArrayOf({1})), EVariantInvalidOp);
}

}  // namespace

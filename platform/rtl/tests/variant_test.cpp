// Variant storage: kinds chosen by the constructors, the exact accessors,
// one-dimensional arrays with copy on write, and interface references that
// share their object.
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "platform/rtl/variant_convert.h"
#include "platform/rtl/tests/variant_describe.h"

namespace {

using namespace rtl;
using rtl::testing::Describe;


// --- interfaces used by the tests ---------------------------------------------

class ICounter : public IInterface {
public:
    // Declared constexpr, so the text is parsed at compile time and the interface carries its
    // identifier as a static constant with no object behind it.
    static constexpr Guid kIid = Guid::Parse("{5B0C7E5A-1F3D-4C11-9E0A-6F1D2C3B4A59}");
    virtual int Value() const = 0;
};

class INamed : public IInterface {
public:
    static constexpr Guid kIid = Guid::Parse("{0E7A4D2C-93B1-4F6E-8C55-2A1B3C4D5E6F}");
    virtual std::string Name() const = 0;
};

// Extends INamed, so an object implementing it also answers for INamed.
class ILabelled : public INamed {
public:
    static constexpr Guid kIid = Guid::Parse("{A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF}");
    using Parent = INamed;
    virtual std::string Label() const = 0;
};

// Implemented by nothing.
class IAbsent : public IInterface {
public:
    static constexpr Guid kIid = Guid::Parse("{11111111-2222-3333-4444-555555555555}");
};

// Counts the Counter objects now in existence. The interface tests share it and expect to start
// from zero, so an object leaked by one test makes the ASSERT at the top of a later one fail too.
int gAlive = 0;

// Lists ICounter and ILabelled but not INamed, which it gets only as the parent of ILabelled. The
// QueryInterface test depends on that gap, so adding INamed to this list would make its parent row
// prove nothing.
class Counter : public TInterfacedObject<ICounter, ILabelled> {
public:
    // The constructor and destructor are the only places that touch gAlive, which lets a test see
    // destruction without keeping a pointer to the object.
    explicit Counter(int value) : value_(value) { ++gAlive; }
    ~Counter() override { --gAlive; }
    int Value() const override { return value_; }
    std::string Name() const override { return "счётчик"; }
    std::string Label() const override { return "label"; }

private:
    int value_;
};

TEST(Guid, ParsesTheRegistryForm)
{
    // A constexpr local forces Parse to run in constant evaluation, so this also checks that the
    // parser stays usable at compile time.
    constexpr Guid g = Guid::Parse("{39AF6EED-AFB4-43DD-8766-11742B307E9B}");
    EXPECT_EQ(g.data1, 0x39AF6EEDu);
    EXPECT_EQ(g.data2, 0xAFB4u);
    EXPECT_EQ(g.data3, 0x43DDu);
    // The last two groups of the text, 8766 and 11742B307E9B, are read as eight bytes from left to
    // right, while the first three groups are compared as whole integers.
    const std::uint8_t tail[8] = {0x87, 0x66, 0x11, 0x74, 0x2B, 0x30, 0x7E, 0x9B};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g.data4[i], tail[i]) << i;
    // Hex digits must parse the same in either case.
    EXPECT_EQ(Guid::Parse("{39af6eed-afb4-43dd-8766-11742b307e9b}"), g);
    // Only the final digit differs, B against C, so an equality that stopped before the last byte
    // of data4 would fail here.
    EXPECT_FALSE(Guid::Parse("{39AF6EED-AFB4-43DD-8766-11742B307E9C}") == g);
}

// --- kinds ------------------------------------------------------------------

// Stored and wire formats write these numbers; they must never move.
TEST(Variant, KindCodesAreTheOleNumbers)
{
    // The expected numbers are written out as literals, because comparing the constants with each
    // other would not notice a renumbering. Codes 15 and 21 are absent from the table, and
    // CreateRefusesBadKindsAndBounds uses them as unknown kinds. The array flag 0x2000 shares no
    // bit with the kinds listed, so varArray | varInteger, 0x2003, can be split back into its two
    // parts.
    struct Row {
        const char* name;
        TVarType code;
        int expected;
    } rows[] = {
        {"empty", varEmpty, 0},       {"null", varNull, 1},         {"smallint", varSmallint, 2},
        {"integer", varInteger, 3},   {"single", varSingle, 4},     {"double", varDouble, 5},
        {"currency", varCurrency, 6}, {"date", varDate, 7},         {"olestr", varOleStr, 8},
        {"dispatch", varDispatch, 9}, {"error", varError, 10},      {"boolean", varBoolean, 11},
        {"variant", varVariant, 12},  {"unknown", varUnknown, 13},  {"decimal", varDecimal, 14},
        {"shortint", varShortInt, 16}, {"byte", varByte, 17},       {"word", varWord, 18},
        {"longword", varLongWord, 19}, {"int64", varInt64, 20},     {"string", varString, 256},
        {"array flag", varArray, 0x2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.code, row.expected);
    }
}

// Describe puts kind and payload into one string, so each row checks both. The integers are picked
// to expose a wrong width or sign: 4000000000 does not fit a signed 32-bit integer, and
// -5000000000 needs 64 bits. The fractions are exact in binary, so their text has no rounding
// digits. The "abc" row matters because a string literal converts to bool more readily than to a
// class type; without a constructor of its own it would come out as Boolean:True.
TEST(Variant, ConstructorsPickTheKindOfTheCppType)
{
    struct Row {
        const char* name;
        Variant value;
        const char* expected;
    };
    const Row rows[] = {
        {"default is empty", Variant(), "Empty"},
        {"null", Variant::Null(), "Null"},
        {"bool", Variant(true), "Boolean:True"},
        {"int8", Variant(std::int8_t{-5}), "ShortInt:-5"},
        {"uint8", Variant(std::uint8_t{200}), "Byte:200"},
        {"int16", Variant(std::int16_t{-300}), "Smallint:-300"},
        {"uint16", Variant(std::uint16_t{60000}), "Word:60000"},
        {"int32", Variant(-70000), "Integer:-70000"},
        {"uint32", Variant(std::uint32_t{4000000000u}), "LongWord:4000000000"},
        {"int64", Variant(std::int64_t{-5000000000}), "Int64:-5000000000"},
        {"long long", Variant(7LL), "Int64:7"},
        {"float", Variant(0.5f), "Single:0.5"},
        {"double", Variant(2.25), "Double:2.25"},
        {"currency", Variant(Currency::FromRaw(12345)), "Currency:12345"},
        {"date", Variant(TDateTime(45000.5)), "Date:45000.5"},
        {"C string", Variant("abc"), "String:abc"},
        {"std::string Cyrillic", Variant(std::string("Привет, Ёж")), "String:Привет, Ёж"},
        {"string_view", Variant(std::string_view("xyz")), "String:xyz"},
        {"wide string", Variant::WideStr("Ёлка"), "OleStr:Ёлка"},
        {"error code", Variant::Error(-2147352572), "Error:-2147352572"},
        {"nil interface", Variant(static_cast<IInterface*>(nullptr)), "Unknown:nil"},
        {"nil dispatch", Variant::Dispatch(nullptr), "Dispatch:nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Describe(row.value), row.expected);
    }
}

// The predicates do not follow the exact accessors. VarIsFloat is true for currency, which
// FloatValue refuses, and false for a date, which FloatValue accepts. In these rows numeric is
// true exactly where ordinal or isFloat is, so booleans, dates and numeric-looking text such as
// "1" stay outside it.
TEST(Variant, KindTests)
{
    struct Row {
        const char* name;
        Variant value;
        // The rows are filled by position, so a flag added or moved here must be added or moved in
        // every row, or the values silently shift to the wrong predicate.
        bool empty, null, array, str, ordinal, isFloat, numeric;
    };
    const Row rows[] = {
        {"empty", Variant(), true, false, false, false, false, false, false},
        {"null", Variant::Null(), false, true, false, false, false, false, false},
        {"integer", Variant(1), false, false, false, false, true, false, true},
        {"word", Variant(std::uint16_t{1}), false, false, false, false, true, false, true},
        {"boolean is not ordinal", Variant(true), false, false, false, false, false, false, false},
        {"double", Variant(1.0), false, false, false, false, false, true, true},
        {"currency", Variant(Currency()), false, false, false, false, false, true, true},
        {"date is not a float", Variant(TDateTime(1)), false, false, false, false, false, false, false},
        {"string", Variant("1"), false, false, false, true, false, false, false},
        {"wide string", Variant::WideStr("1"), false, false, false, true, false, false, false},
        {"array", VarArrayCreate(0, 1, varInteger), false, false, true, false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VarIsEmpty(row.value), row.empty);
        EXPECT_EQ(VarIsNull(row.value), row.null);
        EXPECT_EQ(VarIsArray(row.value), row.array);
        EXPECT_EQ(VarIsStr(row.value), row.str);
        EXPECT_EQ(VarIsOrdinal(row.value), row.ordinal);
        EXPECT_EQ(VarIsFloat(row.value), row.isFloat);
        EXPECT_EQ(VarIsNumeric(row.value), row.numeric);
        EXPECT_EQ(VarArrayDimCount(row.value), row.array ? 1 : 0);
    }
}

// Accessors read the stored kind and never convert: text "5" refuses IntValue, and an integer
// refuses FloatValue. IntValue takes both integer widths tried here, StrValue both string kinds,
// and a date answers FloatValue as well as DateValue. The array row shows that the array flag
// counts: an array of integers is no integer.
TEST(Variant, ExactAccessorsRefuseOtherKinds)
{
    struct Row {
        const char* name;
        Variant value;
        bool intOk, floatOk, currOk, dateOk, boolOk, strOk, intfOk, errorOk;
    };
    const Row rows[] = {
        {"integer", Variant(5), true, false, false, false, false, false, false, false},
        {"int64", Variant(5LL), true, false, false, false, false, false, false, false},
        {"single", Variant(1.5f), false, true, false, false, false, false, false, false},
        {"date", Variant(TDateTime(2)), false, true, false, true, false, false, false, false},
        {"currency", Variant(Currency()), false, false, true, false, false, false, false, false},
        {"boolean", Variant(false), false, false, false, false, true, false, false, false},
        {"string", Variant("5"), false, false, false, false, false, true, false, false},
        {"wide string", Variant::WideStr("5"), false, false, false, false, false, true, false, false},
        {"interface", Variant(static_cast<IInterface*>(nullptr)), false, false, false, false, false, false, true, false},
        {"error", Variant::Error(1), false, false, false, false, false, false, false, true},
        {"empty", Variant(), false, false, false, false, false, false, false, false},
        {"null", Variant::Null(), false, false, false, false, false, false, false, false},
        {"array", VarArrayCreate(0, 0, varInteger), false, false, false, false, false, false, false, false},
    };
    // Takes the call as a lambda so that it runs inside the macro that watches for the exception.
    // Both macros record a failure and carry on, so one wrong accessor does not hide the others in
    // the same row.
    auto check = [](bool ok, auto&& call) {
        if (ok)
            EXPECT_NO_THROW(call());
        else
            EXPECT_THROW(call(), EVariantInvalidOp);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Variant& v = row.value;
        check(row.intOk, [&] { return v.IntValue(); });
        check(row.floatOk, [&] { return v.FloatValue(); });
        check(row.currOk, [&] { return v.CurrencyValue(); });
        check(row.dateOk, [&] { return v.DateValue(); });
        check(row.boolOk, [&] { return v.BoolValue(); });
        check(row.strOk, [&] { return v.StrValue(); });
        check(row.intfOk, [&] { return v.IntfValue(); });
        check(row.errorOk, [&] { return v.ErrorValue(); });
    }
    // EXPECT_THROW checks only the type, so the text is checked through a hand-written catch.
    // Without the FAIL, a call that returned normally would let the test pass.
    try {
        (void)Variant("x").IntValue();
        FAIL() << "no exception";
    } catch (const EVariantInvalidOp& e) {
        EXPECT_STREQ(e.what(), "Invalid variant operation");
    }
}

// --- arrays -----------------------------------------------------------------

TEST(VariantArray, NewElementsHoldTheKindsZero)
{
    struct Row {
        const char* name;
        TVarType elemType;
        const char* element;
    };
    const Row rows[] = {
        {"smallint", varSmallint, "Smallint:0"},   {"integer", varInteger, "Integer:0"},
        {"single", varSingle, "Single:0"},         {"double", varDouble, "Double:0"},
        {"currency", varCurrency, "Currency:0"},   {"date", varDate, "Date:0"},
        {"olestr", varOleStr, "OleStr:"},          {"dispatch", varDispatch, "Dispatch:nil"},
        {"error", varError, "Error:0"},            {"boolean", varBoolean, "Boolean:False"},
        {"variant", varVariant, "Empty"},          {"unknown", varUnknown, "Unknown:nil"},
        {"shortint", varShortInt, "ShortInt:0"},   {"byte", varByte, "Byte:0"},
        {"word", varWord, "Word:0"},               {"longword", varLongWord, "LongWord:0"},
        {"int64", varInt64, "Int64:0"},            {"string", varString, "String:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both bounds are inclusive, so -2..3 makes six elements, and a negative low bound checks
        // that indexes are taken relative to it and not to zero.
        Variant a = VarArrayCreate(-2, 3, row.elemType);
        // The variant's own kind is the flag combined with the element kind; VarArrayElementType
        // gives the element kind back without the flag. For varVariant elements the slot then
        // reads as Empty, the kind of the value inside it, and not as varVariant.
        EXPECT_EQ(a.VType(), varArray | row.elemType);
        EXPECT_EQ(VarArrayElementType(a), row.elemType);
        EXPECT_EQ(VarArrayLowBound(a), -2);
        EXPECT_EQ(VarArrayHighBound(a), 3);
        for (int i = -2; i <= 3; ++i)
            EXPECT_EQ(Describe(VarArrayGet(a, i)), row.element) << i;
    }
}

// The lowest high bound allowed is low - 1, which gives an empty array. For low 5 that is 4, so 3
// is refused, while EmptyArrayHasHighBoundBelowLow covers the accepted side of the limit.
TEST(VariantArray, CreateRefusesBadKindsAndBounds)
{
    struct Row {
        const char* name;
        std::int32_t low, high;
        TVarType elemType;
    };
    const Row rows[] = {
        {"empty elements", 0, 1, varEmpty},
        {"null elements", 0, 1, varNull},
        {"decimal elements", 0, 1, varDecimal},
        {"unknown code 15", 0, 1, 15},
        {"unknown code 21", 0, 1, 21},
        {"array of arrays", 0, 1, varArray | varInteger},
        {"high two below low", 5, 3, varInteger},
        {"high far below low", 0, -100, varVariant},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            VarArrayCreate(row.low, row.high, row.elemType);
            // ADD_FAILURE instead of FAIL, because FAIL would return from the test and leave the
            // remaining rows unchecked.
            ADD_FAILURE() << "no exception";
        } catch (const EVariantArrayCreateError& e) {
            EXPECT_STREQ(e.what(), "Error creating variant or safe array");
        }
    }
}

TEST(VariantArray, EmptyArrayHasHighBoundBelowLow)
{
    // The length is high - low + 1, so 0..-1 holds no elements yet is still an array, and even its
    // low bound is not a valid index.
    Variant a = VarArrayCreate(0, -1, varInteger);
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), -1);
    EXPECT_THROW(VarArrayGet(a, 0), EVariantBadIndexError);

    // An empty array keeps the bounds it was given: with low 10 the high bound reads 9, not -1.
    Variant b = VarArrayCreate(10, 9, varString);
    EXPECT_EQ(VarArrayHighBound(b), 9);
}

TEST(VariantArray, IndexesOutsideTheBoundsRaise)
{
    Variant a = VarArrayCreate(1, 3, varInteger);
    // 0 and 4 sit just outside 1..3. The two extremes catch an offset computed as index - low in
    // 32 bits, where INT32_MIN - 1 overflows.
    const std::int32_t bad[] = {0, 4, -1, INT32_MIN, INT32_MAX};
    for (std::int32_t index : bad) {
        SCOPED_TRACE(index);
        try {
            VarArrayGet(a, index);
            ADD_FAILURE() << "get: no exception";
        } catch (const EVariantBadIndexError& e) {
            EXPECT_STREQ(e.what(), "Variant or safe array index out of bounds");
        }
        // The value comes before the index in VarArrayPut. With two integers a swapped call still
        // compiles, and would here write to index 1, which is valid.
        EXPECT_THROW(VarArrayPut(a, 1, index), EVariantBadIndexError);
    }
    // The second argument is a dimension number counted from 1. These arrays have one dimension,
    // so both 2 and 0 are refused, with the same exception type as a bad element index.
    EXPECT_THROW(VarArrayLowBound(a, 2), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(a, 0), EVariantBadIndexError);
}

TEST(VariantArray, ArrayOperationsOnScalarsRaise)
{
    const Variant scalars[] = {Variant(), Variant::Null(), Variant(1), Variant("a")};
    for (const Variant& s : scalars) {
        SCOPED_TRACE(Describe(s));
        // The table is const, while VarArrayPut and VarArrayRedim modify their argument, so the
        // calls work on a copy.
        Variant v = s;
        try {
            VarArrayLowBound(v);
            ADD_FAILURE() << "no exception";
        } catch (const EVariantNotAnArrayError& e) {
            EXPECT_STREQ(e.what(), "Variant is not an array");
        }
        EXPECT_THROW(VarArrayHighBound(v), EVariantNotAnArrayError);
        EXPECT_THROW(VarArrayGet(v, 0), EVariantNotAnArrayError);
        EXPECT_THROW(VarArrayPut(v, 1, 0), EVariantNotAnArrayError);
        EXPECT_THROW(VarArrayRedim(v, 3), EVariantNotAnArrayError);
        EXPECT_THROW(VarArrayElementType(v), EVariantNotAnArrayError);
    }
}

// Values are converted on the way in, so a read gives back the element kind and not the kind that
// was put. 2.5 becomes 2 because a tie goes to the even neighbour; rounding half up would give 3.
// Currency is shown raw, in ten-thousandths, so 3 reads as 30000. Elements of kind varVariant
// convert nothing: the text "12" stays a string.
TEST(VariantArray, PutConvertsToTheElementKind)
{
    struct Row {
        const char* name;
        TVarType elemType;
        Variant value;
        const char* stored;
    };
    const Row rows[] = {
        {"text into integers", varInteger, Variant("12"), "Integer:12"},
        {"double into integers rounds half to even", varInteger, Variant(2.5), "Integer:2"},
        {"integer into strings", varString, Variant(-7), "String:-7"},
        {"wide text into strings", varString, Variant::WideStr("Щука"), "String:Щука"},
        {"text into wide strings", varOleStr, Variant("Щука"), "OleStr:Щука"},
        {"single into doubles", varDouble, Variant(0.25f), "Double:0.25"},
        {"integer into booleans", varBoolean, Variant(3), "Boolean:True"},
        {"integer into bytes", varByte, Variant(255), "Byte:255"},
        {"integer into currency", varCurrency, Variant(3), "Currency:30000"},
        {"text kept in variants", varVariant, Variant("12"), "String:12"},
        {"int64 kept in variants", varVariant, Variant(12LL), "Int64:12"},
        {"empty into integers", varInteger, Variant(), "Integer:0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Variant a = VarArrayCreate(0, 2, row.elemType);
        VarArrayPut(a, row.value, 1);
        EXPECT_EQ(Describe(VarArrayGet(a, 1)), row.stored);
        EXPECT_EQ(a.VType(), varArray | row.elemType);
    }
}

// Conversion has to succeed before anything is written. A number outside the element's range, such
// as 300 or -1 for a byte, raises EVariantOverflow; a value that cannot become a number at all
// raises EVariantTypeCast.
TEST(VariantArray, FailedPutLeavesTheArrayAndItsSharersUnchanged)
{
    struct Row {
        const char* name;
        TVarType elemType;
        Variant value;
        bool overflow;
    };
    const Row rows[] = {
        {"text that is no number", varInteger, Variant("abc"), false},
        {"null into integers", varInteger, Variant::Null(), false},
        {"300 into bytes", varByte, Variant(300), true},
        {"-1 into bytes", varByte, Variant(-1), true},
        {"array into integers", varInteger, VarArrayCreate(0, 0, varInteger), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Variant a = VarArrayCreate(0, 1, row.elemType);
        // Seven fits both element kinds in the table and differs from the zero of a new element,
        // so a slot that was reset would show as well as one that was overwritten.
        VarArrayPut(a, 7, 0);
        // A second holder of the same elements, so that a put which wrote first and failed later
        // would also be seen through the copy.
        Variant sharer = a;
        if (row.overflow)
            EXPECT_THROW(VarArrayPut(a, row.value, 0), EVariantOverflow);
        else
            EXPECT_THROW(VarArrayPut(a, row.value, 0), EVariantTypeCast);
        EXPECT_EQ(VarArrayGet(a, 0).IntValue(), 7);
        EXPECT_EQ(VarArrayGet(sharer, 0).IntValue(), 7);
    }
}

TEST(VariantArray, CopyThenModifyLeavesTheOriginal)
{
    Variant original = VarArrayCreate(0, 2, varInteger);
    for (int i = 0; i <= 2; ++i)
        VarArrayPut(original, i * 10, i);

    // The copy may share its elements with the original until one of them is written. The test
    // writes through the copy first and through the original later, since detaching must work
    // whichever side changes.
    Variant copy = original;
    VarArrayPut(copy, 99, 1);
    EXPECT_EQ(VarArrayGet(original, 1).IntValue(), 10);
    EXPECT_EQ(VarArrayGet(copy, 1).IntValue(), 99);

    // And the other way round: the original changed after the copy.
    Variant second = original;
    VarArrayPut(original, -1, 2);
    EXPECT_EQ(VarArrayGet(second, 2).IntValue(), 20);
    EXPECT_EQ(VarArrayGet(original, 2).IntValue(), -1);

    // A copy made by assignment over an existing array.
    Variant third = VarArrayOf({1, 2});
    // Assignment drops the two elements third had and takes over those of original. The redim that
    // follows counts as a write, so it must detach third first; otherwise original would also
    // report a high bound of 5.
    third = original;
    VarArrayRedim(third, 5);
    EXPECT_EQ(VarArrayHighBound(original), 2);
    EXPECT_EQ(VarArrayHighBound(third), 5);
}

// Each level detaches by itself. Writing to innerCopy leaves the inner array held by copy alone,
// so the change reaches copy only when innerCopy is put back at index 0, and that put in turn
// detaches copy from outer. A caller changing a nested element has to follow the same three steps:
// get, modify, put back.
TEST(VariantArray, NestedArraysCopyOnWriteAtEachLevel)
{
    Variant inner = VarArrayOf({1, "два"});
    Variant outer = VarArrayOf({inner, 3});
    Variant copy = outer;

    Variant innerCopy = VarArrayGet(copy, 0);
    VarArrayPut(innerCopy, "changed", 1);
    VarArrayPut(copy, innerCopy, 0);

    EXPECT_EQ(VarArrayGet(VarArrayGet(outer, 0), 1).StrValue(), "два");
    EXPECT_EQ(VarArrayGet(inner, 1).StrValue(), "два");
    EXPECT_EQ(VarArrayGet(VarArrayGet(copy, 0), 1).StrValue(), "changed");
}

TEST(VariantArray, RedimKeepsElementsAndFillsWithZero)
{
    Variant a = VarArrayCreate(1, 3, varString);
    VarArrayPut(a, "а", 1);
    VarArrayPut(a, "б", 2);
    VarArrayPut(a, "в", 3);
    // Shares the three elements before any resize, so the checks at the end show that growing,
    // shrinking and emptying a left this holder alone.
    Variant before = a;

    // The argument is the new high bound, not a count, and the low bound stays: 1..3 becomes 1..5,
    // with the two added strings empty.
    VarArrayRedim(a, 5);
    EXPECT_EQ(VarArrayLowBound(a), 1);
    EXPECT_EQ(VarArrayHighBound(a), 5);
    EXPECT_EQ(VarArrayGet(a, 3).StrValue(), "в");
    EXPECT_EQ(Describe(VarArrayGet(a, 5)), "String:");

    VarArrayRedim(a, 1);
    EXPECT_EQ(VarArrayHighBound(a), 1);
    EXPECT_EQ(VarArrayGet(a, 1).StrValue(), "а");
    EXPECT_THROW(VarArrayGet(a, 2), EVariantBadIndexError);

    // Zero is low - 1 here, so the array becomes empty but remains an array. One step further, -1,
    // is refused, and with EVariantBadIndexError rather than the creation error that
    // VarArrayCreate raises for bounds like these.
    VarArrayRedim(a, 0);
    EXPECT_EQ(VarArrayHighBound(a), 0);
    EXPECT_THROW(VarArrayRedim(a, -1), EVariantBadIndexError);

    EXPECT_EQ(VarArrayHighBound(before), 3);
    EXPECT_EQ(VarArrayGet(before, 2).StrValue(), "б");
}

TEST(VariantArray, ArrayOfHoldsCopiesFromZero)
{
    // The elements are of kind varVariant, so each keeps its own kind and Null can stand among
    // numbers and text.
    Variant a = VarArrayOf({1, "текст", Variant::Null(), 2.5});
    EXPECT_EQ(a.VType(), varArray | varVariant);
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), 3);
    EXPECT_EQ(Describe(VarArrayGet(a, 0)), "Integer:1");
    EXPECT_EQ(Describe(VarArrayGet(a, 1)), "String:текст");
    EXPECT_EQ(Describe(VarArrayGet(a, 2)), "Null");
    EXPECT_EQ(Describe(VarArrayGet(a, 3)), "Double:2.5");

    Variant none = VarArrayOf({});
    EXPECT_EQ(VarArrayHighBound(none), -1);
}

TEST(VariantArray, ByteArraysRoundTripTheirBlock)
{
    // 0x80 and 0xFF are here because they would turn negative if the bytes passed through a signed
    // type on the way in or out.
    const std::vector<std::uint8_t> block = {0x00, 0x7F, 0x80, 0xFF, 0x10};
    Variant a = VarArrayFromBytes(block);
    EXPECT_EQ(a.VType(), varArray | varByte);
    EXPECT_EQ(VarArrayLowBound(a), 0);
    EXPECT_EQ(VarArrayHighBound(a), 4);
    EXPECT_EQ(Describe(VarArrayGet(a, 3)), "Byte:255");
    auto view = VarArrayBytes(a);
    EXPECT_EQ(std::vector<std::uint8_t>(view.begin(), view.end()), block);

    Variant copy = a;
    VarArrayPut(copy, 0x41, 0);
    // VarArrayBytes reads the stored block directly, so this checks that the put above detached
    // copy before writing, and not merely that VarArrayGet hides the difference.
    EXPECT_EQ(VarArrayBytes(a)[0], 0x00);
    EXPECT_EQ(VarArrayBytes(copy)[0], 0x41);

    Variant made = VarArrayCreate(0, 1, varByte);
    // The text is converted to a byte before it is stored, so the raw block holds the single value
    // 200 and not characters.
    VarArrayPut(made, "200", 1);
    EXPECT_EQ(VarArrayBytes(made)[1], 200);

    EXPECT_EQ(VarArrayHighBound(VarArrayFromBytes({})), -1);
}

// The array's element kind decides, not its contents: an array of variants is refused even when
// its one element is a byte. The message names the source kind, with the word Array in front only
// when the source is an array.
TEST(VariantArray, BytesOfAnythingButAByteArrayRaise)
{
    struct Row {
        const char* name;
        Variant value;
        const char* message;
    };
    const Row rows[] = {
        {"integer array", VarArrayCreate(0, 1, varInteger),
         "Could not convert variant of type (Array Integer) into type (Array Byte)"},
        {"variant array of bytes", VarArrayOf({std::uint8_t{1}}),
         "Could not convert variant of type (Array Variant) into type (Array Byte)"},
        {"a byte", Variant(std::uint8_t{1}), "Could not convert variant of type (Byte) into type (Array Byte)"},
        {"empty", Variant(), "Could not convert variant of type (Empty) into type (Array Byte)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            VarArrayBytes(row.value);
            ADD_FAILURE() << "no exception";
        } catch (const EVariantTypeCast& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

// --- interfaces -------------------------------------------------------------

TEST(VariantInterface, CopiesShareTheObjectAndCountReferences)
{
    ASSERT_EQ(gAlive, 0);
    // A plain pointer kept only to read RefCount; it adds no reference. It may be used only while
    // a pointer or variant below still holds the object, hence the inner block that contains its
    // uses.
    auto* object = new Counter(42);
    {
        IntfPtr<ICounter> held(object);
        EXPECT_EQ(object->RefCount(), 1);
        Variant v = held;
        EXPECT_EQ(v.VType(), varUnknown);
        EXPECT_EQ(object->RefCount(), 2);
        {
            Variant copy = v;
            Variant again;
            again = copy;
            // Four holders: held, v, copy and again. One copy is constructed and the other
            // assigned, so both paths must add a reference, and leaving the block must bring the
            // count back to 2.
            EXPECT_EQ(object->RefCount(), 4);
            EXPECT_EQ(copy.IntfValue(), v.IntfValue());
        }
        EXPECT_EQ(object->RefCount(), 2);
        // A move hands the reference over. A count of 3 would mean that v had kept its own.
        Variant moved = std::move(v);
        EXPECT_EQ(object->RefCount(), 2);

        IntfPtr<ICounter> back = Supports<ICounter>(moved.IntfValue());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Value(), 42);
        // Supports returns a counted pointer, so back adds a third reference beside held and
        // moved.
        EXPECT_EQ(object->RefCount(), 3);

        Variant arrays = VarArrayCreate(0, 1, varUnknown);
        VarArrayPut(arrays, moved, 0);
        Variant arrayCopy = arrays;
        // The array element is the fourth reference. Copying the array adds none, because both
        // variants still share one block; 5 here would mean the elements were copied at once.
        EXPECT_EQ(object->RefCount(), 4);
        VarArrayPut(arrayCopy, Variant(), 0);  // the copy detaches, then drops its reference
        // Detaching copies the element, for 5 references, and replacing it with nil returns the
        // count to 4. Writing into the shared block without detaching would leave 3 and clear the
        // slot in arrays as well.
        EXPECT_EQ(object->RefCount(), 4);
        EXPECT_EQ(Describe(VarArrayGet(arrayCopy, 0)), "Unknown:nil");
        EXPECT_EQ(Describe(VarArrayGet(arrays, 0)), "Unknown:object");
    }
    EXPECT_EQ(gAlive, 0);
}

TEST(VariantInterface, LastReleaseFreesTheObjectEvenFromAVariant)
{
    ASSERT_EQ(gAlive, 0);
    // The temporary pointer is gone at the end of the statement, leaving the variant as the sole
    // owner. Storing another value over it, or calling Clear as done below for w, must therefore
    // destroy the object at once.
    Variant v = IntfPtr<ICounter>(new Counter(1));
    EXPECT_EQ(gAlive, 1);
    v = 5;
    EXPECT_EQ(gAlive, 0);

    Variant w = IntfPtr<ICounter>(new Counter(2));
    w.Clear();
    EXPECT_EQ(gAlive, 0);
}

TEST(VariantInterface, QueryInterfaceAnswersListedInterfacesAndParents)
{
    IntfPtr<ICounter> counter(new Counter(3));
    Variant v = counter;

    struct Row {
        const char* name;
        bool found;
        bool actual;
    };
    auto named = Supports<INamed>(v.IntfValue());
    auto labelled = Supports<ILabelled>(v.IntfValue());
    // Asked through ILabelled on purpose. ICounter and ILabelled each derive from IInterface
    // without virtual inheritance, so the object has more than one IInterface base, at different
    // addresses. Comparing two references for identity works only if the query picks the same base
    // whichever interface it starts from.
    auto base = Supports<IInterface>(labelled);
    const Row rows[] = {
        {"listed interface", true, static_cast<bool>(Supports<ICounter>(v.IntfValue()))},
        {"second listed interface", true, static_cast<bool>(labelled)},
        {"parent of a listed interface", true, static_cast<bool>(named)},
        {"IInterface itself", true, static_cast<bool>(base)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.found);
    }
    // Stops the test here if either query failed, since the lines below would otherwise call
    // through a null pointer.
    ASSERT_TRUE(named && labelled);
    EXPECT_EQ(named->Name(), "счётчик");
    EXPECT_EQ(labelled->Label(), "label");
    // IInterface is one identity whichever interface it is asked through.
    EXPECT_EQ(base.Get(), Supports<IInterface>(counter).Get());

    // Starts as a non-null value that is never dereferenced, so the null check shows that a
    // refused query clears the output instead of leaving it as it was.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(counter->QueryInterface(IAbsent::kIid, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(Supports<IAbsent>(v.IntfValue()));
    // A null source is a valid input to Supports and gives an empty pointer, so callers can pass
    // IntfValue of a nil interface variant without testing it first.
    EXPECT_FALSE(Supports<ICounter>(static_cast<IInterface*>(nullptr)));
}

}  // namespace

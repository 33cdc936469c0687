// Values of the expression machine: coercion, equality, ordering, truth,
// the stack and the conversions to and from variants.
#include "core/expr/execution_context.h"

#include <gtest/gtest.h>

#include "core/expr/tests/expr_test_util.h"

namespace core {
namespace {

using expr_test::CheckRuns;
using expr_test::RunText;

// Arithmetic, equality and ordering each convert mixed operands by their own rule, so a pair that
// works with one may fail or differ with another.
TEST(ExecutionContext, CoercionEqualityAndOrderingOfMixedValues)
{
    // Arithmetic turns a text into the kind of the other operand: '1' + 2 is 3, and '2.5' + 1
    // fails as 2.5 is no integer. Equality goes the other way and compares the number's text, so
    // '1' = 1 holds and '01' = 1 does not. A boolean makes the other side a boolean, hence TRUE =
    // 5. NULL equals itself, but an ordering with NULL is false both ways. For branching zero
    // counts as true.
    CheckRuns({
        {"string with integer computes with integers", "'1' + 2", "Integer:3"},
        {"letters do not read as an integer", "'a' + 2", "!'a' is not a valid integer value"},
        {"a fraction does not read as an integer", "'2.5' + 1", "!'2.5' is not a valid integer value"},
        {"NULL in arithmetic", "NULL + 1", "!не удалось привести типы операндов"},
        {"NULL equals NULL", "NULL = NULL", "Boolean:True"},
        {"NULL differs from 1", "NULL <> 1", "Boolean:True"},
        {"NULL is not below 1", "NULL < 1", "Boolean:False"},
        {"NULL is not at or above 1", "NULL >= 1", "Boolean:False"},
        {"zero is true for branching", "IF(0, 'yes', 'no')", "String:yes"},
        {"text equals the boolean's name", "'true' = TRUE", "Boolean:True"},
        {"equality counts case", "'Abc' = 'abc'", "Boolean:False"},
        {"ordering ignores case, below", "'Abc' < 'abd'", "Boolean:True"},
        {"ordering ignores case, equal ends", "'abc' >= 'ABC'", "Boolean:True"},
        {"equality never reads text as a number", "'01' = 1", "Boolean:False"},
        {"text equal to the number's text", "'1' = 1", "Boolean:True"},
        {"boolean with a number", "TRUE = 5", "Boolean:True"},
        {"integer with 64-bit", "5 = 5000000000 - 4999999995", "Boolean:True"},
        {"integer with double", "2 = 2.0", "Boolean:True"},
        {"Cyrillic ordering ignores case", "'ёлка' < 'ЖУК'", "Boolean:True"},
        {"64-bit local stays 64-bit", "@x := 10000000000; @x + 1", "Int64:10000000001"},
        {"string of a double uses the comma", "STRING(1.5)", "String:1,5"},
        {"boolean with integer computes with 0 and 1", "TRUE + 1", "Integer:2"},
    });
}

// Numbers of one kind are ordered without the coercions; every operator on
// both sides of equality, for each kind, and the mixed kinds beside them.
TEST(ExecutionContext, OrderingOfNumbersOfOneKind)
{
    // Literals above 2147483647 are 64-bit, the smaller whole ones 32-bit. The fractions .75, .5
    // and .25 have exact binary forms, so the rows on equal ends do not depend on rounding.
    CheckRuns({
        {"integers below", "1 < 2", "Boolean:True"},
        {"integers not below when equal", "2 < 2", "Boolean:False"},
        {"integers at or below when equal", "2 <= 2", "Boolean:True"},
        {"integers above", "-1 > -2", "Boolean:True"},
        {"integers not at or above", "-3 >= -2", "Boolean:False"},
        {"64-bit above", "10000000001 > 10000000000", "Boolean:True"},
        {"64-bit at or below when equal", "10000000000 <= 10000000000", "Boolean:True"},
        {"64-bit below, negative", "-10000000001 < -10000000000", "Boolean:True"},
        {"doubles above", "10.75 > 10.5", "Boolean:True"},
        {"doubles not above when equal", "10.5 > 10.5", "Boolean:False"},
        {"doubles at or above when equal", "10.5 >= 10.5", "Boolean:True"},
        {"doubles below, negative", "-0.5 < -0.25", "Boolean:True"},
        {"integer with double", "10 > 10.5", "Boolean:False"},
        {"integer with 64-bit", "3 < 10000000000", "Boolean:True"},
        {"booleans", "TRUE > FALSE", "Boolean:True"},
        {"texts", "'b' > 'a'", "Boolean:True"},
    });
}

// The separator is used where a text is read as a number and where a number is written as a text.
// Literals in an expression keep the point whatever the setting is: 1.0 and 1.5 are read the same
// under the comma.
TEST(ExecutionContext, FractionReadFromTextWithPointSeparator)
{
    // Has to live through both runs below, as the separator is looked up when the conversion
    // happens. The text reads as a fraction here because the other operand, 1.0, is a double.
    expr_test::ScopedDecimalSeparator point(".");
    EXPECT_EQ(RunText("'2.5' + 1.0"), "Double:3.5");
    EXPECT_EQ(RunText("STRING(1.5)"), "String:1.5");
}

// Reading the whole result as a boolean differs from branching: 0 is false here but true in IF. Of
// the texts only TRUE counts as true, in any case, and NULL fails instead of giving false.
TEST(ExecutionContext, WholeValueReadAsBoolean)
{
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"zero is false", "0", "false"},
        {"nonzero is true", "7", "true"},
        {"text TRUE in any case", "'tRuE'", "true"},
        {"other text is false", "'yes'", "false"},
        {"NULL fails", "NULL", "!не удалось привести типы операндов"},
        {"empty text is NULL", "", "!не удалось привести типы операндов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEvaluableExpression e;
        e.SetExpression(c.text);
        std::string got;
        try {
            got = e.ExecForBool() ? "true" : "false";
        } catch (const EEvalError& err) {
            got = std::string("!") + err.what();
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Values of different widths lie on one byte stack, so each must come back with its own kind and
// width and in reverse order.
TEST(ExecutionContext, StackKeepsKindsAndGrows)
{
    TEvaluableExpression owner;
    TExecutionContext c(&owner);
    c.PushNull();
    c.PushBool(true);
    c.PushInt(-5);
    c.PushInt64(1LL << 40);
    c.PushDouble(2.25);
    c.PushDupStr("тест");
    EXPECT_EQ(c.TosType(), vkString);
    // Four Cyrillic letters of two bytes each and one byte more.
    EXPECT_EQ(c.TosWidth(), 9u);
    TStackValue v;
    // Depth 0 is the top. Counting down from the text, 2.25 is at 1, the 64-bit value at 2 and -5
    // at 3. The value is copied out and stays on the stack, as the pops below show.
    c.GetAtDepth(3, v);
    EXPECT_EQ(v.kind, vkInt);
    EXPECT_EQ(v.i, -5);
    // Many values force the 256-byte stack to double several times.
    for (int i = 0; i < 200; ++i) c.PushInt64(i);
    // ASSERT ends the test at the first wrong value; after it the later pops would be out of step
    // and only repeat the failure.
    for (int i = 199; i >= 0; --i) ASSERT_EQ(c.PopInt64(), i);
    EXPECT_EQ(c.PopStr(), "тест");
    EXPECT_EQ(c.PopDouble(), 2.25);
    EXPECT_EQ(c.PopInt64(), 1LL << 40);
    EXPECT_EQ(c.PopInt(), -5);
    EXPECT_TRUE(c.PopBool());
    // Asking whether the top is NULL also takes it off, which leaves the stack empty for the next
    // check.
    EXPECT_TRUE(c.PopIsNull());
    EXPECT_TRUE(c.IsEmpty());
    // Popping from an empty stack is an evaluation error, while Drop and GetAtDepth beyond the
    // stack raise the general Exception, which a handler for EEvalError alone does not catch.
    EXPECT_EQ(expr_test::ErrorClass([&] { c.Pop(v); }), "EEvalError");
    EXPECT_EQ(expr_test::ErrorClass([&] { c.Drop(1); }), "Exception");
    EXPECT_EQ(expr_test::ErrorClass([&] { c.GetAtDepth(0, v); }), "Exception");
}

// Each Pop method converts what it finds on top, and some of the conversions lose data without an
// error.
TEST(ExecutionContext, PopConversions)
{
    TEvaluableExpression owner;
    TExecutionContext c(&owner);
    // The value is 2^32 + 5, so cutting it to 32 bits leaves 5.
    c.PushInt64(0x1'0000'0005LL);
    EXPECT_EQ(c.PopInt(), 5) << "low 32 bits";
    c.PushDouble(-2.7);
    EXPECT_EQ(c.PopInt(), -2) << "toward zero";
    c.PushDupStr("12");
    EXPECT_EQ(c.PopInt64(), 12);
    // A boolean is refused here, although TRUE + 1 in an expression gives 2: that conversion
    // belongs to the arithmetic, not to PopInt.
    c.PushBool(true);
    EXPECT_EQ(expr_test::ErrorClass([&] { c.PopInt(); }), "EEvalError");
    // A whole number is read as a count of days, with no time of day.
    c.PushInt(3);
    EXPECT_EQ(c.PopDateTime(), 3.0);
    c.PushBool(false);
    EXPECT_EQ(c.PopStr(), "FALSE");
    c.PushInt64(-9000000000LL);
    EXPECT_EQ(c.PopStr(), "-9000000000");
    // NULL has no text here, unlike in STRING(NULL), which gives an empty one.
    c.PushNull();
    EXPECT_EQ(expr_test::ErrorClass([&] { c.PopStr(); }), "EEvalError");
}

// The stack has fewer kinds than variants have types, so a round trip may widen a value: small
// integers come back as Integer, and singles, currencies and dates as Double.
TEST(ExecutionContext, VariantsToValuesAndBack)
{
    struct Case {
        const char* name;
        rtl::Variant in;
        std::string out;  // after a round trip through the stack
    };
    // An unsigned 32-bit value is stored by size: 7 becomes an Integer, while 3000000000 is above
    // 2147483647 and becomes an Int64. A signed 64-bit value stays Int64 even when it is as small
    // as -5. The raw currency 12345 is 1.2345.
    const Case cases[] = {
        {"empty is NULL", rtl::Variant(), "Null"},
        {"null", rtl::Variant::Null(), "Null"},
        {"small integer", rtl::Variant(static_cast<short>(-3)), "Integer:-3"},
        {"byte", rtl::Variant(static_cast<unsigned char>(200)), "Integer:200"},
        {"word", rtl::Variant(static_cast<unsigned short>(60000)), "Integer:60000"},
        {"long word below 2^31", rtl::Variant(7u), "Integer:7"},
        {"long word from 2^31", rtl::Variant(3000000000u), "Int64:3000000000"},
        {"64-bit", rtl::Variant(static_cast<long long>(-5)), "Int64:-5"},
        {"single", rtl::Variant(1.5f), "Double:1.5"},
        {"currency", rtl::Variant(rtl::Currency::FromRaw(12345)), "Double:1.2345"},
        {"date", rtl::Variant(rtl::TDateTime(2.5)), "Double:2.5"},
        {"wide text", rtl::Variant::WideStr("ъ"), "String:ъ"},
        {"boolean", rtl::Variant(true), "Boolean:True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEvaluableExpression owner;
        TExecutionContext ctx(&owner);
        ctx.PushVariant(c.in);
        rtl::Variant v;
        ctx.PopVariant(v);
        EXPECT_EQ(rtl::testing::Describe(v), c.out);
    }
    TEvaluableExpression owner;
    TExecutionContext ctx(&owner);
    // Types without a conversion are refused on the push, with their type number in the message. A
    // signed byte is among them although the unsigned byte above is accepted.
    EXPECT_EQ(expr_test::Outcome([&] {
                  ctx.PushVariant(rtl::Variant(static_cast<signed char>(1)));
                  return rtl::Variant();
              }),
              "!unsupported variant type 16");
    EXPECT_EQ(expr_test::Outcome([&] {
                  ctx.PushVariant(rtl::VarArrayOf({rtl::Variant(1)}));
                  return rtl::Variant();
              }),
              "!unsupported variant type 8204");
}

TEST(ExecutionContext, TaggedConstantsToValues)
{
    struct Case {
        const char* name;
        TVarRec in;
        std::string out;
    };
    // A character becomes a text of one letter, and the various string forms all end as String.
    // The raw currency 25000 is 2.5. A variant is unpacked to the value it holds, and a pointer
    // has no kind on the stack.
    const Case cases[] = {
        {"integer", TVarRec::OfInteger(4), "Integer:4"},
        {"boolean", TVarRec::OfBoolean(true), "Boolean:True"},
        {"character", TVarRec::OfChar(U'ж'), "String:ж"},
        {"extended", TVarRec::OfExtended(0.5), "Double:0.5"},
        {"short string", TVarRec::OfShortString("ab"), "String:ab"},
        {"zero-terminated string", TVarRec::OfPChar("cd"), "String:cd"},
        {"string", TVarRec::OfAnsiString("ef"), "String:ef"},
        {"currency", TVarRec::OfCurrency(rtl::Currency::FromRaw(25000)), "Double:2.5"},
        {"variant", TVarRec::OfVariant(rtl::Variant(9)), "Integer:9"},
        {"64-bit", TVarRec::OfInt64(1LL << 33), "Int64:8589934592"},
        {"pointer", TVarRec::OfPointer(nullptr), "!unsupported vrec type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEvaluableExpression owner;
        TExecutionContext ctx(&owner);
        EXPECT_EQ(expr_test::Outcome([&] {
                      // A refused type throws here, so the pop below is not reached and the
                      // outcome is the message.
                      ctx.PushVarRec(c.in);
                      rtl::Variant v;
                      ctx.PopVariant(v);
                      return v;
                  }),
                  c.out);
    }
}

TEST(ExecutionContext, LocalsAreChecked)
{
    TEvaluableExpression owner;
    TExecutionContext c(&owner);
    // Locals need their number set first; with one local, 0 is the only valid index.
    c.SetNumLocalVars(1);
    c.PushInt(4);
    c.SetLocalVar(0);
    c.PushLocalVar(0);
    EXPECT_EQ(c.PopInt(), 4);
    // Index 1 equals the number of locals, the first value out of range.
    EXPECT_EQ(expr_test::Outcome([&] {
                  c.PushLocalVar(1);
                  return rtl::Variant();
              }),
              "!invalid local var index: 1");
}

}  // namespace
}  // namespace core

// Evaluable expressions: preparing, running, parameters, variables and the
// variable lists; the data-set filter over a fake data set.
#include "core/expr/evaluable_expression.h"

#include <gtest/gtest.h>

#include <map>

#include "core/expr/ds_filter_expression.h"
#include "core/expr/tests/expr_test_util.h"

namespace core {
namespace {

using expr_test::Outcome;

// Counts compilations.
class TCountingExpression : public TEvaluableExpression {
public:
    // The counts below rely on this hook being called once for each compilation and not for each
    // run. It does not call the base version.
    void CheckVarNames() override { ++compilations; }
    int compilations = 0;
};

// Setting a text does not compile it; the first run or Prepare does. A text that differs only in
// the spaces around it keeps the code already made.
TEST(EvaluableExpression, SameTrimmedTextKeepsTheCode)
{
    TCountingExpression e;
    e.SetExpression("a");
    // A name that is neither a field nor a known variable reads as NULL and is no error.
    EXPECT_TRUE(e.ExecForValue().IsNull());
    e.SetExpression("  a ");
    // Checked before the next run, which would otherwise compile the text and hide that the code
    // had been dropped.
    EXPECT_TRUE(e.Prepared());
    EXPECT_TRUE(e.ExecForValue().IsNull());
    EXPECT_EQ(e.compilations, 1);
    // A different text drops the code at once, and the second compilation comes only with Prepare.
    e.SetExpression("b");
    EXPECT_FALSE(e.Prepared());
    e.Prepare();
    EXPECT_EQ(e.compilations, 2);
}

// Each "?" takes its value by position. Running without values fails, and so does giving a number
// of values other than the number of marks.
TEST(EvaluableExpression, UnnamedParameters)
{
    TEvaluableExpression e;
    e.SetExpression("? > ?");
    EXPECT_EQ(Outcome([&] { return rtl::Variant(e.ExecForBool()); }), "!unnamed parameters are not set");
    const TVarRec three[] = {TVarRec::OfInteger(1), TVarRec::OfInteger(2), TVarRec::OfInteger(3)};
    EXPECT_EQ(Outcome([&] {
                  e.AssignUnnamedParams(three);
                  return rtl::Variant();
              }),
              "!parameter count mismatch");
    // The order matters: the first mark gets "b" and the second "a", so 'b' > 'a' is true, and
    // values bound the other way round would give false.
    const TVarRec two[] = {TVarRec::OfAnsiString("b"), TVarRec::OfAnsiString("a")};
    e.AssignUnnamedParams(two);
    EXPECT_TRUE(e.ExecForBool());
    EXPECT_TRUE(e.ExecForBool()) << "values stay assigned";
}

// Follows the variables through two runs: what a run assigns can be read after it, and the next
// run starts again from the input variables.
TEST(EvaluableExpression, VariablesOfARun)
{
    TEvaluableExpression e;
    rtl::Variant v;
    // The value of the last statement is the result, here 5 + 1 = 6. It is also kept among the
    // variables under the name "<result>".
    e.SetExpression("x := 5; x + 1");
    e.ExecForValue(v);
    EXPECT_EQ(rtl::testing::Describe(v), "Integer:6");
    EXPECT_EQ(rtl::testing::Describe(e.GetVars().Get("x")), "Integer:5");
    EXPECT_EQ(rtl::testing::Describe(e.GetVars().Get("<result>")), "Integer:6");
    // Input variables outlive a run, unlike x, which the first run assigned itself and the second
    // no longer has.
    e.GetInputVars().Put("y", rtl::Variant(1));
    e.SetExpression("y");
    e.ExecForValue(v);
    EXPECT_FALSE(e.GetVars().Includes("x")) << "a run starts from the input variables";
    EXPECT_EQ(rtl::testing::Describe(v), "Integer:1");
    // Hands the list over to the caller, so the values live on without the expression, which is
    // left with an empty list. Names ignore case: "Y" finds y.
    std::unique_ptr<TVarList> taken = e.ExtractVars();
    EXPECT_TRUE(taken->Includes("Y"));
    EXPECT_EQ(e.GetVars().Count(), 0);
}

// Shows the order of the sources. A parameter is asked of the callback first and then looked up in
// the input variables; if neither has it, the run fails, where a plain variable would read as
// NULL.
TEST(EvaluableExpression, NamedParameters)
{
    TEvaluableExpression e;
    e.SetExpression(":P");
    EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), "!параметр \"P\" не найден");
    e.GetInputVars().Put("P", rtl::Variant(3));
    EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), "Integer:3");
    // The input variable P still holds 3, so the result 4 shows that the callback wins.
    e.SetOnGetParam([](std::string_view name, rtl::Variant& value) {
        if (name == "P") value = rtl::Variant(4);
    });
    EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), "Integer:4");
    // The callback leaves the value alone for names it does not know, and the lookup then goes on
    // to the variables: "h" comes from here and "o" from the input variable.
    e.SetOnGetVar([](std::string_view name, rtl::Variant& value) {
        if (name == "hooked") value = rtl::Variant("h");
    });
    e.SetExpression("hooked || other");
    e.GetInputVars().Put("other", rtl::Variant("o"));
    EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), "String:ho");
}

// A failed run must not spoil the next one: the stack is emptied, while assignments made before
// the failure stay readable.
TEST(EvaluableExpression, RunErrorsResetTheContextAndKeepAssignments)
{
    TEvaluableExpression e;
    // The first statement has finished when the division fails, so x keeps 1.
    e.SetExpression("x := 1; 1 / 0");
    EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), "!Division by zero");
    EXPECT_TRUE(e.Context().IsEmpty());
    EXPECT_EQ(rtl::testing::Describe(e.GetVars().Get("x")), "Integer:1");
    // The syntax error comes out of the run, as setting the text compiles nothing. The expression
    // stays unprepared.
    e.SetExpression("x +");
    EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), "!неожиданное завершение выражения");
    EXPECT_FALSE(e.Prepared());
}

TEST(VarList, PutGetAndPairs)
{
    TVarList list;
    list.Put("a", rtl::Variant(1));
    list.Put("Б", rtl::Variant(2));
    list.Put("c", rtl::Variant(3));
    EXPECT_EQ(list.IndexOf("б"), 1);
    // Putting an empty variant removes the pair, and "A" meets the pair "a" because names ignore
    // case. The count goes from 3 to 2 and "Б" moves from index 1 to 0, so an index must not be
    // kept across a Put.
    list.Put("A", rtl::Variant());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).name, "Б") << "later pairs move up";
    EXPECT_TRUE(list.Get("absent").IsEmpty());
    list.Put("new", rtl::Variant());
    EXPECT_FALSE(list.Includes("new"));
    EXPECT_EQ(list.GetInt("c"), 3);
    EXPECT_EQ(list.GetFloat("absent"), 0.0);
    // Null is a different value from the empty variant that removes a pair; GetInt reads it as 0.
    list.Put("n", rtl::Variant::Null());
    EXPECT_EQ(list.GetInt("n"), 0);

    struct Case {
        const char* name;
        std::vector<TVarRec> pairs;
        std::string error;
    };
    // The array alternates names and values. A name may be a string, a zero-terminated string or a
    // single character; a value must be of a type that has a variant form, which a pointer has
    // not.
    const Case cases[] = {
        {"odd count", {TVarRec::OfAnsiString("A"), TVarRec::OfInteger(1), TVarRec::OfAnsiString("B")},
         "expected even-count array"},
        {"name not a text", {TVarRec::OfInteger(1), TVarRec::OfInteger(1)}, "expected a string"},
        {"value without a variant", {TVarRec::OfAnsiString("A"), TVarRec::OfPointer(nullptr)}, "unsupported vrec type"},
        {"good pairs", {TVarRec::OfChar(U'Ж'), TVarRec::OfExtended(0.5), TVarRec::OfPChar("p"), TVarRec::OfInt64(7)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVarList l;
        // Stays empty when nothing is thrown, which is what the row of good pairs expects.
        std::string error;
        try {
            l.PutPairs(c.pairs);
        } catch (const rtl::Exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
    }
    TVarList l;
    // Takes the good pairs by their place in the table, so a row put in before them needs this
    // index changed too.
    l.PutPairs(cases[3].pairs);
    EXPECT_EQ(rtl::testing::Describe(l.Get("ж")), "Double:0.5");
    EXPECT_EQ(rtl::testing::Describe(l.Get("p")), "Int64:7");
}

// A data set of one record: fields by name with kind, type and value.
class TFakeDataSet : public IFilterDataSet {
public:
    // The flag data is false for a calculated field, and type, not the kind of the variant in
    // value, tells the filter how to read the field.
    struct Field {
        std::string name;
        bool data;
        TFilterFieldType type;
        rtl::Variant value;
    };
    std::vector<Field> fields;

    // Compares names exactly. The answer -1 means "no such field", and the filter then treats the
    // name as a variable.
    std::int32_t FilterFieldIndex(std::string_view name) override
    {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == name) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    // This and the two methods below do not check the index; they rely on getting one that
    // FilterFieldIndex returned.
    bool FilterFieldIsData(std::int32_t index) override { return fields[index].data; }
    TFilterFieldType FilterFieldType(std::int32_t index) override { return fields[index].type; }
    rtl::Variant FilterFieldValue(std::int32_t index) override { return fields[index].value; }
};

TEST(DsFilterExpression, FieldsByType)
{
    TFakeDataSet ds;
    // The values are chosen to be told apart after conversion: the raw currency 525000 is 52.5
    // with its four decimal places, 1 << 40 needs 64 bits, and the fraction .25 of a day is 6
    // o'clock.
    ds.fields = {
        {"NAME", true, TFilterFieldType::String, rtl::Variant("Дизель")},
        {"QTY", true, TFilterFieldType::Integer, rtl::Variant(5)},
        {"PRICE", true, TFilterFieldType::Currency, rtl::Variant(rtl::Currency::FromRaw(525000))},
        {"PAID", true, TFilterFieldType::Boolean, rtl::Variant(true)},
        {"BIG", true, TFilterFieldType::LargeInt, rtl::Variant(static_cast<long long>(1) << 40)},
        {"WHEN", true, TFilterFieldType::DateTime, rtl::Variant(rtl::TDateTime(45000.25))},
        {"NOTE", true, TFilterFieldType::Other, rtl::Variant("memo")},
        {"EMPTY", true, TFilterFieldType::Integer, rtl::Variant::Null()},
        {"TOTAL", false, TFilterFieldType::Float, rtl::Variant(26.25)},
    };
    struct Case {
        const char* name;
        const char* text;
        std::string result;
        bool dataOnly;
    };
    // The field type decides: NOTE holds a plain text but fails because its type is Other. A NULL
    // value passes whatever its field type is, and one calculated field is enough to clear the
    // flag.
    const Case cases[] = {
        {"text field", "NAME LIKE 'Диз%'", "Boolean:True", true},
        {"integer field", "QTY * 2", "Integer:10", true},
        {"currency field as a double", "PRICE", "Double:52.5", true},
        {"boolean field", "PAID", "Boolean:True", true},
        {"large integer field", "BIG", "Int64:1099511627776", true},
        {"date-time field", "HOUR(WHEN)", "Integer:6", true},
        {"memo field", "NOTE", "!Unsupprted field type", true},
        {"null field", "EMPTY IS NULL", "Boolean:True", true},
        {"calculated field clears the flag", "TOTAL > 0", "Boolean:True", false},
        {"other names are variables", "QTY + COALESCE(unknown, 1)", "Integer:6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new expression for each row, so that a flag cleared by TOTAL does not carry over to
        // the next one.
        TdsFilterExpression e(ds);
        e.SetExpression(c.text);
        EXPECT_EQ(Outcome([&] { return e.ExecForValue(); }), c.result);
        // Read after the run, and also after the failed one: the memo field is refused but still
        // counts as a data field.
        EXPECT_EQ(e.DataFieldsOnly(), c.dataOnly);
    }
}

}  // namespace
}  // namespace core

/*
 * Checks how report text becomes values and lines: splitting text around bracketed fields,
 * splitting argument lists, evaluating expressions and wrapping text to a width. The tests run
 * tables of cases through one function and print the case name on failure. Expressions ask a fake
 * host for fields, variables, aggregates and report functions; its canned answers show in the
 * result which route was taken, and its records show what was requested.
 */
#include "data/report/report_expr.h"

#include <gtest/gtest.h>

#include "platform/rtl/variant_convert.h"

namespace report {
namespace {

struct SplitCase {
    const char* name;
    const char* text;
    // For SplitTextFields the parts alternate literal, field, literal, so a field sits at an odd
    // index and an empty literal is kept to hold that order: "[Name]" gives "", "Name", "".
    // SplitArguments cases hold just the arguments.
    std::vector<std::string> parts;
};

TEST(ReportText, SplitsLiteralsAndFields)
{
    const SplitCase cases[] = {
        {"plain text", "Итого", {"Итого"}},
        {"one field", "[Name]", {"", "Name", ""}},
        {"fields among text", "стр. [PAGE] из [TOTALPAGES]", {"стр. ", "PAGE", " из ", "TOTALPAGES", ""}},
        {"bracketed name inside a field", "[[Имя поля] * 2]", {"", "[Имя поля] * 2", ""}},
        {"closing bracket inside a string", "[']' || Name]!", {"", "']' || Name", "!"}},
        {"unclosed field stays literal", "a [b", {"a [b"}},
        {"empty field", "[]", {"", "", ""}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitTextFields(c.text), c.parts) << c.name;
}

TEST(ReportText, SplitsArgumentsAtTopLevelCommas)
{
    // Blank text means no arguments, yet a gap between commas counts as one: "a,,b" gives three
    // parts, the middle one empty.
    const SplitCase cases[] = {
        {"none", "  ", {}},
        {"one", "Amount", {"Amount"}},
        {"two trimmed", " Amount ,  'Sales' ", {"Amount", "'Sales'"}},
        {"comma in a string", "'a,b', c", {"'a,b'", "c"}},
        {"comma in a call", "MAX(a, b), c", {"MAX(a, b)", "c"}},
        {"comma in a bracketed name", "[x,y], z", {"[x,y]", "z"}},
        {"empty middle", "a,,b", {"a", "", "b"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitArguments(c.text), c.parts) << c.name;
}

// A host with one field and a record of what the expression asked for.
class FakeHost : public IExprHost {
public:
    // Index 0 stands for all four accepted names, so each reads as 7; -1 says the name is no
    // field. Year and Upper are also names of language functions, which tests that a field wins
    // unless the name is called.
    int BindField(std::string_view name) override { return name == "F" || name == "Src.F" || name == "Year" || name == "Upper" ? 0 : -1; }
    // The value 7 and the display text differ on purpose: a result shows whether it came from
    // FieldValue or FieldText.
    rtl::Variant FieldValue(int) override { return rtl::Variant(7); }
    std::string FieldText(int) override { return "семь"; }
    rtl::Variant Variable(std::string_view name) override
    {
        variables.emplace_back(name);
        return name == "PAGE" ? rtl::Variant(3) : rtl::Variant();
    }
    int RegisterAggregate(TAggregateFn fn, const std::string& arg, const std::string& band) override
    {
        // Recorded as function number, argument text and band, so SUM(F * 2, 'Sales') leaves "0:F
        // * 2:Sales". A missing band leaves the last part empty.
        aggregates.push_back(std::to_string(static_cast<int>(fn)) + ":" + arg + ":" + band);
        return static_cast<int>(aggregates.size()) - 1;
    }
    // Ids count from 0, so the first aggregate is worth 100 and SUM(F * 2, 'Sales') + 1 comes to
    // 101.
    rtl::Variant AggregateValue(int id) override { return rtl::Variant(100 + id); }
    rtl::Variant CallFunction(const std::string& name, const std::vector<std::string>& args) override
    {
        calls.push_back(name + "/" + std::to_string(args.size()));
        // The result is the argument count: three arguments give 3, and the + 1 in that case makes
        // 4.
        return rtl::Variant(static_cast<int>(args.size()));
    }
    std::vector<std::string> variables, aggregates, calls;
};

struct ExprCase {
    const char* name;
    const char* text;
    const char* value;
    std::vector<std::string> aggregates;
    std::vector<std::string> calls;
};

TEST(ReportExpression, AdditionsAreCutOutBeforeTheLanguageSeesThem)
{
    const ExprCase cases[] = {
        {"field", "F + 1", "8", {}, {}},
        {"qualified field", "Src.F * 2", "14", {}, {}},
        {"system variable", "PAGE * 10", "30", {}, {}},
        {"aggregate with its band", "SUM(F * 2, 'Sales') + 1", "101", {"0:F * 2:Sales"}, {}},
        {"count without argument", "COUNT()", "100", {"1::"}, {}},
        {"one-argument MIN is an aggregate", "MIN(F)", "100", {"3:F:"}, {}},
        {"two-argument MIN is the language's", "MIN(F, 2)", "2", {}, {}},
        {"report function with argument texts", "GETWAREPROPBYNAME(F, 'Ценник', '') + 1", "4", {},
         {"GETWAREPROPBYNAME/3"}},
        {"language function stays", "UPPER('аб')", "АБ", {}, {}},
        {"names inside strings are left alone", "'SUM(F) PAGE'", "SUM(F) PAGE", {}, {}},
        {"keyword IF is no report function", "IF(F > 1, 'да', 'нет')", "да", {}, {}},
        {"nested in a language call", "ABS(SUM(F))", "100", {"0:F:"}, {}},
        {"field named like a language function", "Year * 2", "14", {}, {}},
        {"language function still called", "UPPER('ab') || Upper", "AB7", {}, {}},
    };
    for (const ExprCase& c : cases) {
        // A new host for each case restarts aggregate ids at 0 and keeps one case's records out of
        // the next.
        FakeHost host;
        TReportExpression e(host, c.text);
        EXPECT_EQ(rtl::VarToStr(e.Evaluate()), c.value) << c.name << " (" << e.Rewritten() << ")";
        EXPECT_EQ(host.aggregates, c.aggregates) << c.name;
        EXPECT_EQ(host.calls, c.calls) << c.name;
    }
}

TEST(ReportExpression, LoneFieldKeepsItsDisplayTextAndLoneDateItsKind)
{
    FakeHost host;
    TReportExpression field(host, " F ");
    bool lone = false;
    EXPECT_EQ(field.EvaluateText(lone), "семь");
    EXPECT_TRUE(lone);
    // Adding 0 leaves the value at 7 but makes it a computation, so the plain value is printed
    // instead of the display text. The flag is still true from the call above, so EvaluateText has
    // to clear it itself.
    TReportExpression sum(host, "F + 0");
    EXPECT_EQ(sum.EvaluateText(lone), "7");
    EXPECT_FALSE(lone);
}

}  // namespace
}  // namespace report

#include "data/report/text_metrics.h"

namespace report {
namespace {

struct WrapCase {
    const char* name;
    std::string text;
    double width;  // in characters of the estimated 10 pt font
    bool wrap;
    std::vector<std::string> lines;
};

TEST(ReportText, WrapsAtWordsCutsLongWordsAndKeepsLineFeeds)
{
    TEstimatedMetrics m;
    const TFontSpec font;
    const double ch = m.TextWidth(font, "ж");
    // Widths count characters, not bytes: ten Cyrillic letters at width 4 are cut 4 + 4 + 2. At
    // width 8 "раз два" takes 7, and adding " три" would need 11, so the line breaks there.
    const WrapCase cases[] = {
        {"fits", "два слова", 20, true, {"два слова"}},
        {"wraps between words", "раз два три четыре", 8, true, {"раз два", "три", "четыре"}},
        {"line feeds always break", "а\nб\r\nв", 20, true, {"а", "б", "в"}},
        {"long word is cut", "абвгдежзий", 4, true, {"абвг", "дежз", "ий"}},
        {"no wrap keeps the line", "раз два три", 3, false, {"раз два три"}},
        {"blanks collapse between wrapped words", "раз   два", 5, true, {"раз", "два"}},
        {"empty text is one empty line", "", 5, true, {""}},
    };
    for (const WrapCase& c : cases) {
        // The extra 0.01 keeps rounding from breaking a line that fits its width exactly.
        EXPECT_EQ(WrapText(m, font, c.text, c.width * ch + 0.01, c.wrap), c.lines) << c.name;
    }
    // A very long word is cut in time proportional to its length.
    const std::string word(200000, 'x');
    const auto lines = WrapText(m, font, word, 10 * ch + 0.01, true);
    EXPECT_EQ(lines.size(), 20000u);
}

}  // namespace
}  // namespace report

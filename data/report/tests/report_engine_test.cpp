/*
 * Runs report templates, mostly short XML texts, through the report engine and compares the
 * prepared pages with what should come out: texts in print order, positions, page breaks and
 * errors. A test reads a template with ReadOk, registers in-memory rows in a TReportDataSources,
 * builds a TReportEngine over both, sets variables and hooks, and then calls Prepare or, for
 * several parts, PrepareComposite. Expected texts depend on the order of items within a page, so
 * most checks compare whole lists or neighbouring indexes. Report functions, program values and
 * the log handler are shared by the whole process, so the tests that set them also take them back.
 */
#include "data/report/report_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "core/base/runtime/log.h"
#include "data/db/record_set.h"
#include "data/report/program_values.h"
#include "data/report/report_xml.h"
#include "data/report/tests/shift_report_fixture.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace report {
namespace {

using testing::Money;
using testing::TShiftTables;

// Checks with EXPECT, not ASSERT, because a fatal gtest assertion can only stand in a function
// returning void. After a failed read the test therefore goes on with whatever template the result
// holds, and r.message in the failure output tells why.
TReportTemplate ReadOk(const std::string& xml)
{
    TTemplateReadResult r = ReadTemplateXml(xml);
    EXPECT_EQ(r.status, TTemplateReadStatus::Ok) << r.message;
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // template would be copied.
    return std::move(r.tmpl);
}

// Every text of the report, page after page, in page order.
std::vector<std::string> AllTexts(const TPreparedReport& r)
{
    // Texts of different pages are joined without a separator, so neighbours in the result may
    // come from two pages, with a page footer and the next page's header between the body lines.
    std::vector<std::string> out;
    for (std::size_t p = 0; p < r.pages.size(); ++p) {
        for (std::string& t : r.PageTexts(p)) out.push_back(std::move(t));
    }
    return out;
}

// Gives the first match, and texts.size() when the text is absent, because find then returns
// end(). Callers have to compare the result with the size before using it as an index or in an
// order check.
std::size_t IndexOf(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<std::size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

// Holds the shift tables, the sources and the layout for the TEST_F cases. gtest builds a new
// fixture object for every test, so a test may change tmpl or the tables without affecting another
// one.
class ShiftReport : public ::testing::Test {
protected:
    // 300 sales are enough for the report to pass three pages, which the page tests need. Members
    // are destroyed in reverse order, so the tables outlive the sources they are registered in.
    TShiftTables tables{300};
    TReportDataSources sources;
    TReportTemplate tmpl = ReadOk(testing::kShiftLayout);

    // Prepares the shift report with the engine local to the call; the result is owned by the
    // caller and outlives that engine. It also leaves sources filled, which a test relies on when
    // it builds a second engine afterwards.
    std::unique_ptr<TPreparedReport> Run()
    {
        tables.Register(sources);
        TReportEngine engine(tmpl, sources);
        engine.SetVariable("Station", "АЗС №7");
        // A fixed moment keeps a printed date or time independent of when the test runs.
        engine.SetNow(rtl::EncodeDateTime(2026, 12, 16, 9, 5, 0, 0));
        return engine.Prepare();
    }
};

TEST_F(ShiftReport, EveryPageCarriesItsNumberOfTheTotalAtTheTop)
{
    const auto r = Run();
    // With more than three pages there is a first page, a last one and pages between them. The
    // assertion is fatal because the loop below would check nothing on an empty report.
    ASSERT_GT(r->pages.size(), 3u);
    for (std::size_t p = 0; p < r->pages.size(); ++p) {
        const std::vector<std::string> texts = r->PageTexts(p);
        ASSERT_FALSE(texts.empty());
        // The total is known only when the last page has been broken, yet page 1 must already show
        // it. Page indexes start at 0 and printed numbers at 1, hence p + 1.
        EXPECT_EQ(texts.front(), "стр. " + std::to_string(p + 1) + " из " + std::to_string(r->pages.size()))
            << "page " << p + 1;
        EXPECT_EQ(texts.back(), "Станция АЗС №7") << "page footer of page " << p + 1;
        // The first page carries the report title between the page header and the column header,
        // so there the column header has index 1 + 1 = 2; on later pages it is at index 1.
        EXPECT_EQ(texts[1 + (p == 0 ? 1 : 0)], "ТРК") << "column header of page " << p + 1;
    }
    EXPECT_EQ(r->PageTexts(0)[1], "Сменный отчет АЗС №7");
    EXPECT_EQ(r->title, "Сменный отчет");
}

TEST_F(ShiftReport, GroupsProductsAndSalesComeInOrderWithTheirSums)
{
    const auto r = Run();
    const std::vector<std::string> texts = AllTexts(*r);
    const std::size_t petrol = IndexOf(texts, "Вид: Бензин");
    const std::size_t ai92 = IndexOf(texts, "АИ-92");
    // The totals are computed by the fixture from its own rows and indexed by product id, where 1
    // is АИ-92 and 3 is ДТ. The expected sums thus do not come from the engine.
    const std::size_t ai92Total = IndexOf(texts, "Итого по АИ-92: " + Money(tables.amountByProduct[1]));
    const std::size_t ai95 = IndexOf(texts, "АИ-95");
    const std::size_t petrolTotal = IndexOf(texts, "Итого Бензин: " + Money(tables.KindTotal("Бензин")));
    const std::size_t diesel = IndexOf(texts, "Вид: Дизель");
    const std::size_t dieselTotal = IndexOf(texts, "Итого Дизель: " + Money(tables.KindTotal("Дизель")));
    const std::size_t total = IndexOf(texts, "Всего: " + Money(tables.Total()));
    const std::size_t count = IndexOf(texts, "Продаж: 300");
    // A text that was not found has the index texts.size(), which could still satisfy an EXPECT_LT
    // below as the larger side. The fatal check rules that out and also keeps the later lookups
    // near ai92 meaningful.
    for (std::size_t at : {petrol, ai92, ai92Total, ai95, petrolTotal, diesel, dieselTotal, total, count}) {
        ASSERT_LT(at, texts.size());
    }
    EXPECT_LT(petrol, ai92);
    EXPECT_LT(ai92, ai92Total);
    EXPECT_LT(ai92Total, ai95);
    EXPECT_LT(ai95, petrolTotal);
    EXPECT_LT(petrolTotal, diesel);
    EXPECT_LT(diesel, dieselTotal);
    EXPECT_LT(dieselTotal, total);
    // Total and count belong together at the end, so they must be direct neighbours, while the
    // pairs above may have other lines between them.
    EXPECT_EQ(total + 1, count);
    // The first sale of АИ-92 (sale 0: pump 1, 10 l) follows its product line,
    // numbered 1 within the product.
    EXPECT_EQ(texts[ai92 + 1], "ТРК 1 #1");
    EXPECT_EQ(texts[ai92 + 2], "10,00");
    // 10 litres at 50.5 make 505, formatted by the same Money helper as the totals.
    EXPECT_EQ(texts[ai92 + 3], Money(10 * 50.5));
}

TEST_F(ShiftReport, EverySaleIsPrintedOnceAndLinesCountWithinTheirProduct)
{
    const auto r = Run();
    // regex_match needs the whole text to fit, so the bare column header "ТРК" is passed over and
    // only a pump from 1 to 6 followed by a line number counts as a sale.
    const std::regex sale("ТРК ([1-6]) #([0-9]+)");
    // A missing key starts at 0, so the first sale of a product is expected to carry number 1.
    std::map<std::string, int> lastLine;
    int sales = 0;
    std::string product;
    for (const std::string& t : AllTexts(*r)) {
        // Sale lines do not name their product. The last product line seen applies to them, also
        // across a page break, which works because AllTexts keeps the print order.
        if (t == "АИ-92" || t == "АИ-95" || t == "ДТ") product = t;
        std::smatch m;
        if (!std::regex_match(t, m, sale)) continue;
        ++sales;
        // The counter goes up before the comparison, so the numbers must run 1, 2, 3 without a gap
        // or repeat. A sale printed twice or left out would break the sequence for its product.
        EXPECT_EQ(std::stoi(m[2]), ++lastLine[product]) << t;
    }
    EXPECT_EQ(sales, 300);
    EXPECT_EQ(lastLine["АИ-92"], tables.countByProduct[1]);
    EXPECT_EQ(lastLine["ДТ"], tables.countByProduct[3]);
}

TEST_F(ShiftReport, BodyStaysAboveThePageFooterAndHeadersAreNeverLeftAlone)
{
    const auto r = Run();
    // y grows downwards, so this is the lowest edge a body item may touch: the page height less
    // the bottom margin and the page footer. The shift layout must have a page footer, as the
    // pointer is used without a test.
    const std::int32_t bodyBottom = tmpl.page.height - tmpl.page.bottomMargin - tmpl.pageFooter->height;
    for (std::size_t p = 0; p < r->pages.size(); ++p) {
        const TPreparedPage& page = r->pages[p];
        EXPECT_EQ(page.width, 2100);
        EXPECT_EQ(page.height, 2970);
        const TPageItem* lastBody = nullptr;
        for (const TPageItem& item : page.items) {
            // Items of page bands are left out, since the page footer lies below the limit by
            // design.
            if (item.flags & ifPageBand) continue;
            EXPECT_LE(item.y + item.height, bodyBottom) << item.text << " on page " << p + 1;
            // The strict comparison keeps the first item among those with the same y, so lastBody
            // is the leading text of the lowest line. For a group header line that is the text
            // starting with "Вид: ".
            if (!lastBody || item.y > lastBody->y) lastBody = &item;
        }
        ASSERT_NE(lastBody, nullptr);
        // rfind with position 0 can only match at the start of the text, so 0 means that the text
        // begins with the group prefix.
        EXPECT_NE(lastBody->text.rfind("Вид: ", 0), 0u) << "group header alone at the foot of page " << p + 1;
    }
}

TEST_F(ShiftReport, OnePassWithoutTotalPagesGivesTheSamePages)
{
    // Run has to come first: it registers the tables in sources, which the second engine below
    // uses again. Its result was prepared with the total in the page header, before the template
    // is changed.
    const auto withTotal = Run();
    // The same layout numbering pages without the total takes one pass and
    // breaks pages the same way.
    tmpl.pageHeader->objects[0].text = "стр. [PAGE]";
    // This engine gets no SetNow, and the test compares page counts, page header texts and item
    // counts rather than every text.
    TReportEngine engine(tmpl, sources);
    engine.SetVariable("Station", "АЗС №7");
    const auto plain = engine.Prepare();
    ASSERT_EQ(plain->pages.size(), withTotal->pages.size());
    for (std::size_t p = 0; p < plain->pages.size(); ++p) {
        EXPECT_EQ(plain->PageTexts(p).front(), "стр. " + std::to_string(p + 1));
        EXPECT_EQ(plain->pages[p].items.size(), withTotal->pages[p].items.size());
    }
}

// ---- aggregates over a small source ----

struct AggregateCase {
    const char* name;
    // Goes into an XML attribute as it stands, so it must not contain a double quote, an ampersand
    // or a less-than sign.
    const char* text;
    // The text as printed, with a decimal comma: 7,5 and not 7.5.
    const char* expected;
};

TEST(ReportAggregates, SummaryValues)
{
    // N holds 0 to 4, which sums to 10; X holds 1.5, 2.5 and 3.5 beside two nulls. The sum of X is
    // 7.5 and its average 7.5 / 3 = 2.5; dividing by all five rows would give 1.5. Likewise
    // COUNT(X) is 3 while COUNT() is 5.
    const AggregateCase cases[] = {
        {"sum of integers stays whole", "[SUM(N)]", "10"},
        {"sum leaves nulls out", "[SUM(X)]", "7,5"},
        {"count of rows", "[COUNT()]", "5"},
        {"count of values leaves nulls out", "[COUNT(X)]", "3"},
        {"average over values only", "[AVG(X)]", "2,5"},
        {"minimum", "[MIN(N)]", "0"},
        {"maximum of texts", "[MAX(S)]", "д"},
        {"two-argument MAX is the language's", "[MAX(3, 4)]", "4"},
        {"expression of an aggregate", "[SUM(N) * 2 + 1]", "21"},
        {"aggregate of an expression", "[SUM(N * 10)]", "100"},
    };
    // The data band has no text of its own. It only makes the engine walk the rows so that the
    // aggregates have collected their values when the summary is printed.
    const std::string head = R"(<nr-report version="1" name="agg"><data source="T" height="10"/>
        <band kind="summary" height="800">)";
    std::string body;
    int top = 0;
    // Texts are placed 60 apart in case order, which lets the result be matched by index. Ten
    // cases end at 540 + 50 = 590, inside the summary's height of 800; more cases may need a
    // higher band.
    for (const AggregateCase& c : cases) {
        body += "<text left=\"0\" top=\"" + std::to_string(top) + "\" width=\"1000\" height=\"50\" text=\"" + c.text + "\"/>";
        top += 60;
    }
    const TReportTemplate tmpl = ReadOk(head + body + "</band></nr-report>");
    TReportDataSources sources;
    const rtl::Variant null = rtl::Variant::Null();
    sources.Register("T", std::make_shared<TRowsReportData>(
                              std::vector<std::string>{"N", "X", "S"},
                              std::vector<std::vector<rtl::Variant>>{{0, 1.5, "а"},
                                                                     {1, null, "д"},
                                                                     {2, 2.5, "б"},
                                                                     {3, null, "в"},
                                                                     {4, 3.5, "г"}}));
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    ASSERT_EQ(r->pages.size(), 1u);
    const std::vector<std::string> texts = r->PageTexts(0);
    // The counts must agree before texts are read by index below. A text printed by the data band
    // or a case left out would shift all later comparisons.
    ASSERT_EQ(texts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(texts[i], cases[i].expected) << cases[i].name;
}

// ---- values by name ----

TEST(ReportValues, NamesResolveInOrder)
{
    // Each text asks for a value from another place: a template variable, the caller, the hook,
    // nobody, the clock. A bar after an expression turns an empty value into the text "|", which
    // shows that the text was printed although its value is empty. Loop refers to itself, so the
    // engine has to stop the recursion by itself.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="v">
        <variable name="V" expr="2 * 21"/>
        <variable name="Loop" expr="Loop + 1"/>
        <band kind="title" height="600">
          <text left="0" top="0" width="1000" height="50" text="[V]"/>
          <text left="0" top="60" width="1000" height="50" text="[Caller]"/>
          <text left="0" top="120" width="1000" height="50" text="[Hooked]"/>
          <text left="0" top="180" width="1000" height="50" text="[Nobody]|"/>
          <text left="0" top="240" width="1000" height="50" text="[DATE] [TIME]"/>
          <text left="0" top="300" width="1000" height="50" text="[Loop]|"/>
          <text left="0" top="360" width="1000" height="50" text="[1 +]|"/>
          <text left="0" top="420" width="1000" height="50" format="dd.mm.yy" text="[DATE]"/>
        </band></nr-report>)");
    TReportDataSources sources;
    TReportEngine engine(tmpl, sources);
    engine.SetVariable("Caller", "от вызывающего");
    // Returning false tells the engine that the hook does not know the name, so names such as
    // Nobody stay unresolved. Returning true for every name would hide that case.
    engine.Hooks().getValue = [](std::string_view name, rtl::Variant& v) {
        if (name != "Hooked") return false;
        v = "из обработчика";
        return true;
    };
    // The seconds are 7 and the hour has one digit, so the expected "9:05:07" also shows that
    // minutes and seconds are padded while the hour is not.
    engine.SetNow(rtl::EncodeDateTime(2026, 12, 16, 9, 5, 7, 0));
    // The prepared report is a temporary that dies at the end of this statement, so its texts are
    // kept in a vector of their own.
    const std::vector<std::string> texts = engine.Prepare()->PageTexts(0);
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "42") << "template variable";
    EXPECT_EQ(texts[1], "от вызывающего") << "caller value";
    EXPECT_EQ(texts[2], "из обработчика") << "hook value";
    EXPECT_EQ(texts[3], "|") << "unknown name is empty";
    EXPECT_EQ(texts[4], "16.12.2026 9:05:07") << "DATE and TIME";
    EXPECT_EQ(texts[5], "|") << "a variable defined by itself ends empty";
    EXPECT_EQ(texts[6], "|") << "a text that does not compile prints empty";
    EXPECT_EQ(texts[7], "16.12.26") << "formatted date";
}

// Covers three kinds of function call: one registered for the whole process, one known to a single
// engine and one known to nobody.
TEST(ReportFunctions, TakeArgumentTextsAndUnknownOnesGiveEmpty)
{
    std::vector<std::string> seen;
    // The registration outlives the engine and the function writes to a local by reference, so it
    // must be removed before this test returns.
    RegisterReportFunction("ARGTEXTS", [&seen](IReportFunctionContext& ctx, const std::vector<std::string>& args) {
        seen = args;
        // Arguments arrive as source text, and only the ones passed to Evaluate are computed. Here
        // 'a' || 'b' gives ab and the result is "ab!"; Name is never evaluated and so need not
        // exist.
        return rtl::Variant(rtl::VarToStr(ctx.Evaluate(args.at(1))) + "!");
    });
    // The template writes ArgTexts and Local where the functions are registered in capitals, so
    // the lookup must ignore case. The commas inside (1, 2) must not split the third argument.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="f">
        <band kind="title" height="300">
          <text left="0" top="0" width="1000" height="50" text="[ArgTexts(Name, 'a' || 'b', (1, 2))]"/>
          <text left="0" top="60" width="1000" height="50" text="[NoSuchFunction(1)]|"/>
          <text left="0" top="120" width="1000" height="50" text="[Local(2)]"/>
        </band></nr-report>)");
    TReportDataSources sources;
    TReportEngine engine(tmpl, sources);
    // Belongs to this engine alone; the second engine below does not get it. Evaluate turns the
    // text 2 into the number, and the result is 2 * 10 = 20.
    engine.AddFunction("LOCAL", [](IReportFunctionContext& ctx, const std::vector<std::string>& args) {
        return rtl::Variant(rtl::VarToInt(ctx.Evaluate(args.at(0))) * 10);
    });
    std::vector<std::string> logged;
    // The log handler is one for the process and this one captures a local vector. The previous
    // handler is kept so it can be put back before logged goes out of scope.
    auto previous = core::SetOnLogLine([&logged](const std::string& line) { logged.push_back(line); });
    const auto first = engine.Prepare();
    // A second engine over the same template meets the same unknown function again, which is what
    // allows the single log line to be checked across runs.
    TReportEngine again(tmpl, sources);
    again.Prepare();
    core::SetOnLogLine(previous);
    // Removal stands before the first ASSERT, because a failed ASSERT returns from the test at
    // once and would leave a function that refers to the dead vector seen.
    UnregisterReportFunction("ARGTEXTS");
    const std::vector<std::string> texts = first->PageTexts(0);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "ab!");
    // Argument texts come through unchanged, with the quotes and the parentheses.
    EXPECT_EQ(seen, (std::vector<std::string>{"Name", "'a' || 'b'", "(1, 2)"}));
    EXPECT_EQ(texts[1], "|") << "unknown function: empty";
    EXPECT_EQ(texts[2], "20");
    // Counts only lines that mention this function, since the second engine has no LOCAL and other
    // lines may be logged as well.
    const auto unknownLines = std::count_if(logged.begin(), logged.end(), [](const std::string& l) {
        return l.find("NoSuchFunction") != std::string::npos;
    });
    EXPECT_EQ(unknownLines, 1) << "logged once for both runs";
}

TEST(ReportFunctions, APrintedCallRunsOnce)
{
    // Regression: a text without a format evaluated its expression twice,
    // so a function with an effect (a statement of a template) acted twice.
    int calls = 0;
    // Returns a new number at each call, so an extra evaluation shows both in the printed values
    // and in the final count.
    RegisterReportFunction("COUNTCALLS", [&calls](IReportFunctionContext&, const std::vector<std::string>&) {
        return rtl::Variant(++calls);
    });
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="once">
        <band kind="title" height="100">
          <text left="0" top="0" width="1000" height="50" text="[COUNTCALLS()]"/>
          <text left="0" top="50" width="1000" height="50" text="n=[COUNTCALLS() * 10]"/>
        </band></nr-report>)");
    TReportDataSources sources;
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    UnregisterReportFunction("COUNTCALLS");
    // The first text prints 1, the second gets 2 and prints 2 * 10 = 20. Were the first text
    // evaluated twice, the numbers after it would move on and calls would exceed 2.
    EXPECT_EQ(r->PageTexts(0), (std::vector<std::string>{"1", "n=20"}));
    EXPECT_EQ(calls, 2);
}

TEST(ReportFunctions, ExpressionErrorsReachTheHookWithTheirElementsLine)
{
    // The return type is spelled out because a body that only throws would make the lambda return
    // void, which does not fit a report function.
    RegisterReportFunction("FAILING", [](IReportFunctionContext&, const std::vector<std::string>&) -> rtl::Variant {
        throw rtl::Exception("отказано");
    });
    const TReportTemplate tmpl = ReadOk("<nr-report version=\"1\" name=\"errors\">\n"
                                        "<band kind=\"title\" height=\"200\">\n"
                                        "<text left=\"0\" top=\"0\" width=\"900\" height=\"50\" text=\"[1 +* 2]\"/>\n"
                                        "<text left=\"0\" top=\"50\" width=\"900\" height=\"50\" text=\"[FAILING()]\"/>\n"
                                        "<text left=\"0\" top=\"100\" width=\"900\" height=\"50\" text=\"[2 * 3]\"/>\n"
                                        "</band>\n<band kind=\"summary\" height=\"50\" visible=\"1 +\"/>\n</nr-report>");
    struct Seen {
        std::int32_t line;
        std::string text, message;
    };
    // The second run repeats the errors of the first with a new engine and an empty list, so it
    // shows that the hook is called again even when the log has already recorded the error.
    for (int run = 0; run < 2; ++run) {
        std::vector<Seen> seen;
        TReportDataSources sources;
        TReportEngine engine(tmpl, sources);
        engine.Hooks().onExpressionError = [&seen](std::int32_t line, const std::string& text, const std::string& m) {
            seen.push_back({line, text, m});
        };
        const auto r = engine.Prepare();
        // Looks an error up by its expression text, which is reported without the square brackets,
        // and returns end() when there is none.
        auto find = [&seen](const std::string& text) {
            return std::find_if(seen.begin(), seen.end(), [&text](const Seen& s) { return s.text == text; });
        };
        const auto visible = find("1 +");
        ASSERT_NE(visible, seen.end()) << "run " << run;
        // An error in an attribute of a band is reported with the line of that band, not only
        // errors in texts.
        EXPECT_EQ(visible->line, 7);
        EXPECT_NE(visible->message.find("ошибка в выражении"), std::string::npos);
        const auto parse = find("1 +* 2");
        ASSERT_NE(parse, seen.end()) << "run " << run;
        EXPECT_EQ(parse->line, 3);
        const auto failing = find("FAILING()");
        ASSERT_NE(failing, seen.end()) << "run " << run << ": reported though the log has it once";
        EXPECT_EQ(failing->line, 4);
        // The text of the exception thrown inside the function is carried on into the message the
        // hook receives.
        EXPECT_NE(failing->message.find("отказано"), std::string::npos);
        EXPECT_EQ(find("2 * 3"), seen.end());
        const std::vector<std::string> texts = r->PageTexts(0);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "6"), texts.end()) << "the good expression still prints";
    }
    UnregisterReportFunction("FAILING");
}

// ---- page breaking edge cases ----

TEST(ReportLayout, BandTallerThanAPageIsPlacedOnceAndTheRunEnds)
{
    // Margins of 50 at top and bottom leave 1000 - 100 = 900 for a band 2000 high, so it does not
    // fit even on an empty page. Moving it on whenever it does not fit would never end; it has to
    // be placed on a fresh page regardless.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="tall">
        <page width="800" height="1000" left="50" top="50" right="50" bottom="50"/>
        <data source="T" height="2000"><text left="0" top="0" width="500" height="50" text="[N]"/></data>
        </nr-report>)");
    TReportDataSources sources;
    sources.Register("T", std::make_shared<TRowsReportData>(std::vector<std::string>{"N"},
                                                            std::vector<std::vector<rtl::Variant>>{{1}, {2}, {3}}));
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    // Three rows give exactly three pages: there is no empty page before the first band and none
    // between them.
    ASSERT_EQ(r->pages.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(r->PageTexts(p), std::vector<std::string>{std::to_string(p + 1)});
}

TEST(ReportLayout, LabelColumnsFillAcrossThenDown)
{
    // Two columns share 1000 - 100 = 900, so each is 450 wide and the second starts at 450 + 100 =
    // 550. With a height of 500 and labels of 200, two labels fit in a column and four on a page.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="labels">
        <page width="1000" height="500" left="0" top="0" right="0" bottom="0" columns="2" column-gap="100"/>
        <data source="T" height="200"><text left="0" top="0" width="400" height="50" text="[N]"/></data>
        </nr-report>)");
    TReportDataSources sources;
    auto rows = std::make_shared<TRowsReportData>(std::vector<std::string>{"N"}, std::vector<std::vector<rtl::Variant>>{});
    for (int i = 1; i <= 5; ++i) rows->AddRow({i});
    sources.Register("T", rows);
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    ASSERT_EQ(r->pages.size(), 2u);
    struct Where {
        std::size_t page;
        std::int32_t x, y;
    };
    // Labels go down the first column, then down the second, then to the next page: label 2 is at
    // y 200 and label 3 at x 550. The fifth one starts the second page at the top left.
    const Where expected[] = {{0, 0, 0}, {0, 0, 200}, {0, 550, 0}, {0, 550, 200}, {1, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        bool found = false;
        for (const TPageItem& item : r->pages[expected[i].page].items) {
            if (item.text != std::to_string(i + 1)) continue;
            found = true;
            EXPECT_EQ(item.x, expected[i].x) << "label " << i + 1;
            EXPECT_EQ(item.y, expected[i].y) << "label " << i + 1;
        }
        // Without the flag a label missing from its page would pass, because the position checks
        // run only for an item that was found.
        EXPECT_TRUE(found) << "label " << i + 1;
    }
}

TEST(ReportLayout, VisibilityHooksAndRecordSetsAndCompositeReports)
{
    // The comparison in visible is written as an XML entity and is Qty > 0 once read, so the row
    // with quantity 0 is left out and takes no space.
    const TReportTemplate first = ReadOk(R"(<nr-report version="1" name="one">
        <page width="1000" height="1000" left="0" top="0" right="0" bottom="0"/>
        <band kind="page-header" height="100"><text left="0" top="0" width="900" height="50" text="стр. [PAGE] из [TOTALPAGES]"/></band>
        <data source="RS" height="300" visible="Qty &gt; 0"><text left="0" top="0" width="500" height="50" text="[Name]: [Qty]"/></data>
        </nr-report>)");
    const TReportTemplate second = ReadOk(R"(<nr-report version="1" name="two">
        <page width="1000" height="1000" left="0" top="0" right="0" bottom="0"/>
        <band kind="title" height="100" name="Hidden"><text left="0" top="0" width="900" height="50" text="скрыто"/></band>
        <band kind="summary" height="100"><text left="0" top="0" width="900" height="50" text="вторая часть"/></band>
        </nr-report>)");
    // Three visible rows of 300 and the page header of 100 fill the page of 1000 exactly. The
    // second part therefore has to start on a new page.
    data::TArrayRecordSet rs({"Name", "Qty"}, {{"а", 1}, {"б", 0}, {"в", 2}, {"г", 3}});
    TReportDataSources sources;
    sources.RegisterRecordSet("RS", rs);
    TReportEngine one(first, sources);
    TReportEngine two(second, sources);
    // The hook sets visible for every band it is asked about, so bands other than Hidden are
    // switched on explicitly.
    two.Hooks().beforePrint = [](const TBand& band, bool& visible) { visible = band.name != "Hidden"; };
    // The record set stands on a row other than the first before the run, so a run that left it at
    // the start or the end would be noticed.
    rs.SetCurPosition(2);
    TReportEngine* parts[] = {&one, &two};
    const auto r = TReportEngine::PrepareComposite(parts);
    EXPECT_EQ(rs.GetCurPosition(), 2) << "the record set is back on its row";
    ASSERT_EQ(r->pages.size(), 2u);
    // The total of 2 includes the page added by the second part, so the first part's header needs
    // the page count of the whole document.
    EXPECT_EQ(r->PageTexts(0), (std::vector<std::string>{"стр. 1 из 2", "а: 1", "в: 2", "г: 3"}));
    EXPECT_EQ(r->PageTexts(1), std::vector<std::string>{"вторая часть"})
        << "the second part continues where the first ended, with its own (no) page header";
}

// A part with a column header that starts on the page before heads its own
// rows there; when title and header no longer fit, the new page places them
// once.
TEST(ReportLayout, CompositePartsHeadTheirRowsOnThePageBefore)
{
    // Title and column header take 100 each and every row another 100, so a part with n rows needs
    // 200 + 100 * n of a page of 1000. Title and header are put into the XML unescaped.
    auto part = [](const std::string& title, const std::string& header) {
        return ReadOk(R"(<nr-report version="1" name="p">
        <page width="1000" height="1000" left="0" top="0" right="0" bottom="0"/>
        <band kind="title" height="100"><text left="0" top="0" width="900" height="50" text=")" + title + R"("/></band>
        <band kind="column-header" height="100"><text left="0" top="0" width="900" height="50" text=")" + header + R"("/></band>
        <data source="RS" height="100"><text left="0" top="0" width="500" height="50" text="[Name]"/></data>
        </nr-report>)");
    };
    struct TCase {
        const char* name;
        int rows;  // of each part
        // Expected texts, one inner list for each page, in print order.
        std::vector<std::vector<std::string>> pages;
    };
    // With 2 rows both parts take 400 + 400 and share a page. With 7 rows the first part takes
    // 900; the remaining 100 would hold the title but not its header, so both move on. With 5 rows
    // 300 are left for title, header and one row, and the other four rows follow under a repeated
    // header.
    const std::vector<TCase> cases = {
        {"both parts on one page", 2, {{"один", "шапка 1", "а", "б", "два", "шапка 2", "а", "б"}}},
        {"the second part's title and header move on together", 7,
         {{"один", "шапка 1", "а", "б", "в", "г", "д", "е", "ж"}, {"два", "шапка 2", "а", "б", "в", "г", "д", "е", "ж"}}},
        {"a part running onto the next page repeats its header there", 5,
         {{"один", "шапка 1", "а", "б", "в", "г", "д", "два", "шапка 2", "а"}, {"шапка 2", "б", "в", "г", "д"}}},
    };
    // Supplies the row names, so a case can ask for at most seven rows.
    const std::vector<std::string> names = {"а", "б", "в", "г", "д", "е", "ж"};
    for (const TCase& c : cases) {
        std::vector<std::vector<rtl::Variant>> rows;
        for (int i = 0; i < c.rows; ++i) rows.push_back({rtl::Variant(names[static_cast<std::size_t>(i)])});
        // Both parts read this one record set, so the second part has to begin again at the first
        // row after the first part has reached the end.
        data::TArrayRecordSet rs({"Name"}, rows);
        TReportDataSources sources;
        sources.RegisterRecordSet("RS", rs);
        const TReportTemplate first = part("один", "шапка 1");
        const TReportTemplate second = part("два", "шапка 2");
        TReportEngine one(first, sources);
        TReportEngine two(second, sources);
        TReportEngine* parts[] = {&one, &two};
        const auto r = TReportEngine::PrepareComposite(parts);
        ASSERT_EQ(r->pages.size(), c.pages.size()) << c.name;
        for (std::size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(r->PageTexts(p), c.pages[p]) << c.name << " page " << p;
    }
}

// Each part of a composite counts its own pages from the page it starts
// on, beside the page number of the whole document.
TEST(ReportLayout, CompositePartsCountTheirOwnPages)
{
    // Builds a part in which each row starts a new page and the footer shows both page numbers.
    // Two rows therefore give two pages to a part.
    auto part = [](const std::string& title) {
        return ReadOk(R"(<nr-report version="1" name="p">
        <page width="1000" height="1000" left="0" top="0" right="0" bottom="0"/>
        <band kind="page-footer" height="100"><text left="0" top="0" width="900" height="50" text=")" + title +
                      R"( [PAGE]/[PARTPAGE]"/></band>
        <data source="RS" height="100" new-page="1"><text left="0" top="0" width="500" height="50" text="[Name]"/></data>
        </nr-report>)");
    };
    data::TArrayRecordSet rs({"Name"}, {{rtl::Variant("а")}, {rtl::Variant("б")}});
    TReportDataSources sources;
    sources.RegisterRecordSet("RS", rs);
    const TReportTemplate first = part("один");
    const TReportTemplate second = part("два");
    TReportEngine one(first, sources);
    TReportEngine two(second, sources);
    TReportEngine* parts[] = {&one, &two};
    const auto r = TReportEngine::PrepareComposite(parts);
    // Picks out the footers by their slash, which the row texts "а" and "б" do not contain.
    std::vector<std::string> footers;
    for (std::size_t p = 0; p < r->pages.size(); ++p)
        for (const std::string& text : r->PageTexts(p))
            if (text.find('/') != std::string::npos) footers.push_back(text);
    // PAGE runs on from 1 to 4 through the document while PARTPAGE goes back to 1 at the third
    // page, where the second part starts.
    EXPECT_EQ(footers, (std::vector<std::string>{"один 1/1", "один 2/2", "два 3/1", "два 4/2"}));
}

TEST(ReportLayout, MissingSourceIsAClearError)
{
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="m"><data source="Nowhere" height="10"/></nr-report>)");
    TReportDataSources sources;
    TReportEngine engine(tmpl, sources);
    // Catches the exception by hand because the message is examined as well as the type. If
    // Prepare returns normally, FAIL ends the test.
    try {
        engine.Prepare();
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_NE(e.Message().find("\"Nowhere\" не найден"), std::string::npos) << e.Message();
    }
}

TEST(ReportLayout, StretchingTextWrapsAndGrowsItsBand)
{
    // Both the band and its text are marked to stretch: the text grows with its wrapped lines and
    // the band grows with the text. The summary serves as a marker for where the grown band ends.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="s">
        <page width="1000" height="3000" left="0" top="0" right="0" bottom="0"/>
        <band kind="title" height="50" stretch="1">
          <text left="0" top="0" width="300" height="50" stretch="1" text="[Long]"/>
        </band>
        <band kind="summary" height="50"><text left="0" top="0" width="300" height="50" text="после"/></band>
        </nr-report>)");
    TReportDataSources sources;
    TReportEngine engine(tmpl, sources);
    engine.SetVariable("Long", "слово слово слово слово слово слово");
    const auto r = engine.Prepare();
    const TPageItem& text = r->pages[0].items[0];
    // Wrapped lines are stored in one item, separated by line feeds, so there is one line more
    // than there are line feeds.
    const auto lines = std::count(text.text.begin(), text.text.end(), '\n') + 1;
    EXPECT_GT(lines, 1);
    EXPECT_GT(text.height, 50);
    // The text starts at the top of its band and reaches the bottom, so its height equals the
    // height of the grown band and thus the y of the summary, as the top margin is 0.
    EXPECT_EQ(r->pages[0].items[1].y, text.height) << "the summary follows the grown band";
}

// One row of cells: when the name stretches the band, the cells down to the
// band's bottom edge keep the row's height; a mark above the edge keeps its
// own. The code cell had stayed one line high beside a name of two.
TEST(ReportLayout, TheCellsOfAStretchingRowGrowWithIt)
{
    // The first text, the name and the box are as high as the band and touch its bottom edge,
    // while the mark ends at 20. Only the name has the stretch attribute, so growth of the others
    // must come from the row.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="s">
        <page width="1000" height="3000" left="0" top="0" right="0" bottom="0"/>
        <band kind="title" height="50" stretch="1">
          <text left="0" top="0" width="100" height="50" frame="ltrb" text="104"/>
          <text left="100" top="0" width="300" height="50" frame="ltrb" stretch="1" text="[Name]"/>
          <rect left="400" top="0" width="100" height="50"/>
          <text left="500" top="0" width="100" height="20" text="отметка"/>
        </band>
        <band kind="summary" height="50"><text left="0" top="0" width="300" height="50" text="после"/></band>
        </nr-report>)");
    struct Case {
        const char* name;
        const char* ware;
        bool grows;
    } cases[] = {
        {"a name on one line", "Газета", false},
        {"a name on several lines", "Масло моторное 5W-40 синтетическое всесезонное, канистра 4 л", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReportDataSources sources;
        TReportEngine engine(tmpl, sources);
        engine.SetVariable("Name", c.ware);
        const auto r = engine.Prepare();
        const std::vector<TPageItem>& items = r->pages[0].items;
        ASSERT_EQ(items.size(), 5u);
        // The name cell decides the row height; the other items are compared with it instead of a
        // fixed number, so the test does not depend on the font's line height.
        const std::int32_t row = items[1].height;
        // A name on one line must leave the row at its designed 50, so growth without need fails
        // the test too.
        EXPECT_EQ(row > 50, c.grows);
        EXPECT_EQ(items[0].height, row) << "the code cell";
        EXPECT_EQ(items[2].height, row) << "the box";
        EXPECT_EQ(items[3].height, 20) << "not down to the edge";
        EXPECT_EQ(items[4].y, row) << "the next band below the row";
    }
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Checks that a run gives the data sets back as it found them, both when Prepare succeeds and when
// it throws.
TEST(ReportData, DataSetsKeepTheirCurrentRowAndControlsAfterARun)
{
    struct Case {
        const char* name;
        const char* masterFields;
        bool fails;
    };
    const Case cases[] = {
        {"a run that ends", "ProductId=ProductId", false},
        {"a run that fails half-way", "NoSuchField=ProductId", true},
    };
    for (const Case& c : cases) {
        TShiftTables tables(30);
        // Rows in the middle are chosen as the current ones, so data sets left at the beginning or
        // the end by the run would be seen.
        tables.products.SetRecNo(2);
        tables.sales.SetRecNo(17);
        TReportDataSources sources;
        tables.Register(sources);
        TReportTemplate tmpl = ReadOk(testing::kShiftLayout);
        // The link between the product and the sales is replaced before the engine is built. In
        // the second case it names a field that does not exist, which makes Prepare throw.
        tmpl.masters[0].details[0].masterFields = c.masterFields;
        TReportEngine engine(tmpl, sources);
        engine.SetVariable("Station", "1");
        if (c.fails) {
            EXPECT_THROW(engine.Prepare(), EReportError) << c.name;
        } else {
            // Index 1 is the title, behind the page header at index 0.
            EXPECT_EQ(engine.Prepare()->PageTexts(0)[1], "Сменный отчет 1") << c.name;
        }
        // These checks stand after the branch so that the failing run is held to the same result.
        // A run that restored the data sets only on its normal way out would fail here.
        EXPECT_EQ(tables.products.RecNo(), 2) << c.name;
        EXPECT_EQ(tables.sales.RecNo(), 17) << c.name;
        EXPECT_FALSE(tables.products.ControlsDisabled()) << c.name;
        EXPECT_FALSE(tables.sales.ControlsDisabled()) << c.name;
    }
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Checks the order of nested group bands and the values that a footer shows when its group ends.
TEST(ReportGroups, NestedGroupsCloseInnerFirstAndFootersShowTheEndingGroup)
{
    // Group A is the outer and group B the inner one, in the order in which they are declared. The
    // footers mix group values, sums, COUNT and LINE so that the range each one covers can be told
    // apart.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="g">
        <page width="1000" height="5000" left="0" top="0" right="0" bottom="0"/>
        <data source="T" height="50">
          <header height="50"><text left="0" top="0" width="900" height="50" text="шапка"/></header>
          <group condition="A">
            <header height="50"><text left="0" top="0" width="900" height="50" text="H1 [A]"/></header>
            <footer height="50"><text left="0" top="0" width="900" height="50" text="F1 [A] [SUM(N)] [COUNT()]"/></footer>
          </group>
          <group condition="B">
            <header height="50"><text left="0" top="0" width="900" height="50" text="H2 [B]"/></header>
            <footer height="50"><text left="0" top="0" width="900" height="50" text="F2 [B] [SUM(N)] [LINE]"/></footer>
          </group>
          <text left="0" top="0" width="900" height="50" text="r[N]"/>
          <footer height="50"><text left="0" top="0" width="900" height="50" text="итого [SUM(N)] [A]"/></footer>
        </data></nr-report>)");
    TReportDataSources sources;
    // B stays "y" between the third and the fourth row while A changes, so the inner group has to
    // close and open again only because the outer one did.
    sources.Register("T", std::make_shared<TRowsReportData>(
                              std::vector<std::string>{"A", "B", "N"},
                              std::vector<std::vector<rtl::Variant>>{
                                  {"A", "x", 1}, {"A", "x", 2}, {"A", "y", 3}, {"B", "y", 4}, {"B", "y", 5}}));
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    ASSERT_EQ(r->pages.size(), 1u);
    // A footer shows the rows it closes: F1 A gives 1 + 2 + 3 = 6 and 3 rows although the next row
    // already belongs to B. Sums and counts start anew with their group, as F1 B gives 4 + 5 = 9
    // and 2, but LINE runs on to 5. The last footer has the sum of 15 and the A of the last row.
    EXPECT_EQ(r->PageTexts(0), (std::vector<std::string>{"шапка", "H1 A", "H2 x", "r1", "r2", "F2 x 3 2", "H2 y", "r3",
                                                          "F2 y 3 3", "F1 A 6 3", "H1 B", "H2 y", "r4", "r5",
                                                          "F2 y 9 5", "F1 B 9 2", "итого 15 B"}));
}

// Bands that belong to rows need at least one row, while the report's own summary does not.
TEST(ReportGroups, EmptySourcePrintsNoHeaderFooterOrGroups)
{
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="e">
        <data source="T" height="50">
          <header height="50"><text left="0" top="0" width="900" height="50" text="шапка"/></header>
          <group condition="A"><header height="50"><text left="0" top="0" width="900" height="50" text="H"/></header></group>
          <footer height="50"><text left="0" top="0" width="900" height="50" text="итого"/></footer>
        </data>
        <band kind="summary" height="50"><text left="0" top="0" width="900" height="50" text="[COUNT()] [SUM(A)]|"/></band>
        </nr-report>)");
    TReportDataSources sources;
    sources.Register("T", std::make_shared<TRowsReportData>(std::vector<std::string>{"A"},
                                                            std::vector<std::vector<rtl::Variant>>{}));
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    ASSERT_EQ(r->pages.size(), 1u);
    // The summary is printed without rows, and both COUNT and SUM give 0 there, not an empty text.
    EXPECT_EQ(r->PageTexts(0), std::vector<std::string>{"0 0|"});
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Follows data bands nested in a group footer and in the summary, and child bands below the page
// header and page footer.
TEST(ReportSubreports, RunAfterTheirBandLinkedToTheRowsTheFooterCloses)
{
    // Notes is linked to the group by Day, while Payments has no link and prints all its rows. The
    // child bands are expected directly after their parents, also at the foot of the page.
    const TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="sub">
        <page width="1000" height="5000" left="0" top="0" right="0" bottom="0"/>
        <band kind="page-header" height="50"><text left="0" top="0" width="900" height="50" text="шапка"/>
          <child height="50"><text left="0" top="0" width="900" height="50" text="под шапкой"/></child></band>
        <data source="Shifts" height="50">
          <group condition="Day">
            <header height="50"><text left="0" top="0" width="900" height="50" text="день [Day]"/></header>
            <footer height="50"><text left="0" top="0" width="900" height="50" text="итог дня [Day]"/>
              <data source="Notes" master-fields="Day=Day" height="50">
                <text left="0" top="0" width="900" height="50" text="заметка [Note]"/></data>
            </footer>
          </group>
          <text left="0" top="0" width="900" height="50" text="смена [Shift]"/>
        </data>
        <band kind="summary" height="50"><text left="0" top="0" width="900" height="50" text="оплаты:"/>
          <data source="Payments" height="50"><text left="0" top="0" width="900" height="50" text="[Kind] [Amount]"/>
            <footer height="50"><text left="0" top="0" width="900" height="50" text="всего [SUM(Amount)]"/></footer></data>
        </band>
        <band kind="page-footer" height="50"><text left="0" top="0" width="900" height="50" text="подвал"/>
          <child height="50"><text left="0" top="0" width="900" height="50" text="под подвалом"/></child></band>
        </nr-report>)");
    TReportDataSources sources;
    sources.Register("Shifts", std::make_shared<TRowsReportData>(
                                   std::vector<std::string>{"Day", "Shift"},
                                   std::vector<std::vector<rtl::Variant>>{{1, 1}, {1, 2}, {2, 3}}));
    // The note of day 2 comes first, so printing the rows in source order or without the link
    // would show "б" under day 1.
    sources.Register("Notes", std::make_shared<TRowsReportData>(
                                  std::vector<std::string>{"Day", "Note"},
                                  std::vector<std::vector<rtl::Variant>>{{2, "б"}, {1, "а"}, {1, "в"}}));
    sources.Register("Payments", std::make_shared<TRowsReportData>(
                                     std::vector<std::string>{"Kind", "Amount"},
                                     std::vector<std::vector<rtl::Variant>>{{"нал", 10}, {"карта", 5}}));
    TReportEngine engine(tmpl, sources);
    const auto r = engine.Prepare();
    ASSERT_EQ(r->pages.size(), 1u);
    // When the footer of day 1 is printed, its notes are "а" and "в", those of the day being
    // closed and not of the shift that comes next. The payments have a footer of their own with 10
    // + 5 = 15.
    EXPECT_EQ(r->PageTexts(0),
              (std::vector<std::string>{"шапка", "под шапкой", "день 1", "смена 1", "смена 2", "итог дня 1",
                                        "заметка а", "заметка в", "день 2", "смена 3", "итог дня 2", "заметка б",
                                        "оплаты:", "нал 10", "карта 5", "всего 15", "подвал", "под подвалом"}));
    const TPageItem& last = r->pages[0].items.back();
    // Footer and child take 50 each, so the footer itself has to start at 4900 to leave room for
    // the child below it. With a bottom margin of 0 the child ends at the page height.
    EXPECT_EQ(last.y + last.height, 5000) << "the page footer's child ends at the bottom margin";
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// An empty barcode value and an invalid one are told apart: the first prints nothing, the second
// still gives an item.
TEST(ReportBarcodes, AnEmptyValueLeavesTheViewOutAndABadOneStaysVisible)
{
    TReportTemplate tmpl = ReadOk(R"(<nr-report version="1" name="b"><page/>
      <band kind="title" height="200">
        <barcode left="0" top="0" width="300" height="100" kind="ean13" expr="[A]"/>
        <barcode left="400" top="0" width="200" height="100" kind="ean8" expr="[B]"/>
      </band></nr-report>)");
    struct Case {
        const char* a;
        const char* b;
        std::size_t items;
    };
    // The last case gives EAN-13 just two digits, far too few for the code, yet two items are
    // expected, so a wrong value is not dropped silently. With both values empty no barcode is
    // left.
    const Case cases[] = {{"4600000000053", "", 1}, {"", "46000007", 1}, {"", "", 0}, {"12", "46000007", 2}};
    for (const Case& c : cases) {
        TReportDataSources sources;
        TReportEngine engine(tmpl, sources);
        engine.SetVariable("A", rtl::Variant(c.a));
        engine.SetVariable("B", rtl::Variant(c.b));
        const auto r = engine.Prepare();
        std::size_t bars = 0;
        for (const auto& item : r->pages.at(0).items)
            bars += item.kind == TItemKind::Barcode ? 1 : 0;
        EXPECT_EQ(bars, c.items) << c.a << " / " << c.b;
    }
}

// The program's values and data sets reach every template; the caller's of
// the same name come first, and each run gets a data set of its own.
TEST(ProgramReportValues, ReachEveryTemplateBehindTheCallersOwn)
{
    // Counts how often the factory is called, which shows whether a run used the program's data
    // set or the caller's.
    int made = 0;
    SetProgramReportVariable("Store", rtl::Variant(std::string("главный")));
    // The factory is kept for the whole process and refers to the local counter, so it has to be
    // dropped before this test ends.
    SetProgramReportSource("Cfg", [&made]() -> std::shared_ptr<IReportData> {
        ++made;
        return std::make_shared<TRowsReportData>(std::vector<std::string>{"Name"},
                                                 std::vector<std::vector<rtl::Variant>>{{rtl::Variant(std::string("АЗС"))}});
    });
    const TReportTemplate t = ReadOk(R"(<nr-report version="1" name="p"><band kind="title" height="100">)"
                                     R"(<text left="0" top="0" width="900" height="50" text="[Store]"/></band>)"
                                     R"(<data source="Cfg" height="50"><text left="0" top="0" width="900" height="50" )"
                                     R"(text="[Cfg.Name]"/></data></nr-report>)");
    {
        // The caller registers nothing, so both the variable and the data set must come from the
        // program's values.
        TReportDataSources none;
        TReportEngine engine(t, none);
        EXPECT_EQ(AllTexts(*engine.Prepare()), (std::vector<std::string>{"главный", "АЗС"}));
    }
    {
        TReportDataSources own;
        // Registered in small letters while the template asks for Cfg, just as store is set below
        // for [Store]. The caller's values must win even when only the case of the name differs.
        own.Register("cfg", std::make_shared<TRowsReportData>(std::vector<std::string>{"Name"},
                                                              std::vector<std::vector<rtl::Variant>>{{rtl::Variant(std::string("своя"))}}));
        TReportEngine engine(t, own);
        engine.SetVariable("store", rtl::Variant(std::string("местный")));
        EXPECT_EQ(AllTexts(*engine.Prepare()), (std::vector<std::string>{"местный", "своя"}));
    }
    // The first run called the factory once; the second had its own data set and did not call it.
    EXPECT_EQ(made, 1) << "made for the run that used it";
    // Setting an empty factory removes the entry, after which asking for the data set gives a null
    // pointer.
    SetProgramReportSource("Cfg", {});
    EXPECT_EQ(MakeProgramReportSource("Cfg"), nullptr);
    // A failing factory is a missing data set, not a crash.
    SetProgramReportSource("Bad", []() -> std::shared_ptr<IReportData> { throw std::runtime_error("нет базы"); });
    // The exception from the factory is turned into a null pointer and does not reach the caller.
    EXPECT_EQ(MakeProgramReportSource("Bad"), nullptr);
    // Leaves no program values behind for tests that run later in the same process.
    ClearProgramReportValues();
    EXPECT_FALSE(ProgramReportVariable("Store").has_value());
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// A cross table built of across bands: columns are the rows of one source,
// the cells come from a value hook of the current row and column, the
// across footer sums its line.
constexpr char kCrossLayout[] = R"(<nr-report version="1" name="cross">
    <page width="1000" height="%H%" left="0" top="0" right="0" bottom="0"/>
    <data source="Rows" height="0">
      <header height="0">
        <data source="Cols" across="1" height="50">
          <header height="50"><text left="0" top="0" width="200" height="50" text="угол"/></header>
          <text left="0" top="0" width="%W%" height="50" text="[Name]"/>
          <footer height="50"><text left="0" top="0" width="150" height="50" text="Всего"/></footer>
        </data>
      </header>
      <data source="Cols" across="1" height="50">
        <header height="50"><text left="0" top="0" width="200" height="50" text="[Rows.Name]:"/></header>
        <text left="0" top="0" width="%W%" height="50" text="[Cell]"/>
        <footer height="50"><text left="0" top="0" width="150" height="50" text="[SUM(Cell)]"/></footer>
      </data>
    </data>
    </nr-report>)";

// Where an item stands: its page, counted from 0, and its upper left corner.
struct TPlaced {
    std::size_t page;
    std::int32_t x, y;
};

// Maps each text to its place. For a text that occurs more than once, emplace keeps the first one
// in page order, so the expected tables should use texts that are unique in the report.
std::map<std::string, TPlaced> PlacedTexts(const TPreparedReport& r)
{
    std::map<std::string, TPlaced> out;
    for (std::size_t p = 0; p < r.pages.size(); ++p) {
        for (const TPageItem& item : r.pages[p].items) out.emplace(item.text, TPlaced{p, item.x, item.y});
    }
    return out;
}

// Fills the page height and the cell width into the cross layout and runs it over two rows and the
// given number of columns, which may be 0.
std::unique_ptr<TPreparedReport> RunCross(int pageHeight, int cellWidth, int columns)
{
    std::string xml = kCrossLayout;
    xml.replace(xml.find("%H%"), 3, std::to_string(pageHeight));
    // The width stands in two places, the heading cell and the value cell, and has to be the same
    // in both for the columns to line up. The loop ends because the digits put in never contain
    // the mark again.
    for (std::size_t at; (at = xml.find("%W%")) != std::string::npos;) xml.replace(at, 3, std::to_string(cellWidth));
    const TReportTemplate tmpl = ReadOk(xml);
    TReportDataSources sources;
    auto rows = std::make_shared<TRowsReportData>(std::vector<std::string>{"Code", "Name"},
                                                  std::vector<std::vector<rtl::Variant>>{{1, "р1"}, {2, "р2"}});
    auto cols = std::make_shared<TRowsReportData>(std::vector<std::string>{"Code", "Name"},
                                                  std::vector<std::vector<rtl::Variant>>{});
    for (int c = 1; c <= columns; ++c) cols->AddRow({c, "к" + std::to_string(c)});
    sources.Register("Rows", rows);
    sources.Register("Cols", cols);
    TReportEngine engine(tmpl, sources);
    // The hook shares ownership of the two data sets that the engine walks, so it sees their
    // current rows at the moment a cell is evaluated.
    engine.Hooks().getValue = [rows, cols](std::string_view name, rtl::Variant& v) {
        if (name != "Cell") return false;
        // At the end of either source there is no current row to read, so the cell is null.
        // Otherwise the row code gives the tens and the column code the units: row 2 and column 1
        // make 21.
        v = rows->Eof() || cols->Eof()
                ? rtl::Variant::Null()
                : rtl::Variant(rtl::VarToInt(rows->Value(0)) * 10 + rtl::VarToInt(cols->Value(0)));
        return true;
    };
    return engine.Prepare();
}

TEST(ReportAcross, CrossTableLinesHoldTheirColumnsSideBySide)
{
    struct Case {
        const char* name;
        int pageHeight, cellWidth, columns;
        std::vector<std::pair<std::string, TPlaced>> expected;
    };
    // In the first case the heading takes 200 and two cells reach 600, where the footer stands
    // with 11 + 12 = 23. In the second a third cell of 300 would end at 1100, past the page width
    // of 1000, so it goes to x 200 one line lower and each table line becomes 100 high. In the
    // third the line of р2 would end at 150 on a page of 120.
    const Case cases[] = {
        {"one line per row, the footer after the last column", 5000, 200, 2,
         {{"угол", {0, 0, 0}}, {"к1", {0, 200, 0}}, {"к2", {0, 400, 0}}, {"Всего", {0, 600, 0}},
          {"р1:", {0, 0, 50}}, {"11", {0, 200, 50}}, {"12", {0, 400, 50}}, {"23", {0, 600, 50}},
          {"р2:", {0, 0, 100}}, {"21", {0, 200, 100}}, {"22", {0, 400, 100}}, {"43", {0, 600, 100}}}},
        {"a line wider than the page goes on under the first column", 5000, 300, 3,
         {{"к1", {0, 200, 0}}, {"к2", {0, 500, 0}}, {"к3", {0, 200, 50}}, {"Всего", {0, 500, 50}},
          {"р1:", {0, 0, 100}}, {"11", {0, 200, 100}}, {"13", {0, 200, 150}}, {"36", {0, 500, 150}},
          {"р2:", {0, 0, 200}}, {"66", {0, 500, 250}}}},
        {"a line that does not fit goes to the next page whole", 120, 200, 2,
         {{"угол", {0, 0, 0}}, {"р1:", {0, 0, 50}}, {"23", {0, 600, 50}}, {"р2:", {1, 0, 0}}, {"21", {1, 200, 0}},
          {"43", {1, 600, 0}}}},
    };
    for (const Case& c : cases) {
        const auto r = RunCross(c.pageHeight, c.cellWidth, c.columns);
        const std::map<std::string, TPlaced> placed = PlacedTexts(*r);
        // A case lists only the texts that matter to it; other texts on the pages are not checked.
        for (const auto& [text, where] : c.expected) {
            const auto it = placed.find(text);
            ASSERT_NE(it, placed.end()) << c.name << ": " << text;
            EXPECT_EQ(it->second.page, where.page) << c.name << ": " << text;
            EXPECT_EQ(it->second.x, where.x) << c.name << ": " << text;
            EXPECT_EQ(it->second.y, where.y) << c.name << ": " << text;
        }
    }
}

// Covers the empty case of an across band and the elements that the template reader does not
// accept inside one.
TEST(ReportAcross, NoColumnsPrintNothingAndNestingIsRefused)
{
    // The two rows still exist, so the outer band runs, but its across bands have no column to
    // show.
    const auto r = RunCross(5000, 200, 0);
    for (std::size_t p = 0; p < r->pages.size(); ++p)
        EXPECT_TRUE(r->PageTexts(p).empty()) << "no column: not even the header or the footer";

    // An across band may not contain a group, another data band or a child band, and its footer
    // may not contain a data band either.
    const char* refused[] = {
        R"(<nr-report version="1" name="x"><data source="A" across="1" height="10"><group condition="X"><header height="5"/></group></data></nr-report>)",
        R"(<nr-report version="1" name="x"><data source="A" across="1" height="10"><data source="B" height="5"/></data></nr-report>)",
        R"(<nr-report version="1" name="x"><data source="A" across="1" height="10"><child height="5"/></data></nr-report>)",
        R"(<nr-report version="1" name="x"><data source="A" across="1" height="10"><footer height="5"><data source="B" height="5"/></footer></data></nr-report>)",
    };
    for (const char* xml : refused) {
        const TTemplateReadResult read = ReadTemplateXml(xml);
        EXPECT_EQ(read.status, TTemplateReadStatus::Malformed) << xml;
    }
    // The other way round is allowed: an across band inside an ordinary data band, as in the cross
    // layout.
    TTemplateReadResult ok = ReadTemplateXml(
        R"(<nr-report version="1" name="x"><data source="A" height="10"><data source="B" across="1" height="5"/></data></nr-report>)");
    ASSERT_EQ(ok.status, TTemplateReadStatus::Ok) << ok.message;
    const std::string written = WriteTemplateXml(ok.tmpl);
    EXPECT_NE(written.find("across=\"1\""), std::string::npos) << "the attribute survives a save";
}

}  // namespace
}  // namespace report

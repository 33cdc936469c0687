/*
 * Checks search, paging, zoom and export format choice in the preview logic, then the replaceable
 * output service. ThreePages supplies the report for all of these tests, including those in the
 * second namespace block, which can see it because both blocks belong to one translation unit. A
 * TPreviewLogic object remembers its page, zoom and search position, so the order of calls within
 * a test matters. The installed output service is shared by the whole process, so its test ends by
 * putting the default back.
 */
#include "data/report/preview_logic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace report {
namespace {

// Pages and items count from 0. "Итого" is item 0 of page 0, and "итого по ДТ" is item 1 of page
// 1. Page 2 has no match for either word searched, and its empty text must not count as one.
TPreparedReport ThreePages()
{
    TPreparedReport r;
    const char* texts[3][2] = {{"Итого", "АИ-92"}, {"ДТ", "итого по ДТ"}, {"конец", ""}};
    for (auto& page : texts) {
        TPreparedPage p;
        for (const char* t : page) {
            TPageItem item;
            item.text = t;
            p.items.push_back(item);
        }
        TPageItem line;
        line.kind = TItemKind::Line;
        line.text = "итого";  // not a text item: never found
        p.items.push_back(line);
        r.pages.push_back(p);
    }
    return r;
}

TEST(PreviewLogic, FindWalksMatchesAcrossPagesAndWraps)
{
    TPreviewLogic logic(ThreePages(), true, true);
    logic.GoToPage(1);
    struct Step {
        const char* name;
        const char* text;
        int page, item;  // -1: nothing found
    };
    // The rows share one object and must run in this order. From page 1 the search hits item 1,
    // passes page 2, wraps to page 0, then comes round to page 1 again. Matching ignores case in
    // Cyrillic and accepts part of a text.
    const Step steps[] = {
        {"first match from the current page", "итого", 1, 1},
        {"wraps to the first page", "итого", 0, 0},
        {"then the same match again", "итого", 1, 1},
        {"a new text starts from the current page", "дт", 1, 0},
        {"absent text", "бензин", -1, -1},
    };
    for (const Step& s : steps) {
        const auto m = logic.FindNext(s.text);
        if (s.page < 0) {
            EXPECT_FALSE(m) << s.name;
            continue;
        }
        // Fatal, since the match is dereferenced just below.
        ASSERT_TRUE(m) << s.name;
        EXPECT_EQ(m->page, s.page) << s.name;
        EXPECT_EQ(m->item, s.item) << s.name;
        EXPECT_EQ(logic.CurrentPage(), s.page) << s.name;
    }
}

TEST(PreviewLogic, ZoomStepsAndLimits)
{
    TPreviewLogic logic(ThreePages(), true, true);
    // Steps are a quarter up to 2 and a half from there to 4, where a further ZoomIn changes
    // nothing.
    const std::pair<const char*, double> ups[] = {{"1.25", 1.25}, {"1.5", 1.5}, {"1.75", 1.75}, {"2", 2.0},
                                                  {"2.5", 2.5},   {"3", 3.0},   {"3.5", 3.5},   {"4", 4.0},
                                                  {"capped", 4.0}};
    for (const auto& [name, zoom] : ups) {
        logic.ZoomIn();
        EXPECT_DOUBLE_EQ(logic.Zoom(), zoom) << name;
    }
    logic.SetZoom(0.3);
    logic.ZoomOut();
    EXPECT_DOUBLE_EQ(logic.Zoom(), 0.25) << "floor";
    logic.SetZoom(1.1);
    logic.ZoomOut();
    EXPECT_DOUBLE_EQ(logic.Zoom(), 1.0) << "odd zoom steps to the step below";
    // The expected 1.0 is left over from the check above: infinity must be dropped, not clamped to
    // the upper limit of 4.
    logic.SetZoom(1.0 / 0.0);
    EXPECT_DOUBLE_EQ(logic.Zoom(), 1.0) << "infinite zoom is ignored";
}

TEST(PreviewLogic, PagesCommandsAndExportFormats)
{
    TPreviewLogic logic(ThreePages(), false, true);
    // Page numbers are clamped to the report: 7 becomes 2, the last of three pages, and -1 becomes
    // 0.
    logic.GoToPage(7);
    EXPECT_EQ(logic.CurrentPage(), 2);
    logic.GoToPage(-1);
    EXPECT_EQ(logic.CurrentPage(), 0);
    EXPECT_FALSE(logic.CanSave());
    EXPECT_TRUE(logic.CanPrint());
    // Printing was allowed a moment ago, so the refusal now comes from the report having no pages.
    // Searching an empty report must also end with no match.
    logic.Replace(TPreparedReport());
    EXPECT_FALSE(logic.CanPrint()) << "nothing to print";
    EXPECT_FALSE(logic.FindNext("итого"));

    // Letter case in the extension does not matter. In "dir.v2/file" the dot belongs to the
    // directory, so the file has no extension.
    const std::pair<const char*, TExportFormat> formats[] = {
        {"/tmp/a.PDF", TExportFormat::Pdf},   {"a.xlsx", TExportFormat::Xlsx},       {"a.htm", TExportFormat::Html},
        {"a.html", TExportFormat::Html},      {"a.odt", TExportFormat::Odt},         {"a.png", TExportFormat::Png},
        {"a.nrp", TExportFormat::Prepared},   {"a.TXT", TExportFormat::Text},        {"a.csv", TExportFormat::Csv},   {"a.xls", TExportFormat::Unknown},     {"a", TExportFormat::Unknown},
        {"dir.v2/file", TExportFormat::Unknown},
    };
    for (const auto& [name, format] : formats) EXPECT_EQ(ExportFormatOf(name), format) << name;
}

}  // namespace
}  // namespace report

#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_xlsx.h"

namespace report {
namespace {

TEST(ReportOutputService, WithoutWindowsPrintsNothingAndExportsWhatNeedsNoWindows)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string dir = root ? root : "/tmp";
    TPreparedReport report = ThreePages();
    report.title = "Без принтера";
    // A null service selects the default, so ReportOutput() can still be called through. That
    // default refuses to print, lets Preview pass quietly, writes xlsx and throws for pdf.
    SetReportOutput(nullptr);
    EXPECT_FALSE(ReportOutput()->Print(report, TPrintRequest{}));
    ReportOutput()->Preview(report, TPreviewRequest{});
    ReportOutput()->Export(report, dir + "/service.xlsx");
    EXPECT_TRUE(std::filesystem::file_size(dir + "/service.xlsx") > 0);
    EXPECT_THROW(ReportOutput()->Export(report, dir + "/service.pdf"), EReportError);

    // An installed service takes the calls.
    struct TCounting : IReportOutput {
        int prints = 0;
        // True when the number of calls so far equals the copies requested. The first call with a
        // default request therefore succeeds only if that request asks for one copy and arrives
        // intact.
        bool Print(const TPreparedReport&, const TPrintRequest& r) override { return ++prints == r.copies; }
        void Preview(const TPreparedReport&, const TPreviewRequest&) override {}
        void Export(const TPreparedReport&, const std::string&) override {}
    };
    // The test keeps its own pointer, so the counter can still be read after the service is
    // replaced.
    auto counting = std::make_shared<TCounting>();
    SetReportOutput(counting);
    TPrintRequest one;
    EXPECT_TRUE(ReportOutput()->Print(report, one));
    EXPECT_EQ(counting->prints, 1);
    SetReportOutput(nullptr);
    // The count staying at 1 shows that the call went to the default again.
    EXPECT_FALSE(ReportOutput()->Print(report, one));
    EXPECT_EQ(counting->prints, 1);
}

}  // namespace
}  // namespace report

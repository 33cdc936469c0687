// The preview on a demo station: the shift's data prepared as the
// workstation prepares them, the title values of its relay row, the
// station's report functions on a read-only connection; a writing
// statement gives its expression's fault and the station stays as it was.
// Without a station database the template shows over empty data.
#include "tools/reportstudio/station_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_demo.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "data/reports/shift_report_layouts.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "tools/reportstudio/template_designer_logic.h"
#include "tools/reportstudio/tests/studio_test_support.h"

namespace tools::reportstudio {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

const char* const kShiftTemplate = R"(<nr-report version="1" name="shift">
<page width="2100" height="2970"/>
<band kind="title" height="60">
  <text left="0" top="0" width="1900" height="50" text="[ShiftHeading] с [ShiftStart]"/>
</band>
<data source="frdsTankStatSrtByProduct" height="50">
  <text left="0" top="0" width="1900" height="50" text="[ProductName]"/>
</data>
<band kind="summary" height="50">
  <text left="0" top="0" width="1900" height="50" text="Видов топлива: [SQL('SELECT COUNT(*) FROM products')]"/>
</band>
</nr-report>
)";

// Uses EXPECT because gtest's fatal ASSERT can only stand in a function returning void; after a
// failed read the template is still handed back and the test goes on, marked as failed.
report::TReportTemplate Read(const std::string& xml)
{
    report::TTemplateReadResult r = report::ReadTemplateXml(xml);
    EXPECT_EQ(r.status, report::TTemplateReadStatus::Ok) << r.message;
    return std::move(r.tmpl);
}

// Joins the pages in order, so for the shift template front() is the title text and back() the
// summary.
std::vector<std::string> AllTexts(const report::TPreparedReport& r)
{
    std::vector<std::string> out;
    for (std::size_t p = 0; p < r.pages.size(); ++p)
        for (std::string& t : r.PageTexts(p)) out.push_back(std::move(t));
    return out;
}

bool HasText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class StationPreviewFixture : public ::testing::Test {
protected:
    // Each test builds its own station, so a change made by one does not reach the next. The
    // products are kept in ProductCode order, and the count of tanks tells how many data rows to
    // expect.
    void SetUp() override
    {
        // A fixed zone keeps time conversions independent of the machine's own setting.
        setenv("TZ", "UTC0", 1);
        tzset();
        station = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("studio_station"));
        db::TSqliteDeskConnection writer(station.DbPath);
        writer.Exec("UPDATE Relay SET RelayOrder = 12, InProgress = 0, StartTime = '2026-12-16 09:00:00.000'");
        for (const auto& row : writer.Query("SELECT ProductName FROM products ORDER BY ProductCode").Rows)
            products.push_back(rtl::VarToStr(row[0]));
        tanks = rtl::VarToInt(writer.Query("SELECT COUNT(*) FROM tanks").Rows[0][0]);
        // Moves the journal into the database file and empties it. Without this the file's bytes
        // and the size of the -wal file could not show that a preview wrote nothing.
        writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    data::stationdb::TDemoStation station;
    std::vector<std::string> products;
    int tanks = 0;
};

TEST_F(StationPreviewFixture, AShiftTemplateShowsTheStationsShiftAndWritesNothing)
{
    const std::string before = ReadFile(station.DbPath);
    {
        // The preview lives in an inner block so that it is destroyed before the file is compared;
        // a write made on closing would be caught too.
        TStationPreview preview(station.DbPath);
        ASSERT_TRUE(preview.HasStation());
        const TPreviewRun run = preview.Run(Read(kShiftTemplate));
        ASSERT_TRUE(run.error.empty()) << run.error;
        for (const TTemplateFault& f : run.expressionFaults) ADD_FAILURE() << f.message;
        ASSERT_NE(run.report, nullptr);
        const std::vector<std::string> texts = AllTexts(*run.report);
        EXPECT_EQ(texts.front(), "Сменный отчет №12 с " + rtl::FormatDateTime("dd/mm/yyyy hh:nn",
                                                                             rtl::EncodeDateTime(2026, 12, 16, 9, 0, 0, 0)))
            << "the relay row's title values";
        ASSERT_GT(tanks, 0);
        // One title, one row a tank, one summary: 5 tanks would give 7 texts. Tanks may share a
        // product, so the products are looked for by name and not counted.
        EXPECT_EQ(static_cast<int>(texts.size()), 1 + tanks + 1) << "a row per tank";
        for (const std::string& p : products) EXPECT_TRUE(HasText(texts, p)) << p;
        EXPECT_EQ(texts.back(), "Видов топлива: " + std::to_string(products.size()))
            << "the station's SQL function reads the station database";

        // A template that writes: refused as an expression fault with its line.
        std::string writing = kShiftTemplate;
        const std::string select = "SELECT COUNT(*) FROM products";
        writing.replace(writing.find(select), select.size(), "DELETE FROM products");
        const TPreviewRun refused = preview.Run(Read(writing));
        ASSERT_EQ(refused.expressionFaults.size(), 1u);
        EXPECT_EQ(refused.expressionFaults[0].line, 10);
        // rfind with start 0 and result 0 tests for a prefix: the line and the expression are
        // fixed, the reason that follows is left open.
        EXPECT_EQ(refused.expressionFaults[0].message.rfind("строка 10: выражение \"SQL('DELETE FROM products')\"", 0), 0u)
            << refused.expressionFaults[0].message;

        // The built-in shift layouts lay out on the same data.
        station::reports::RegisterShiftReportLayouts();
        for (const char* layout : {station::reports::kStdRelayReport, station::reports::kBigRelayReport}) {
            // A variable called std does not hide the namespace in std::vector below: before "::"
            // the compiler looks only for namespaces, types and templates.
            const TPreviewRun std = preview.Run(Read(report::BuiltinTemplateXml(layout).value()));
            EXPECT_TRUE(std.error.empty()) << layout << ": " << std.error;
            for (const TTemplateFault& f : std.expressionFaults) ADD_FAILURE() << layout << ": " << f.message;
            ASSERT_NE(std.report, nullptr) << layout;
            EXPECT_FALSE(std.report->pages.empty()) << layout;
            // The page choice is the workstation's: the shift's pages print, not the title alone.
            const std::vector<std::string> all = AllTexts(*std.report);
            // The shift's operator from its relay row, as the workstation prints it.
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& t) {
                return t.find("Состав смены: Иванов И.П.") != std::string::npos;
            })) << layout;
            for (const std::string& p : products) {
                EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                        [&p](const std::string& t) { return t.find(p) != std::string::npos; }))
                    << layout << ": " << p;
            }
        }
    }
    EXPECT_EQ(ReadFile(station.DbPath), before) << "the station database is not written";
    const std::string wal = station.DbPath + "-wal";
    // In WAL mode SQLite writes changes to the journal first, so an unchanged database file alone
    // would not prove that nothing was written.
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0) << "nor its journal";
    db::TSqliteDeskConnection check(station.DbPath);
    EXPECT_EQ(rtl::VarToInt(check.Query("SELECT COUNT(*) FROM products").Rows[0][0]),
              static_cast<int>(products.size()));
}

TEST_F(StationPreviewFixture, TheDesignerShowsAWritingStatementAsTheExpressionsFault)
{
    TStationPreview preview(station.DbPath);
    TTemplateDesignerLogic d(station.StationFolder + "shift.frf", preview.Runner());
    d.SetText(kShiftTemplate);
    ASSERT_TRUE(d.Faults().empty()) << d.FaultText();
    // A copy, because the pointer belongs to the designer and a later edit can replace the report;
    // the comparison below is by value.
    const report::TPreparedReport good = *d.Preview();
    std::string writing = kShiftTemplate;
    writing.replace(writing.find("SELECT COUNT(*) FROM products"), 29, "UPDATE products SET SortOrder = 0");
    d.SetText(writing);
    ASSERT_EQ(d.Faults().size(), 1u) << d.FaultText();
    EXPECT_EQ(d.Faults()[0].line, 10);
    EXPECT_EQ(*d.Preview(), good) << "the last good preview stays";
    db::TSqliteDeskConnection check(station.DbPath);
    EXPECT_EQ(rtl::VarToStr(check.Query("SELECT ProductName FROM products ORDER BY ProductCode").Rows[0][0]),
              products.front());
}

// The flags are written to the database before the preview is made, and the constructor alone must
// carry bit 0x00000002 into the process-wide options; no template is run.
TEST_F(StationPreviewFixture, TheStationsProgramOptionsAreLoaded)
{
    struct Case {
        const char* name;
        int flags;
        bool shop;
    } cases[] = {{"shop on", 2, true}, {"shop off", 0, false}};
    for (const Case& c : cases) {
        core::ResetProgramOptions();
        {
            db::TSqliteDeskConnection writer(station.DbPath);
            writer.Exec("UPDATE afscfg SET Flags = ?", {rtl::Variant(c.flags)});
        }
        // With flags 2 the option is off here and must come out on; with 0 it is the reverse. A
        // preview that loaded nothing would fail both cases.
        core::SetProgOpt(0x00000002, !c.shop);  // the opposite before the preview reads them
        TStationPreview preview(station.DbPath);
        EXPECT_EQ(core::ShopSupport(), c.shop) << c.name;
    }
    core::ResetProgramOptions();
}

TEST(StationPreview, WithoutAStationTheTemplateShowsOverEmptyData)
{
    // Braces are needed: with round brackets this line would declare a function.
    TStationPreview preview{std::string()};
    EXPECT_FALSE(preview.HasStation());
    const TPreviewRun run = preview.Run(Read(kShiftTemplate));
    EXPECT_TRUE(run.error.empty()) << run.error;
    ASSERT_NE(run.report, nullptr);
    const std::vector<std::string> texts = AllTexts(*run.report);
    // The title keeps only the literal between its two empty values, the data band gives no row,
    // and the summary keeps its words while the SQL call prints nothing.
    EXPECT_EQ(texts, (std::vector<std::string>{" с ", "Видов топлива: "}))
        << "no rows, no relay values, the statement has no database";

    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 29, 23, 5, 7, 0);
    preview.SetNow(now);
    const TPreviewRun stamped = preview.Run(Read(R"(<nr-report version="1"><band kind="title" height="60">
        <text left="0" top="0" width="1900" height="50" text="[RepTime]"/></band></nr-report>)"));
    ASSERT_NE(stamped.report, nullptr);
    EXPECT_EQ(stamped.report->PageTexts(0),
              (std::vector<std::string>{rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", now)}));
}

TEST_F(StationPreviewFixture, TheStationDatabaseIsFoundAsTheProgramsFindIt)
{
    const std::string folder = station.StationFolder;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool found;
    } cases[] = {
        {"the station's folders on the command line",
         {"reportstudio", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir", folder + "data/db", "-iev"}, true},
        {"a database folder without afscfg.db",
         {"reportstudio", "-AppDir", folder, "-DbDir", folder + "elsewhere", "-iev"}, false},
    };
    for (const Case& c : cases) {
        // The install folders and the command line are process-wide; clearing the folders makes
        // each case work them out from its own arguments.
        core::FinalizeInstallFolders();
        os::SetCommandLine(c.args);
        const std::optional<std::string> db = FindStationDatabase();
        EXPECT_EQ(db.has_value(), c.found) << c.name;
        if (db && c.found) {
            // Compares the files themselves and not the spelling of their paths, which may differ.
            EXPECT_TRUE(fs::equivalent(*db, station.DbPath)) << c.name << ": " << *db;
        }
    }
    core::FinalizeInstallFolders();
    os::SetCommandLine({"tools_reportstudio_tests"});
}

}  // namespace
}  // namespace tools::reportstudio

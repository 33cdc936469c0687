// The template look-up over real files in three folders, and the delivery
// acts that exist only as template files.
#include "data/reports/report_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/report/report_engine.h"
#include "data/report/tests/recording_output.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

namespace fs = std::filesystem;

namespace {

using station::reports::TExtReports;
using station::reports::TReportManager;

// Deletes and recreates the named folder, so files left by an earlier run cannot answer a look-up.
// NR_TEST_TMP replaces the default root. TFolders passes the same name each time, so building a
// second TFolders wipes the files of one still alive.
std::string Tmp(const char* name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::string dir = std::string(root ? root : "/tmp/nrt-reports") + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The heading is pasted unescaped into an XML attribute, so it must hold no quote, ampersand or
// angle bracket. The bracketed names have to match columns of the data set printed: the row (1, 8,
// 6000) gives "Резервуар 1, заказ 8: 6000".
std::string Template(const std::string& heading)
{
    return R"(<nr-report version="1" name="act"><band kind="title" height="60">)"
           R"(<text left="0" top="0" width="1900" height="50" text=")" +
           heading +
           R"("/></band><data name="Rows" source="mtSupply" height="50">)"
           R"(<text left="0" top="0" width="1900" height="50" text="Резервуар [TankNo], заказ [Ordr]: [Volume]"/>)"
           R"(</data></nr-report>)";
}

// Takes the name without its extension. The temporary stream closes at the end of the statement,
// so the file is complete on return; binary mode keeps odd bytes as given.
void Put(const std::string& folder, const std::string& name, const std::string& text)
{
    fs::create_directories(folder + "/ReportTemplates");
    std::ofstream(folder + "/ReportTemplates/" + name + ".frf", std::ios::binary) << text;
}

// Member order matters: root is initialised first and the three folders are built from it. The
// manager's callback captures this, so the object has to stay where it was constructed.
struct TFolders {
    std::string root = Tmp("templates");
    std::string inbox = root + "/inbox";
    std::string program = root + "/program";
    std::string station = root + "/station";
    TReportManager manager{[this] { return std::vector<std::string>{inbox, program, station}; }};
};

TEST(ReportManager, TemplateFilesInLookUpOrder)
{
    // Four entries give three paths: the empty one is dropped and a trailing slash is not doubled.
    // The files need not exist, as this call only lists candidates in order.
    TReportManager manager([] { return std::vector<std::string>{"/st/inbox", "/opt/prog/", "", "/st/"}; });
    EXPECT_EQ(manager.TemplateFiles("SupplyAct"),
              (std::vector<std::string>{"/st/inbox/ReportTemplates/SupplyAct.frf",
                                        "/opt/prog/ReportTemplates/SupplyAct.frf", "/st/ReportTemplates/SupplyAct.frf"}));
    EXPECT_TRUE(TReportManager({}).TemplateFiles("SupplyAct").empty());
}

TEST(ReportManager, FirstTemplateOfOursWins)
{
    TFolders f;
    Put(f.inbox, "A", Template("из входящих"));
    Put(f.program, "A", Template("из программы"));
    // Stands ahead of the station's B in the look-up order, so the search has to go on past a file
    // it cannot use instead of stopping at the first name that matches.
    Put(f.program, "B", "\x01\x02 a template of another report engine");
    Put(f.station, "B", Template("со станции"));
    Put(f.station, "C", "<nr-report version=\"1\"><band kind=\"title\"");  // does not read
    Put(f.inbox, "D", "");
    struct TCase {
        const char* name;
        const char* templateName;
        bool exists;
        std::string fileUsed;  // empty: none
    };
    const std::vector<TCase> cases = {
        {"the inbox first", "A", true, f.inbox + "/ReportTemplates/A.frf"},
        {"a foreign file is skipped", "B", true, f.station + "/ReportTemplates/B.frf"},
        {"a broken file counts as absent", "C", false, ""},
        {"an empty file counts as absent", "D", false, ""},
        {"no file anywhere", "E", false, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(f.manager.TemplateExists(c.templateName), c.exists) << c.name;
        if (c.exists) {
            EXPECT_EQ(f.manager.LoadTemplate(c.templateName, "").fileName, c.fileUsed) << c.name;
        } else {
            // Loading has to agree with TemplateExists: whatever that reports as absent must throw
            // here, including C and D, whose files are on disk.
            EXPECT_THROW(f.manager.LoadTemplate(c.templateName, "\x01none"), report::EReportError) << c.name;
        }
    }
}

TEST(ExtReports, ActsExistOnlyAsTemplateFiles)
{
    TFolders f;
    db::TSqliteDeskConnection db{":memory:"};
    db.Exec("CREATE TABLE Input (TankNo INTEGER, Ordr INTEGER, Volume FLOAT)");
    // Tank 1 has two deliveries, so a look-up by tank alone would also print the 5000 line when
    // order 8 is asked for.
    db.Exec("INSERT INTO Input VALUES (1, 7, 5000), (1, 8, 6000), (2, 7, 4000)");
    report::testing::TRecordingOutputScope output;
    TExtReports reports(f.manager);

    EXPECT_FALSE(reports.SupplyActTemplateExists());
    EXPECT_FALSE(reports.DeficitActTemplateExists());
    EXPECT_FALSE(reports.PrintSupplyActByInput(db, 1, 8)) << "no built-in layout to fall back on";
    EXPECT_TRUE(output.output->shown.empty());

    // The file appears after the manager and the reports object were built, so existence has to be
    // looked up at each call and not remembered from the earlier false.
    Put(f.station, "SupplyAct", Template("Акт приема"));
    EXPECT_TRUE(reports.SupplyActTemplateExists());
    EXPECT_FALSE(reports.DeficitActTemplateExists());
    ASSERT_TRUE(reports.PrintSupplyActByInput(db, 1, 8));
    // Fatal check, because the next lines index shown[0].
    ASSERT_EQ(output.output->shown.size(), 1u);
    EXPECT_EQ(output.output->shown[0].how, "preview");
    EXPECT_EQ(output.output->shown[0].pages.at(0),
              (std::vector<std::string>{"Акт приема", "Резервуар 1, заказ 8: 6000"}))
        << "only the delivery asked for";

    Put(f.inbox, "DeficitAct", Template("Акт недостачи"));
    EXPECT_TRUE(reports.DeficitActTemplateExists());
    // Here the caller's query chooses the rows, unlike the supply act, which takes a tank and an
    // order. The recorded output keeps the first report, hence two entries afterwards.
    ASSERT_TRUE(reports.PrintDeficitAct(db.Query("select * from Input where TankNo = 2")));
    ASSERT_EQ(output.output->shown.size(), 2u);
    EXPECT_EQ(output.output->shown[1].pages.at(0),
              (std::vector<std::string>{"Акт недостачи", "Резервуар 2, заказ 7: 4000"}));
}

}  // namespace

namespace {

TEST(FindReportTemplateFile, NamesInTheFoldersInOrder)
{
    // Folder names are appended without a separator, so the returned path has to end with one.
    const std::string root = os::testing::FreshTestFolder("find_template");
    const std::string first = root + "inbox/", second = root + "station/";
    fs::create_directories(first + "ReportTemplates");
    fs::create_directories(second + "ReportTemplates");
    // Overflows lies in both folders to show that the earlier folder wins. Мой lies directly in
    // the station folder and Один in its ReportTemplates, so a bare name has to be tried in both
    // places.
    for (const std::string& f : {second + "ReportTemplates/Overflows.frf", first + "ReportTemplates/Overflows.frf",
                                 second + "Мой.frf", second + "ReportTemplates/Один.frf"})
        std::ofstream(f) << "<nr-report version=\"1\"/>";
    const std::vector<std::string> folders = {first, "", second};
    struct Case {
        const char* name;
        std::string found;  // empty: none
    };
    // Either slash, another letter case in the folder part and an optional extension are accepted.
    // "../station/Мой" would lead from inbox to a file that does exist, yet must give nothing, as
    // must an absolute path.
    const Case cases[] = {
        {"ReportTemplates\\Overflows", first + "ReportTemplates/Overflows.frf"},
        {"reporttemplates/Overflows.frf", first + "ReportTemplates/Overflows.frf"},
        {"Мой", second + "Мой.frf"},
        {"Один", second + "ReportTemplates/Один.frf"},
        {"Нет", ""},
        {"../station/Мой", ""},
        {"/etc/passwd", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto found = station::reports::FindReportTemplateFile(folders, c.name);
        EXPECT_EQ(found.value_or(""), c.found) << c.name;
    }
}

}  // namespace

/*
 * Checks where a report layout comes from: the given file paths are tried first, then the layout
 * registered in the program under a name. The fixture registers one such layout and collects log
 * lines, so the tests can see both the origin chosen and what was said about a rejected file.
 * Files are written to a folder per test, and an exported layout is read back to prove that
 * nothing was lost.
 */
#include "data/report/report_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/base/runtime/log.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/report/tests/shift_report_fixture.h"
#include "platform/rtl/text.h"

namespace report {
namespace {

// Deletes and recreates the folder, so files from an earlier run cannot affect a look-up. Each
// test needs its own name, as a second call with the same one wipes the first call's files.
std::string TestDir(const std::string& name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp") / "report_templates" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a look-up reads it. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

class TemplateLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBuiltinTemplate("ShiftDemo", testing::kShiftLayout);
        // The hook captures this fixture, so TearDown must put the previous one back before the
        // object is gone.
        previous_ = core::SetOnLogLine([this](const std::string& line) { logged_.push_back(line); });
    }
    void TearDown() override { core::SetOnLogLine(previous_); }

    // Counts lines, not occurrences: a line that holds the text twice counts once.
    int LinesAbout(const std::string& what) const
    {
        return static_cast<int>(std::count_if(logged_.begin(), logged_.end(), [&](const std::string& l) {
            return l.find(what) != std::string::npos;
        }));
    }

    std::vector<std::string> logged_;
    core::LogLineHook previous_;
};

TEST_F(TemplateLookup, FilePresentBeatsTheBuiltInLayout)
{
    const std::string dir = TestDir("file");
    const std::string file = dir + "/shift.xml";
    // Only the title is changed, so it alone tells the file's layout from the built-in one.
    WriteFile(file, rtl::text::ReplaceAll(testing::kShiftLayout, "title=\"Сменный отчет\"", "title=\"Из файла\""));
    // The first path does not exist and is passed over; the second supplies the layout.
    const TResolvedTemplate r = ResolveTemplate({dir + "/absent.xml", file}, "ShiftDemo");
    EXPECT_EQ(r.origin, TTemplateOrigin::File);
    EXPECT_EQ(r.fileName, file);
    EXPECT_EQ(r.tmpl.title, "Из файла");

    // The file's layout runs end to end.
    testing::TShiftTables tables(20);
    TReportDataSources sources;
    tables.Register(sources);
    TReportEngine engine(r.tmpl, sources);
    engine.SetVariable("Station", "1");
    EXPECT_EQ(engine.Prepare()->title, "Из файла");
}

struct BadFileCase {
    const char* name;
    // Null asks the test to build an oversized file instead of writing these bytes.
    const char* bytes;
    const char* logged;
};

TEST_F(TemplateLookup, ForeignOrMalformedFileGivesTheBuiltInLayoutAndOneLogLine)
{
    // The first two cases expect the file to be called foreign; the others open with this
    // program's own root element and expect it to be called damaged, with the reason.
    const BadFileCase cases[] = {
        {"template of the original engine", "\x03\x00\x00\x00frf binary", "не является шаблоном этой программы"},
        {"XML of another program", "<?xml version=\"1.0\"?><TfrxReport/>", "не является шаблоном этой программы"},
        {"ours but cut", "<nr-report version=\"1\"><band kind=\"title\"", "поврежден: ошибка разбора XML"},
        {"ours with a bad band", "<nr-report version=\"1\"><band kind=\"side\"/></nr-report>",
         "поврежден: <band>: неизвестный вид полосы"},
        {"ours but too large", nullptr, "поврежден: файл шаблона больше 8 МБ"},
    };
    const std::string dir = TestDir("bad");
    int n = 0;
    for (const BadFileCase& c : cases) {
        // A separate path for each case, because log lines are counted by path.
        const std::string file = dir + "/t" + std::to_string(++n) + ".frf";
        if (c.bytes) {
            WriteFile(file, c.bytes);
        } else {
            std::string big = "<nr-report version=\"1\">";
            // Pads with blanks to one byte over the limit, the smallest size that must be refused.
            big.resize(kMaxTemplateFileSize + 1, ' ');
            WriteFile(file, big);
        }
        // Both look-ups fall back to the built-in layout, but only the first may write to the log.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const TResolvedTemplate r = ResolveTemplate({file}, "ShiftDemo");
            EXPECT_EQ(r.origin, TTemplateOrigin::Builtin) << c.name;
            EXPECT_EQ(r.tmpl.name, "ShiftDemo") << c.name;
        }
        EXPECT_EQ(LinesAbout(file), 1) << c.name << ": logged once for two look-ups";
        const auto line = std::find_if(logged_.begin(), logged_.end(),
                                       [&](const std::string& l) { return l.find(file) != std::string::npos; });
        ASSERT_NE(line, logged_.end()) << c.name;
        EXPECT_NE(line->find(c.logged), std::string::npos) << c.name << ": " << *line;
        // The log is not emptied between cases, so the total grows with them: after the third case
        // it must be 3.
        EXPECT_EQ(LinesAbout("встроенный шаблон \"ShiftDemo\""), n) << c.name;
    }
}

TEST_F(TemplateLookup, NoFileAndNoBuiltInIsAnError)
{
    EXPECT_THROW(ResolveTemplate({}, "NoSuchLayout"), EReportError);
    // Registering an unusable layout succeeds; the error comes only when it is resolved.
    RegisterBuiltinTemplate("BrokenLayout", "<nr-report version=\"9\"/>");
    EXPECT_THROW(ResolveTemplate({}, "BrokenLayout"), EReportError);
}

TEST_F(TemplateLookup, ExportedBuiltInReadsAsAFileTemplate)
{
    const std::string file = TestDir("export") + "/exported.xml";
    // The name is given in lower case on purpose: the look-up must ignore case.
    ASSERT_TRUE(ExportBuiltinTemplate("shiftdemo", file));
    EXPECT_FALSE(ExportBuiltinTemplate("NoSuchLayout", file + ".2"));
    const TResolvedTemplate r = ResolveTemplate({file}, "ShiftDemo");
    EXPECT_EQ(r.origin, TTemplateOrigin::File);
    // Both sides go through the same writer, so differences in spacing within the source text do
    // not matter.
    EXPECT_EQ(WriteTemplateXml(r.tmpl), WriteTemplateXml(ReadTemplateXml(testing::kShiftLayout).tmpl));
}

}  // namespace
}  // namespace report

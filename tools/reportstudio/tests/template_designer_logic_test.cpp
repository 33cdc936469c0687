// The designer without a window: an edit in the text shows in the tree and
// the property table and a property written in the table shows in the
// text; malformed templates give their fault with its line and keep the
// last good preview; saving replaces the file whole.
#include "tools/reportstudio/template_designer_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "data/report/report_templates.h"
#include "data/reports/shift_report_layouts.h"
#include "platform/os/tests/test_folder.h"
#include "tools/reportstudio/station_preview.h"
#include "tools/reportstudio/template_files.h"
#include "tools/reportstudio/tests/studio_test_support.h"

namespace tools::reportstudio {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

const char* const kGood = R"(<nr-report version="1" name="t">
<page width="2100" height="2970"/>
<band kind="title" height="100">
  <text left="0" top="0" width="900" height="50" text="Итоги смены"/>
</band>
<data name="rows" source="Rows" height="50">
  <text left="0" top="0" width="900" height="50" text="[Name]"/>
</data>
</nr-report>
)";

// Lays templates out over a two-row source, as the station's preview does.
TPreviewRun RowsRunner(const report::TReportTemplate& t)
{
    // The registered name has to match source="Rows" in kGood. The two rows make the data band
    // print twice, which is where "АИ-92" and "ДТ" in the preview come from.
    report::TReportDataSources sources;
    sources.Register("Rows", std::make_shared<report::TRowsReportData>(
                                 std::vector<std::string>{"Name"},
                                 std::vector<std::vector<rtl::Variant>>{{rtl::Variant("АИ-92")}, {rtl::Variant("ДТ")}}));
    return RunTemplatePreview(t, sources, false);
}

std::vector<std::string> Captions(const TTemplateDesignerLogic& d)
{
    std::vector<std::string> out;
    // Two spaces per level turn the flat item list into text that shows the nesting, so one
    // comparison covers order, depth and caption.
    for (const TTreeItem& t : d.Tree()) out.push_back(std::string(static_cast<std::size_t>(t.depth) * 2, ' ') + t.caption);
    return out;
}

// Matches the bare caption, without the indent that Captions adds. The first match wins, and -1
// means there is none.
int ItemWithCaption(const TTemplateDesignerLogic& d, const std::string& caption)
{
    for (std::size_t i = 0; i < d.Tree().size(); ++i)
        if (d.Tree()[i].caption == caption) return static_cast<int>(i);
    return -1;
}

std::string PropertyOf(const TTemplateDesignerLogic& d, const std::string& name)
{
    for (const TProperty& p : d.Properties())
        if (p.name == name) return p.value;
    return "<none>";
}

class DesignerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh folder per test keeps files saved by one test out of the next.
        file = os::testing::FreshTestFolder("studio_designer") + "/t.frf";
        WriteFile(file, kGood);
    }
    std::string file;
};

TEST_F(DesignerFixture, TextTreeAndPropertiesFollowEachOther)
{
    TTemplateDesignerLogic d(file, RowsRunner);
    d.LoadFile();
    ASSERT_TRUE(d.Faults().empty()) << d.FaultText();
    EXPECT_EQ(Captions(d), (std::vector<std::string>{"Отчет: t", "  Страница: 2100 × 2970", "  Полоса: заголовок отчета",
                                                     "    Текст: Итоги смены", "  Данные: Rows", "    Текст: [Name]"}));
    EXPECT_EQ(d.Tree()[3].line, 4);
    ASSERT_NE(d.Preview(), nullptr);
    // The title comes first, then one text per row of the source in row order.
    EXPECT_EQ(d.Preview()->PageTexts(0), (std::vector<std::string>{"Итоги смены", "АИ-92", "ДТ"}));
    EXPECT_FALSE(d.Modified());

    // The table writes back into the text, which is checked and laid out.
    d.SelectItem(ItemWithCaption(d, "Текст: Итоги смены"));
    EXPECT_EQ(PropertyOf(d, "width"), "900");
    // The value holds an expression in brackets. The text and the tree keep it as written, while
    // the preview shows it worked out: "Смена №[1 + 1]" prints as "Смена №2".
    ASSERT_TRUE(d.SetProperty("text", "Смена №[1 + 1]"));
    EXPECT_NE(d.Text().find("text=\"Смена №[1 + 1]\""), std::string::npos) << d.Text();
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(d.Tree()[static_cast<std::size_t>(d.SelectedItem())].caption, "Текст: Смена №[1 + 1]")
        << "the selection stays on the element";
    EXPECT_EQ(d.Preview()->PageTexts(0).front(), "Смена №2");
    ASSERT_TRUE(d.SetProperty("bold", "1")) << "a new attribute is added";
    EXPECT_EQ(PropertyOf(d, "bold"), "1");
    EXPECT_FALSE(d.SetProperty("1bad", "x")) << "no attribute name";

    // A typed edit reaches the tree and the table.
    std::string text = d.Text();
    // The first match is the title text's width, which is the element selected above; the page's
    // width is 2100 and does not match. The 11 replaced characters are the whole of width="900",
    // quotes included.
    const std::size_t at = text.find("width=\"900\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "width=\"1200\"");
    d.SetText(text);
    // SetText gets a whole new text, yet the table still describes the same element: the new width
    // shows up beside the "bold" added earlier.
    EXPECT_EQ(PropertyOf(d, "width"), "1200");
    EXPECT_EQ(PropertyOf(d, "bold"), "1");

    d.Save();
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(ReadFile(file), d.Text());
    // The save goes through a ".new" file beside the template, and a finished save leaves none
    // behind.
    EXPECT_FALSE(fs::exists(file + ".new"));
}

TEST_F(DesignerFixture, MalformedTemplatesGiveTheirLineAndKeepTheLastGoodPreview)
{
    // A line of 0 stands for a fault that has no place in the text. The last field tells whether
    // the tree still follows the faulty text: a wrong value inside well-formed elements leaves it
    // current, broken structure does not.
    struct Case {
        const char* name;
        std::string text;
        std::int32_t line;
        const char* part;
        bool treeCurrent;
    };
    const std::string good = kGood;
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const Case cases[] = {
        {"unclosed element", replaced("</band>", ""), 9, "открыт элемент <band> (строка 3)", false},
        {"unknown band", replaced("kind=\"title\"", "kind=\"sidebar\""), 3, "неизвестный вид полосы \"sidebar\"", true},
        {"bad expression", replaced("[Name]", "[Name +* 2]"), 7, "строка 7: выражение \"Name +* 2\": ошибка в выражении", true},
        {"unknown data source", replaced("source=\"Rows\"", "source=\"Nothing\""), 0, "\"Nothing\" не найден", true},
        {"a template of the original engine", std::string("\x13\x02\x00\x00TfrReport\xff\x01", 15), 0,
         "не является шаблоном отчета этой программы", false},
        {"bad attribute value", replaced("height=\"100\"", "height=\"сто\""), 3, "height", true},
        {"second root", good + "<nr-report version=\"1\"/>", 10, "после закрытия корневого", false},
    };
    TTemplateDesignerLogic d(file, RowsRunner);
    d.LoadFile();
    ASSERT_NE(d.Preview(), nullptr);
    // A copy and not the pointer, so the later comparison is by content and does not depend on
    // what SetText does with the object behind Preview().
    const report::TPreparedReport lastGood = *d.Preview();
    for (const Case& c : cases) {
        d.SetText(c.text);
        ASSERT_EQ(d.Faults().size(), 1u) << c.name << ": " << d.FaultText();
        EXPECT_EQ(d.Faults()[0].line, c.line) << c.name << ": " << d.FaultText();
        EXPECT_NE(d.FaultText().find(c.part), std::string::npos) << c.name << ": " << d.FaultText();
        if (c.line > 0) {
            // Searching backwards from position 0 is a test for a prefix. The next search starts
            // at 1 and so skips that prefix, finding a second mention of the same line if the
            // place were put in twice.
            EXPECT_EQ(d.FaultText().rfind("строка " + std::to_string(c.line), 0), 0u) << c.name;
            EXPECT_EQ(d.FaultText().find("строка " + std::to_string(c.line), 1), std::string::npos)
                << c.name << ": the place once: " << d.FaultText();
        }
        EXPECT_EQ(d.TreeIsCurrent(), c.treeCurrent) << c.name;
        ASSERT_NE(d.Preview(), nullptr) << c.name;
        EXPECT_EQ(*d.Preview(), lastGood) << c.name << ": the last good preview stays";
        EXPECT_FALSE(d.PreviewIsCurrent()) << c.name;
        // Without a current tree there is no element to map the property to, so the write has to
        // be refused and not guessed.
        if (!c.treeCurrent) {
            EXPECT_FALSE(d.SetProperty("height", "1")) << c.name << ": nothing to write into";
        }
        // Going back to the good text also readies the next case, which expects one fault and a
        // preview equal to lastGood.
        d.SetText(kGood);
        EXPECT_TRUE(d.Faults().empty()) << c.name << ": fixed again";
        EXPECT_TRUE(d.PreviewIsCurrent()) << c.name;
    }
}

// The check over input nobody meant: every text gives faults or a
// template, never a crash, and a text that is no template never previews.
TEST(TemplateCheck, MalformedInputTable)
{
    // The last field settles two checks at once: a readable text has no faults and a preview, an
    // unreadable one has faults and no preview.
    struct Case {
        const char* name;
        std::string text;
        bool readable;
    } cases[] = {
        {"empty", "", false},
        {"blanks", "  \n\t", false},
        {"declaration only", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
        {"root only", "<nr-report version=\"1\"/>", true},
        {"wrong version", "<nr-report version=\"2\"/>", false},
        {"no version", "<nr-report/>", false},
        {"another root", "<report><nr-report version=\"1\"/></report>", false},
        {"unquoted attribute", "<nr-report version=1/>", false},
        {"bytes that are no UTF-8", "<nr-report version=\"1\" title=\"\xff\xfe\"/>", false},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><nr-report version=\"1\"/>", false},
        {"deep nesting", "<nr-report version=\"1\">" + std::string(600, '<') + "</nr-report>", false},
        {"entity bomb", "<!DOCTYPE a [<!ENTITY a \"aaaa\">]><nr-report version=\"1\">&a;</nr-report>", false},
        {"five data levels",
         "<nr-report version=\"1\"><data><data><data><data><data/></data></data></data></data></nr-report>", false},
    };
    const std::string dir = os::testing::FreshTestFolder("studio_check");
    for (const Case& c : cases) {
        // A new object for each case: with a shared one, the preview of an earlier readable case
        // would be kept and hide a missing refusal. LoadFile is not called, so the text comes from
        // SetText alone.
        TTemplateDesignerLogic d(dir + "/x.frf", RowsRunner);
        // The empty case first sets a blank, so that the empty text arrives as a change from
        // something else and not as the text a new object may already hold.
        d.SetText(c.text.empty() ? std::string(" ") : c.text);
        if (c.text.empty()) d.SetText("");
        EXPECT_EQ(d.Faults().empty(), c.readable) << c.name << ": " << d.FaultText();
        EXPECT_EQ(d.Preview() != nullptr, c.readable) << c.name;
        // A fault without words would leave the user with nothing to act on, so each one has to
        // carry a message.
        for (const TTemplateFault& f : d.Faults()) EXPECT_FALSE(f.message.empty()) << c.name;
    }
}

TEST_F(DesignerFixture, ASaveThatFailsLeavesTheOldFileWhole)
{
    TTemplateDesignerLogic d(file, RowsRunner);
    d.LoadFile();
    // The extra newline keeps the template valid but makes it differ from the file, so the reads
    // below can tell the old bytes from the new.
    d.SetText(std::string(kGood) + "\n");
    // Where the temporary file would go stands a folder: nothing can be written.
    fs::create_directories(file + ".new/inner");
    EXPECT_THROW(d.Save(), ETemplateFileError);
    EXPECT_EQ(ReadFile(file), kGood);
    EXPECT_TRUE(d.Modified()) << "still to be saved";
    fs::remove_all(file + ".new");
    // The same object saves once the obstacle is gone: the failure lost neither the text nor the
    // modified mark.
    d.Save();
    EXPECT_EQ(ReadFile(file), std::string(kGood) + "\n");
}

TEST_F(DesignerFixture, ANewTemplateStartsFromABuiltInLayoutOrAnEmptyOne)
{
    const std::vector<std::string> points = TTemplateDesignerLogic::StartingPoints();
    // At least the empty choice and one built-in layout; the empty choice comes first.
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front(), kEmptyTemplateChoice);
    const std::string fresh = fs::path(file).parent_path().string() + "/Новый.frf";
    // With braces this is an object; with parentheses the line would declare a function. It stands
    // before the designer that uses its runner, so it is destroyed after it.
    TStationPreview empty{std::string()};
    TTemplateDesignerLogic d(fresh, empty.Runner());
    d.StartNew(station::reports::kStdRelayReport);
    // The built-in text is taken over unchanged. The check calls value(), which throws if there is
    // no layout under that name.
    EXPECT_EQ(d.Text(), report::BuiltinTemplateXml(station::reports::kStdRelayReport).value());
    EXPECT_TRUE(d.Faults().empty()) << "the built-in layout over empty data: " << d.FaultText();
    EXPECT_NE(d.Preview(), nullptr);
    EXPECT_TRUE(d.Modified());
    EXPECT_FALSE(fs::exists(fresh)) << "nothing is written before a save";
    // Starting again replaces the unsaved layout in the same object. The empty template takes its
    // name from the file, so "Новый.frf" gives name="Новый".
    d.StartNew(kEmptyTemplateChoice);
    EXPECT_TRUE(d.Faults().empty()) << d.FaultText();
    EXPECT_NE(d.Text().find("name=\"Новый\""), std::string::npos) << d.Text();
    d.Save();
    EXPECT_EQ(ReadFile(fresh), d.Text());
}

}  // namespace
}  // namespace tools::reportstudio

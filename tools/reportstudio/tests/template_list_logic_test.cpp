// The template list: what it lists and in which order, the selection kept
// over a refill, the buttons, and the four operations on a folder of
// template files, their questions, refusals and failures.
#include "tools/reportstudio/template_list_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/tests/test_folder.h"
#include "tools/reportstudio/tests/studio_test_support.h"

namespace tools::reportstudio {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScriptedBoxes;
using testing::WriteFile;

// A list over a fresh folder with scripted ports: the names typed into
// the prompt, the designer's answers, and what each was asked.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash matters: the tests and Touch build paths by plain joining, folder +
        // name.
        folder = os::testing::FreshTestFolder("studio_list") + "/ReportTemplates/";
        fs::create_directories(folder);
    }
    TTemplateListLogic Make()
    {
        TTemplateListPorts ports;
        // The prompt is recorded before the answer is chosen, so a cancelled one is seen too. What
        // is recorded as value is the default offered, before the typed name replaces it.
        ports.inputName = [this](const std::string& caption, const std::string& prompt, std::string& value) {
            prompts.push_back(caption + "|" + prompt + "|" + value);
            if (!typed) return false;
            value = *typed;
            return true;
        };
        // Stands in for the designer window: its result tells the list whether the template was
        // saved, and the file is on disk by then, ready for a refill to find.
        ports.openDesigner = [this](const std::string& file, bool isNew) {
            designed.push_back((isNew ? "new " : "edit ") + file);
            if (designerSaves) WriteFile(file, "<nr-report version=\"1\"/>");
            return designerSaves;
        };
        return TTemplateListLogic(folder, std::move(ports));
    }
    // The default content is no template, which does not matter here: the list goes by file names
    // and does not need a readable file.
    void Touch(const std::string& name, const std::string& bytes = "x") { WriteFile(folder + name, bytes); }

    std::string folder;
    // No value means the prompt was cancelled, which differs from an empty name confirmed with
    // "OK".
    std::optional<std::string> typed;
    bool designerSaves = true;
    std::vector<std::string> prompts;
    std::vector<std::string> designed;
    // As a member it is in place from before SetUp until the fixture is destroyed, so boxes from
    // any step of a test are caught.
    ScriptedBoxes boxes;
};

TEST_F(ListFixture, ListsTemplateFilesByNameAndKeepsTheSelectionOverARefill)
{
    Touch("смена.frf");
    Touch("Big.frf");
    Touch("alpha.frf");
    Touch("Ёлка.frf");
    Touch("Еж.frf");
    Touch("notes.txt");
    Touch("upper.FRF");
    Touch(".frf");
    fs::create_directories(folder + "folder.frf");
    TTemplateListLogic list = Make();
    list.Refill();
    // Four entries stay out: "notes.txt" and "upper.FRF" for the extension, ".frf" for having no
    // name, "folder.frf" for being a folder. Plain code order would put "Big" before "alpha" and
    // "Ёлка" before "Еж"; here case is ignored and Ё sorts with Е.
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"alpha", "Big", "Еж", "Ёлка", "смена"}))
        << "only <name>.frf files, the extension as the station looks it up, in Russian order ignoring case";
    EXPECT_EQ(list.Selected(), 0) << "the first entry without an earlier selection";

    ASSERT_TRUE(list.SelectName("СМЕНА"));
    EXPECT_EQ(list.SelectedName(), "смена") << "names compared without case";
    // The new name sorts first and moves "смена" from index 4 to 5. A selection kept by index
    // would now sit on "Ёлка", so this shows that the name is what is kept.
    Touch("aaa.frf");
    list.Refill();
    EXPECT_EQ(list.SelectedName(), "смена") << "the selected name is selected again after a refill";
    fs::remove(folder + "смена.frf");
    list.Refill();
    EXPECT_EQ(list.Selected(), 0) << "a name gone: the first entry";
    EXPECT_FALSE(list.SelectName("nothing"));
    EXPECT_EQ(list.Selected(), 0) << "no such name: the selection stays";
}

TEST_F(ListFixture, ButtonsFollowTheSelection)
{
    // The selection field goes to Select as it is: -1 clears, and 5 lies beyond the two files.
    // Both have to leave the buttons that need a template disabled.
    struct Case {
        const char* name;
        int files;
        int select;
        bool edit, copy, del;
    } cases[] = {
        {"no templates: only new", 0, -1, false, false, false},
        {"templates, one selected", 2, 1, true, true, true},
        {"templates, selection cleared", 2, -1, false, false, false},
        {"selection out of range", 2, 5, false, false, false},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, or files of an earlier one would spoil the count.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (int i = 0; i < c.files; ++i) Touch("t" + std::to_string(i) + ".frf");
        TTemplateListLogic list = Make();
        int changes = 0;
        // Set before the refill so that the changes made by Refill and Select are both counted.
        list.onChanged = [&changes] { ++changes; };
        list.Refill();
        // Has to follow Refill, which selects the first entry by itself and would undo the choice
        // of the case.
        list.Select(c.select);
        EXPECT_EQ(list.Names().size(), static_cast<std::size_t>(c.files)) << c.name;
        EXPECT_EQ(list.CanEdit(), c.edit) << c.name;
        EXPECT_EQ(list.CanCopy(), c.copy) << c.name;
        EXPECT_EQ(list.CanDelete(), c.del) << c.name;
        EXPECT_TRUE(list.CanCreate()) << c.name;
        EXPECT_GE(changes, 1) << c.name << ": the window hears of every change";
    }
}

TEST_F(ListFixture, NewReportAsksANameOpensTheDesignerAndSelectsTheNewTemplate)
{
    Touch("Смена.frf");
    TTemplateListLogic list = Make();
    list.Refill();
    // The cases share one list and one folder, so their order counts: the saving case comes last
    // because its file stays and would change the list for the others.
    struct Case {
        const char* name;
        std::optional<std::string> typed;
        bool saves;
        std::vector<std::string> designed;
        std::vector<std::string> boxes;
        std::optional<std::string> selected;
    } cases[] = {
        {"cancelled: silent", std::nullopt, true, {}, {}, "Смена"},
        {"empty answer: silent", "", true, {}, {}, "Смена"},
        {"a name in another case is refused", "СМЕНА", true, {},
         {"Ошибка|Отчет с таким именем уже есть|OK"}, "Смена"},
        {"a path is no name", "../escape", true, {},
         {"Ошибка|Наименование отчета не может содержать символы \"/\" и \"\\\"|OK"}, "Смена"},
        {"designer closed without saving", "Черновик", false, {"new " + folder + "Черновик.frf"}, {}, "Смена"},
        {"saved: listed and selected", "Итоги", true, {"new " + folder + "Итоги.frf"}, {}, "Итоги"},
    };
    for (const Case& c : cases) {
        // The fixture's records grow over the whole test; clearing them lets each case compare
        // exactly what it caused.
        prompts.clear();
        designed.clear();
        boxes.shown.clear();
        typed = c.typed;
        designerSaves = c.saves;
        // Starts each case from the same entry, so an unchanged selection afterwards shows that a
        // refusal or cancel did not move it.
        list.SelectName("Смена");
        list.NewReport();
        // One prompt per case, also after a refused name: the user is not asked again, and the
        // default offered is the same each time.
        EXPECT_EQ(prompts, (std::vector<std::string>{"Новый отчет|Введите наименование отчета|НовыйОтчет"})) << c.name;
        EXPECT_EQ(designed, c.designed) << c.name;
        EXPECT_EQ(boxes.shown, c.boxes) << c.name;
        EXPECT_EQ(list.SelectedName(), c.selected) << c.name;
    }
    // Such a path would land beside the template folder, so that is where the check looks.
    EXPECT_FALSE(fs::exists(folder + "../escape.frf"));
    // "Черновик" is missing because the designer closed without writing it: opening the designer
    // creates no entry.
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"Итоги", "Смена"}));
}

TEST_F(ListFixture, NewReportMakesTheFolderOfAFirstTemplate)
{
    // The scripted designer writes with a plain file stream, which does not create folders. The
    // new name can be listed only if the folder was made before the designer opened.
    fs::remove_all(folder);
    TTemplateListLogic list = Make();
    list.Refill();
    EXPECT_TRUE(list.Names().empty());
    EXPECT_FALSE(list.CanEdit());
    typed = "Первый";
    list.NewReport();
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"Первый"}));
    EXPECT_EQ(list.SelectedName(), "Первый");
}

TEST_F(ListFixture, EditOpensTheSelectedTemplate)
{
    Touch("a.frf");
    Touch("b.frf");
    TTemplateListLogic list = Make();
    list.Refill();
    // The list is in name order, so index 1 is "b".
    list.Select(1);
    list.EditReport();
    EXPECT_EQ(designed, (std::vector<std::string>{"edit " + folder + "b.frf"}));
    list.Select(-1);
    list.EditReport();
    EXPECT_EQ(designed.size(), 1u) << "nothing without a selection";
    EXPECT_TRUE(prompts.empty());
}

TEST_F(ListFixture, CopyWritesTheNewFileAndSelectsIt)
{
    // Content of its own, so the copy can be told from an empty or default file.
    Touch("Смена.frf", "<nr-report version=\"1\" name=\"s\"/>");
    TTemplateListLogic list = Make();
    list.Refill();
    typed = "Копия";
    list.CopyReport();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Копирование отчета|Введите наименование отчета|НовыйОтчет"}));
    EXPECT_EQ(ReadFile(folder + "Копия.frf"), "<nr-report version=\"1\" name=\"s\"/>");
    EXPECT_EQ(list.SelectedName(), "Копия");
    EXPECT_FALSE(fs::exists(folder + "Копия.frf.new")) << "no temporary file is left";
    EXPECT_TRUE(boxes.shown.empty());

    // Copying onto an existing name is refused before anything is written.
    list.SelectName("Смена");
    // Differs from the existing "Копия" in case alone, which is enough for a refusal. The box list
    // was checked empty above, so the one box found comes from this call.
    typed = "копия";
    list.CopyReport();
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ошибка|Отчет с таким именем уже есть|OK"}));
}

TEST_F(ListFixture, AFailedCopyOrDeleteIsShownAndTheListShowsTheDisk)
{
    Touch("Смена.frf");
    Touch("Склад.frf");
    TTemplateListLogic list = Make();
    list.Refill();
    // The file went away behind the list's back: the copy has nothing to read.
    list.SelectName("Смена");
    // The list was filled earlier and still offers the name, so the copy starts and fails on
    // reading.
    fs::remove(folder + "Смена.frf");
    typed = "Копия";
    list.CopyReport();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // Compared as a prefix, since what follows includes details that depend on the machine, such
    // as the folder.
    EXPECT_EQ(boxes.shown[0].rfind("Ошибка|Отчет \"Смена\" не скопирован в \"Копия\".\nНе удалось открыть шаблон ", 0), 0u)
        << boxes.shown[0];
    EXPECT_EQ(boxes.kinds[0], core::TMsgDlgKind::Error);
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"Склад"})) << "refilled from the disk";
    EXPECT_FALSE(fs::exists(folder + "Копия.frf"));

    // A name whose file became a folder with files in it cannot be removed.
    fs::remove(folder + "Склад.frf");
    // The inner folder is what makes the delete fail: an empty folder could be removed like a
    // file.
    fs::create_directories(folder + "Склад.frf/inner");
    list.SelectName("Склад");
    Touch("Склад2.frf");
    boxes.shown.clear();
    // 1 is "Да", so the delete goes past its question and reaches the disk.
    boxes.answer = 1;
    // The list still names it until the next refill.
    ASSERT_EQ(list.SelectedName(), "Склад");
    list.DeleteReport();
    // Two boxes in order: the question, then the error.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].rfind("Ошибка|Отчет \"Склад\" не удален.\nНе удалось удалить шаблон ", 0), 0u)
        << boxes.shown[1];
}

TEST_F(ListFixture, DeleteAsksAndRemovesOnlyOnYes)
{
    Touch("a.frf");
    Touch("Смена.frf");
    TTemplateListLogic list = Make();
    list.Refill();
    list.SelectName("Смена");
    // Answers count the buttons from 1, so "Да/Нет" gives 1 for yes and 2 for no, while 0 is a box
    // closed without a button. The deleting case has to come last, as the others need the file.
    struct Case {
        const char* name;
        int answer;
        bool kept;
    } cases[] = {{"Нет keeps the file", 2, true}, {"closed keeps the file", 0, true}, {"Да removes it", 1, false}};
    for (const Case& c : cases) {
        boxes.shown.clear();
        boxes.kinds.clear();
        boxes.answer = c.answer;
        list.DeleteReport();
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0], "Подтвердите|Вы действительно хотите удалить отчет \"Смена\"?|Да/Нет") << c.name;
        EXPECT_EQ(boxes.kinds[0], core::TMsgDlgKind::Warning) << c.name;
        EXPECT_EQ(fs::exists(folder + "Смена.frf"), c.kept) << c.name;
    }
    EXPECT_EQ(list.Names(), (std::vector<std::string>{"a"}));
    // With the selected name gone, the selection falls to the first entry left.
    EXPECT_EQ(list.SelectedName(), "a");
}

TEST(TemplateNames, TheTemplateArgumentSkipsTheFolderSwitches)
{
    // Switches such as "-AppDir" take the next argument as their value, so "/st" is not mistaken
    // for a template, while "-iev" takes none and the file may follow at once. A value switch at
    // the very end has nothing to skip and gives no file.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> file;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"a file alone", {"/st/ReportTemplates/a.frf"}, "/st/ReportTemplates/a.frf"},
        {"after folder switches", {"-AppDir", "/st", "-dbdir", "/st/data/db", "x.frf"}, "x.frf"},
        {"a switch without a value", {"-iev", "x.frf"}, "x.frf"},
        {"only switches", {"-AppDir", "/st", "-iev"}, std::nullopt},
        {"a value switch last", {"-DataDir"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TemplateArgument(c.args), c.file) << c.name;
}

TEST(TemplateNames, OnlyNamesThatStayInTheFolder)
{
    // Two dots are refused as the whole name, where they mean the parent folder, but are fine
    // inside one, as in "a..b". The function returns the fault's text, so an empty result means
    // the name is accepted.
    struct Case {
        const char* name;
        const char* typed;
        bool ok;
    } cases[] = {
        {"plain", "Сменный отчет 2", true}, {"dots inside", "a..b", true}, {"slash", "a/b", false},
        {"backslash", "a\\b", false},        {"parent", "..", false},     {"current", ".", false},
        {"control character", "a\tb", false},
    };
    for (const Case& c : cases) EXPECT_EQ(TemplateNameFault(c.typed).empty(), c.ok) << c.name;
}

}  // namespace
}  // namespace tools::reportstudio

// The terminals page and the terminal dialog over the test and demo
// libraries and a terminals table in SQLite.
#include "warehouse/stock/scales/dct_terms_logic.h"

#include <gtest/gtest.h>

#include <fstream>

#include "warehouse/stock/scales/tests/dct_test_support.h"
#include "warehouse/stock/scales/tests/scales_test_support.h"

namespace warehouse {
namespace {

using testing::DctDriversFolder;
using testing::DctTables;
using testing::DemoDctLibrary;
using testing::RecordedBoxes;
using testing::TestDctLibrary;

// The members depend on their order: table_ is built over tables_.adapter, so tables_ has to be
// declared first and is destroyed after it.
class TerminalsPage : public ::testing::Test {
protected:
    // The three libraries come back sorted by file name, not in the order given here: demo is 0,
    // errtext 1 and plain 2. The tests below choose drivers by these indexes, so another library
    // in the folder can shift them.
    TerminalsPage()
        : libraries_(DctDriversFolder("dct_page_drivers",
                                      {DemoDctLibrary(), TestDctLibrary("plain"), TestDctLibrary("errtext")}),
                     [](const std::string&) {}),
          data_(os::testing::FreshTestFolder("dct_page_data")), tables_("dct_page_tables"), table_(tables_.adapter)
    {
    }
    TDctLibraryManager libraries_;
    std::string data_;
    DctTables tables_;
    TDctTermsTable table_;
};

TEST_F(TerminalsPage, TheDialogRefusesEmptyAndTakenNames)
{
    // The two rows sit on workstations 1 and 2, which lets the cases show that a name has to be
    // unique across the whole table.
    tables_.AddTerm(4, "libdct_demo.so", "Склад", true, 1);
    tables_.AddTerm(5, "libdct_demo.so", "Зал", true, 2);
    const struct {
        const char* name;
        int id;
        const char* initial;
        const char* typed;
        const char* warning;
        bool focus;
    } cases[] = {
        {"empty name", 9, "", "", "В поле \"Имя\" необходимо ввести наименование терминала.", false},
        {"another row's name, other case, other workstation", 9, "", "зал",
         "Терминал с именем зал уже имеется. Задайте другое наименование.", true},
        {"editing keeps its own name", 4, "Склад", "СКЛАД", "", false},
        {"editing onto another's name", 4, "Склад", "Зал",
         "Терминал с именем Зал уже имеется. Задайте другое наименование.", true},
        {"a new name", 9, "", "Касса", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Id 9 has no row, so any match is another terminal's. Id 4 is the row "Склад" itself,
        // which is why retyping it as "СКЛАД" passes.
        TAddDctLogic dialog(&libraries_, table_, c.id, c.initial, "", data_);
        EXPECT_EQ(dialog.NewMode(), std::string(c.initial).empty());
        // Driver 0 is the demo library, whose configuring succeeds without a user, so the name
        // alone decides the outcome.
        const auto out = dialog.Confirm(c.typed, 0);
        EXPECT_EQ(out.warning, c.warning);
        EXPECT_EQ(out.focusName, c.focus);
        EXPECT_EQ(out.closes, std::string(c.warning).empty());
    }
}

TEST_F(TerminalsPage, TheDriverListAndConfiguring)
{
    TAddDctLogic fresh(&libraries_, table_, 1, "", "", data_);
    EXPECT_EQ(fresh.Drivers(), (std::vector<std::string>{"libdct_demo.so", "libdct_test_errtext.so",
                                                         "libdct_test_plain.so"}));
    // With no stored driver the first entry is preselected, and a stored name that isn't found
    // falls back to the same entry.
    EXPECT_EQ(fresh.SelectedDriver(), 0);
    TAddDctLogic stored(&libraries_, table_, 1, "Т", "libdct_test_plain.so", data_);
    EXPECT_EQ(stored.SelectedDriver(), 2);
    TAddDctLogic otherCase(&libraries_, table_, 1, "Т", "LIBDCT_TEST_PLAIN.SO", data_);
    EXPECT_EQ(otherCase.SelectedDriver(), 0) << "the stored name is compared exactly";

    // The demo library configures and describes itself; the errtext one's
    // dialog is cancelled.
    auto out = fresh.Confirm("Склад", 0);
    EXPECT_TRUE(out.closes);
    EXPECT_TRUE(out.confirmed);
    EXPECT_EQ(fresh.Description(), "Демонстрационный ТСД");
    // The 1 in the settings file's name is the terminal id given to the dialog.
    EXPECT_TRUE(std::ifstream(data_ + "/dct_demo_1.cfg").good());
    TAddDctLogic cancelled(&libraries_, table_, 2, "", "", data_);
    // Driver 1 is the errtext library. Its cancelled dialog still closes this one, but confirmed
    // stays false so that the caller stores nothing.
    out = cancelled.Confirm("Зал", 1);
    EXPECT_TRUE(out.closes);
    EXPECT_FALSE(out.confirmed);

    // No library loaded: the terminal is never reported as configured.
    TAddDctLogic none(nullptr, table_, 3, "", "", data_);
    EXPECT_TRUE(none.Drivers().empty());
    out = none.Confirm("Касса", 0);
    EXPECT_FALSE(out.closes);
    EXPECT_FALSE(out.warning.empty());
}

TEST_F(TerminalsPage, NewEditDeleteAndTheCheckBoxes)
{
    // This row belongs to workstation 3. The page for workstation 2 doesn't show it, yet its id 7
    // makes the next new id 8.
    tables_.AddTerm(7, "libdct_demo.so", "Чужой", true, 3);
    TDctTermsPageLogic page(table_, &libraries_, 2, data_);
    page.Load();
    EXPECT_TRUE(page.Nodes().empty());
    // Plays the user: the page hands over its dialog, and the returned function confirms it with a
    // fixed name and driver. Both are captured by value because the inner function outlives this
    // call.
    const auto answer = [](const std::string& name, int driver) {
        return [name, driver](TAddDctLogic& d) { return d.Confirm(name, driver).confirmed; };
    };
    ASSERT_TRUE(page.New(answer("Склад", 0)));
    ASSERT_EQ(page.Nodes().size(), 1u);
    EXPECT_EQ(page.Nodes()[0].term.id, 8) << "the greatest id of the whole table plus one";
    EXPECT_EQ(page.Nodes()[0].term.description, "Демонстрационный ТСД");
    EXPECT_TRUE(page.Nodes()[0].checked);
    EXPECT_FALSE(page.New(answer("Отменённый", 1))) << "cancelled by the library's dialog";
    // The cancelled terminal used up no id and left no node, so this one gets id 9 and index 1.
    ASSERT_TRUE(page.New(answer("Зал", 2)));
    EXPECT_EQ(page.Focused(), 1);
    EXPECT_EQ(page.Nodes()[1].term.id, 9);

    // The driver changes from demo to plain, and the description left by the demo library must not
    // survive that.
    ASSERT_TRUE(page.Edit(0, answer("Склад 1", 2)));
    EXPECT_EQ(page.Nodes()[0].term.name, "Склад 1");
    EXPECT_EQ(page.Nodes()[0].term.dll, "libdct_test_plain.so");
    EXPECT_EQ(page.Nodes()[0].term.description, "");

    page.Nodes()[1].checked = false;
    // Read with true counts the active rows alone: two before Save, one after it.
    EXPECT_TRUE(table_.Read(2, true).size() == 2u) << "check boxes wait for the window's OK";
    page.Save();
    EXPECT_EQ(table_.Read(2, true).size(), 1u);

    {
        // This recorder answers the question with a refusal. Its block ends before the next
        // recorder is made, so the count of boxes below starts from nothing.
        RecordedBoxes no(2);
        EXPECT_FALSE(page.Delete(0));
        EXPECT_EQ(page.Nodes().size(), 2u);
    }
    RecordedBoxes boxes;
    ASSERT_TRUE(page.Delete(0));
    EXPECT_EQ(page.Nodes().size(), 1u);
    // Read with false includes inactive rows, so the unchecked terminal that remains is still
    // counted.
    EXPECT_EQ(table_.Read(2, false).size(), 1u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message.find("Удалить ТСД?"), 0u);
    // The demo library drops the terminal's settings with it.
    ASSERT_TRUE(page.Delete(0));
    EXPECT_TRUE(table_.Read(2, false).empty());
    EXPECT_EQ(table_.Read(3, false).size(), 1u);
}

TEST_F(TerminalsPage, AFailingRemoveIsShownAndTheRowStillGoes)
{
    tables_.AddTerm(3, "libdct_test_errtext.so", "Склад", true, 2);
    TDctTermsPageLogic page(table_, &libraries_, 2, data_);
    page.Load();
    RecordedBoxes boxes;
    ASSERT_TRUE(page.Delete(0));
    // The first box is the question and the second the library's error, which doesn't keep the row
    // from being deleted.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].caption, "Ошибка");
    EXPECT_EQ(boxes.shown[1].message.find("Неправильный идентификатор драйвера терминала"), 0u);
    EXPECT_TRUE(table_.Read(2, false).empty());
}

}  // namespace
}  // namespace warehouse

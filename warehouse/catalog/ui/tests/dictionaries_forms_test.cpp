// The dictionary windows, the group attributes window and the partners'
// list offscreen: the navigator follows the rights, a row typed cell by
// cell is posted when the user leaves it or the window closes, a refused
// input or a failed origins save keeps its window open, and a selector has
// no navigator but "Выбрать".
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>
#include <QTest>

#include "warehouse/catalog/tests/catalog_fixture.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ui/contractors_forms.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/catalog/ui/group_attrs_form.h"

namespace warehouse {
namespace {

// Keys with their Cyrillic text, one by one to whichever widget has the
// focus, as a keyboard sends them.
void TypeKeys(const char* text)
{
    // The focus is asked for again at each character: the first key opens the cell's editor, which
    // then takes the rest. An empty text sends nothing and opens no editor.
    for (const QChar c : QString::fromUtf8(text))
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Replaces the message windows: errors are gathered for comparison, each question is answered yes,
// and information is dropped. The rights in dict start empty, so a test that needs to edit has to
// add them before it builds its window.
class DictionaryFormsTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        dialogs.Error = [this](const std::string& text) { errors.push_back(text); };
        dialogs.Confirm = [](const std::string&) { return true; };
        dialogs.Inform = [](const std::string&) {};
        dict.Storage = storage.get();
        dict.EventLog = &log;
    }
    TDictDialogs dialogs;
    TDictContext dict;
    std::vector<std::string> errors;
};

TEST_F(DictionaryFormsTest, TheUnitsWindowFollowsTheRightsAndPostsOnClosing)
{
    {
        // Without rights the editing buttons are not built at all, so Button gives null for them
        // rather than a disabled button; refreshing stays possible.
        TWareUnitsForm readOnly(dict, dialogs);
        EXPECT_EQ(readOnly.Button(TNavButton::Insert), nullptr);
        EXPECT_EQ(readOnly.Button(TNavButton::Delete), nullptr);
        EXPECT_EQ(readOnly.Button(TNavButton::Edit), nullptr);
        EXPECT_NE(readOnly.Button(TNavButton::Refresh), nullptr);
        EXPECT_EQ(readOnly.Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The fixture stores two units, so a row inserted later in these tests has index 2.
        EXPECT_EQ(readOnly.Grid()->rowCount(), 2);
    }
    // Fixes the next code at 21, whatever codes the fixture used; the checks below count on it.
    Exec(*db, "SET GENERATOR GEN_UNITDICT_ID TO 20");
    dict.Rights.set(kDictCreateRight).set(kDictDeleteRight);
    TWareUnitsForm form(dict, dialogs);
    ASSERT_NE(form.Button(TNavButton::Insert), nullptr);
    form.Button(TNavButton::Insert)->click();
    ASSERT_EQ(form.Grid()->rowCount(), 3);
    EXPECT_EQ(form.Grid()->item(2, 0)->text(), "21");
    // The name alone is set, so the first closing is refused over the description. The second
    // closing, with the description filled in, posts the same row.
    form.Grid()->item(2, 1)->setText("л");
    form.CloseButton()->click();
    EXPECT_EQ(errors, (std::vector<std::string>{"Укажите Описание"}));
    EXPECT_NE(form.result(), QDialog::Accepted) << "the refused row keeps the window open";
    form.Grid()->item(2, 2)->setText("литр");
    form.CloseButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UnitDict WHERE Code = 21 AND Description = 'литр'"), 1);
    // A single event for the stored row: the refused attempt leaves nothing in the log.
    EXPECT_EQ(log.Types(), (std::vector<int>{57}));
}

// A new unit typed in as a user does, cell by cell with Tab: nothing is
// posted while the cursor stays in the row, so the description may follow
// the name; leaving the row (Tab past its end, the arrow up, closing)
// posts it, and a missing name or description is refused there.
TEST_F(DictionaryFormsTest, TheUnitsWindowPostsANewRowWhenTheUserLeavesIt)
{
    enum class Leave { TabPastTheEnd, ArrowUp, Close };
    const struct {
        const char* name;
        const char* description;
        Leave leave;
        // The messages expected on leaving the row; an empty list also means that the row must be
        // stored.
        std::vector<std::string> errors;
    } cases[] = {
        {"л", "литр", Leave::TabPastTheEnd, {}},
        {"л", "литр", Leave::ArrowUp, {}},
        {"л", "литр", Leave::Close, {}},
        {"л", "", Leave::TabPastTheEnd, {"Укажите Описание"}},
        {"л", "", Leave::ArrowUp, {"Укажите Описание"}},
        {"л", "", Leave::Close, {"Укажите Описание"}},
        {"", "литр", Leave::ArrowUp, {"Укажите Наименование"}},
    };
    // Set once for all the cases, while the rows are deleted before each, so the codes move on
    // from case to case. That is why the code is read from the grid below and not assumed to be
    // 21.
    Exec(*db, "SET GENERATOR GEN_UNITDICT_ID TO 20");
    dict.Rights.set(kDictCreateRight).set(kDictDeleteRight);
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.name << "|" << k.description << "|" << static_cast<int>(k.leave));
        // Back to the fixture's two units, so the new row is the third one in each case.
        Exec(*db, "DELETE FROM UnitDict WHERE Code > 2");
        errors.clear();
        TWareUnitsForm form(dict, dialogs);
        form.show();
        // QApplication::focusWidget() needs an active window; without one the keys below would
        // have no receiver.
        QApplication::setActiveWindow(&form);
        form.Button(TNavButton::Insert)->click();
        QTableWidget* grid = form.Grid();
        ASSERT_EQ(grid->rowCount(), 3);
        const std::string code = grid->item(2, 0)->text().toStdString();
        // The name cell clicked, the keys to the editor its first key opens,
        // then Tab on to the description and Tab on to the piece flag.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 1)).center());
        TypeKeys(k.name);
        // Goes to the editor if a key has opened one, otherwise to whatever had the focus after
        // the click, as in the case with an empty name. Either way the cursor must land on the
        // description.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(errors.empty()) << "the row is posted while its description is still to come";
        EXPECT_EQ(grid->currentRow(), 2);
        EXPECT_EQ(grid->currentColumn(), 2);
        TypeKeys(k.description);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TypeKeys("1");  // on the piece flag's check box: no text goes there
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM UnitDict WHERE Code = " + code), 0) << "posted before the row was left";
        switch (k.leave) {
        case Leave::TabPastTheEnd: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); break;
        case Leave::ArrowUp: QTest::keyClick(grid, Qt::Key_Up); break;
        case Leave::Close: form.CloseButton()->click(); break;
        }
        // Lets work queued on the event loop finish before the result is looked at.
        QApplication::processEvents();
        EXPECT_EQ(errors, k.errors);
        const bool stored = k.errors.empty();
        // Matches name and description along with the code, so a row stored with only half of its
        // text counts as 0.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM UnitDict WHERE Code = " + code + " AND Name = '" + k.name +
                        "' AND Description = '" + k.description + "'"),
                  stored ? 1 : 0);
        if (!stored) {
            EXPECT_EQ(grid->currentRow(), 2) << "a refused row keeps the cursor";
            // The arrow up would have moved the cursor to row 1; after a refusal both the cursor
            // and the selection have to be back on row 2.
            EXPECT_TRUE(grid->selectionModel()->isRowSelected(2)) << "and shows it as the row the keys go to";
            EXPECT_FALSE(grid->selectionModel()->isRowSelected(0));
            EXPECT_TRUE(form.isVisible()) << "a refused row keeps the window open";
        }
        // Checked in stored and refused cases alike: the "1" typed on this cell must have left no
        // text.
        EXPECT_EQ(grid->item(2, 3)->text(), "") << "the piece flag's cell is a check box, not a text";
        form.hide();
    }
}

// The alcohol types' window shares the grid: its code cell typed and Tab
// on to the name writes nothing yet, the name typed and Tab past the end
// of the row writes both; a row without its code is refused on leaving.
TEST_F(DictionaryFormsTest, TheAlcoholTypesWindowPostsARowOnlyWhenTheUserLeavesIt)
{
    const struct {
        const char* code;
        std::vector<std::string> errors;
    } cases[] = {
        {"9999", {}},
        {"", {"Укажите Код АП"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        // Removes what the previous case may have stored, so the counts by name below start from
        // 0.
        Exec(*db, "DELETE FROM AlcoWareType WHERE Name = 'Тест'");
        errors.clear();
        TAlcoWareTypeFrm form(*storage, dialogs);
        form.show();
        QApplication::setActiveWindow(&form);
        form.Button(TNavButton::Insert)->click();
        QTableWidget* grid = form.Grid();
        // The inserted row is the last one; the check after it makes sure that the dictionary has
        // rows above it.
        const int row = grid->rowCount() - 1;
        ASSERT_GT(row, 0);
        const QModelIndex codeCell = grid->model()->index(row, 0);
        // The new row may lie below the visible part of the list, and a click is sent by position,
        // so the cell has to be scrolled into view first.
        grid->scrollTo(codeCell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(codeCell).center());
        TypeKeys(k.code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        TypeKeys("Тест");
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM AlcoWareType WHERE Name = 'Тест'"), 0)
            << "posted before the row was left";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(errors, k.errors);
        const int stored = k.errors.empty() ? 1 : 0;
        // Counted by name alone and then by code and name: a row stored under a wrong code would
        // pass the first check and fail the second.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM AlcoWareType WHERE Name = 'Тест'"), stored);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM AlcoWareType WHERE Code = 9999 AND Name = 'Тест'"), stored);
        if (!k.errors.empty()) {
            EXPECT_EQ(grid->currentRow(), row) << "a refused row keeps the cursor";
            EXPECT_TRUE(grid->selectionModel()->isRowSelected(row));
        }
        form.hide();
    }
}

// Every column of the four dictionary windows shows its whole caption: as
// wide as its header needs for it (text, margins and the sort mark's room).
TEST_F(DictionaryFormsTest, NoColumnIsNarrowerThanItsCaption)
{
    TWareUnitsForm units(dict, dialogs);
    TPropsForWaresForm props(dict, dialogs);
    TfrmOrigins origins(dict, dialogs);
    TAlcoWareTypeFrm alcohol(*storage, dialogs);
    // The list's type is written out because the four addresses have different types, from which
    // no common base is deduced.
    for (TDictGridForm* form : std::initializer_list<TDictGridForm*>{&units, &props, &origins, &alcohol}) {
        form->show();
        QTableWidget* grid = form->Grid();
        for (int c = 0; c < grid->columnCount(); ++c) {
            SCOPED_TRACE(form->windowTitle().toStdString() + ": " + grid->horizontalHeaderItem(c)->text().toStdString());
            // Wider is allowed: a column may be stretched or sized for its contents, but never cut
            // its caption.
            EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c));
        }
        form->hide();
    }
}

TEST_F(DictionaryFormsTest, AFailedOriginsSaveIsShownAndKeepsTheWindowOpen)
{
    TfrmOrigins form(dict, dialogs);
    // Taken before the insertion, so it is also the index of the new row.
    const int rows = form.Grid()->rowCount();
    form.Button(TNavButton::Insert)->click();
    form.Grid()->item(rows, 0)->setText("ЕС");
    // Makes the fixture's database refuse the statement with this text. It is set once the row is
    // typed, so only the save on closing meets it.
    failOn = "INSERT INTO WareOrigins";
    form.CloseButton()->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Не удалось сохранить справочник стран происхождения"), std::string::npos);
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Grid()->rowCount(), rows + 1) << "the user's list stays";
    // With the failure lifted, the same window saves the same list and nothing has to be typed
    // again.
    failOn.clear();
    form.CloseButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareOrigins WHERE Name = 'ЕС'"), 1);
}

TEST_F(DictionaryFormsTest, ThePropertiesPickerReturnsTheKickedRow)
{
    TPropsForWaresForm form(dict, dialogs);
    // In pick mode a double click chooses the row and closes the window.
    form.Logic().SetPickMode(true);
    form.Grid()->setCurrentCell(1, 1);
    // The signal is emitted by hand and moves no cursor, which is why the current cell is set
    // first. Row 1 holds the property with code 2.
    emit form.Grid()->cellDoubleClicked(1, 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Logic().ChosenCode(), 2);
    EXPECT_EQ(form.Logic().ChosenName(), "Объём");
}

TEST_F(DictionaryFormsTest, TheGroupAttributesWindowStaysOpenOnARefusedInput)
{
    TGroupAttrContext g;
    g.Storage = storage.get();
    g.EventLog = &log;
    g.Rights.set(TGroupAttrs::kCreateRight);
    g.AllowAlcoWares = true;
    // The function takes the place of the property picker and answers property 1, so AddProperty
    // opens no window.
    TSetGroupAttrForm form(g, 3, "Напитки", [] { return std::pair<std::int32_t, std::string>{1, "Цвет"}; }, dialogs);
    // Nothing is changed yet, so there is nothing to set; the first edit enables the button, even
    // one that is refused later.
    EXPECT_FALSE(form.SetButton()->isEnabled());
    EXPECT_FALSE(form.AlcoTypeList()->isEnabled());
    form.MinRemEdit()->setText("-1");
    EXPECT_TRUE(form.SetButton()->isEnabled());
    form.SetButton()->click();
    EXPECT_EQ(errors, (std::vector<std::string>{"Минимальный остаток должен быть неотрицательным"}));
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.MinRemEdit()->text(), "-1");
    form.AlcoBox()->setChecked(true);
    EXPECT_TRUE(form.AlcoTypeList()->isEnabled());
    // Unticked again, so the alcohol attribute ends as it began and must add no events of its own
    // to the log.
    form.AlcoBox()->setChecked(false);
    // Typed with a decimal comma, stored as 2.5.
    form.MinRemEdit()->setText("2,5");
    form.AddProperty();
    ASSERT_EQ(form.PropsGrid()->rowCount(), 1);
    form.PropsGrid()->item(0, 1)->setText("синий");
    form.SetButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Group 3 has three wares, and both the remainder and the property have to reach each of them;
    // the log shows the same pair of events three times over.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE GroupCode = 3 AND MinRemainder = 2.5"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE PropCode = 1"), 3);
    EXPECT_EQ(log.Types(), (std::vector<int>{70, 69, 70, 69, 70, 69})) << "the alcohol box ended as it started";
}

class PartnerFormsTest : public testing::CatalogTest {};

TEST_F(PartnerFormsTest, ASelectorHasNoNavigatorButAChooseButton)
{
    // Leaves just the two providers inserted below, so the row counts don't hang on the demo data.
    for (const char* table : {"Contractors", "Providers"})
        dbm_->AFSDB().Exec(std::string("DELETE FROM \"") + table + "\"", {});
    dbm_->AFSDB().Exec("INSERT INTO \"Contractors\" (\"ID\", \"Name\") VALUES (0, 'Неопределено'), (5, 'Нефтебаза')", {});
    // Provider 7 belongs to contractor 5; the two codes differ so that the result shows which one
    // the selector returns.
    dbm_->AFSDB().Exec("INSERT INTO \"Providers\" (\"ProviderCode\", \"ContractorID\", \"IsImporter\") VALUES (0, 0, 0), "
                       "(7, 5, 0)",
                       {});
    TPartnerContext context;
    context.Dbm = dbm_.get();
    TDictDialogs dialogs;
    TCommonListFrm selector(context, pkProvider, true, dialogs);
    EXPECT_TRUE(selector.Navigator()->isHidden());
    EXPECT_FALSE(selector.SelectButton()->isHidden());
    EXPECT_FALSE(selector.ImportersBox()->isHidden());
    ASSERT_EQ(selector.Grid()->rowCount(), 2);
    // "нефть" and "Нефтебаза" part at the fifth letter, so nothing is found. "НЕФТЕ" below agrees
    // in all five letters and differs only in case, which the search ignores.
    selector.SearchEdit()->setText("нефть");
    EXPECT_EQ(selector.Grid()->rowCount(), 0) << "the search is over the name, not part of a word";
    selector.SearchEdit()->setText("НЕФТЕ");
    ASSERT_EQ(selector.Grid()->rowCount(), 1);
    selector.Grid()->setCurrentCell(0, 0);
    selector.SelectButton()->click();
    EXPECT_EQ(selector.result(), QDialog::Accepted);
    // The provider's own code, not the 5 of its contractor.
    EXPECT_EQ(selector.Result(), 7);

    TCommonListFrm importers(context, pkImporter, true, dialogs);
    EXPECT_TRUE(importers.ImportersBox()->isHidden());
    TCommonListFrm editor(context, pkContractor, false, dialogs);
    EXPECT_FALSE(editor.Navigator()->isHidden());
    EXPECT_TRUE(editor.SelectButton()->isHidden());
    std::vector<std::int32_t> opened;
    // Records kind and code in one number in place of opening a card; a new partner comes with
    // code -1, hence the expected pkContractor * 100 - 1.
    editor.OpenCard = [&](std::int32_t kind, std::int32_t code, std::int32_t) {
        opened.push_back(kind * 100 + code);
        return false;
    };
    editor.SearchEdit()->setText("zzz-nothing");
    EXPECT_EQ(editor.Grid()->rowCount(), 0);
    editor.SearchEdit()->clear();
    editor.InsertItem();
    EXPECT_EQ(opened, (std::vector<std::int32_t>{pkContractor * 100 - 1}));
}

}  // namespace
}  // namespace warehouse

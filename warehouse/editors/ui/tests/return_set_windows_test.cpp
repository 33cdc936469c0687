// The return to supplier and the ware set windows shown offscreen over
// their logic: their modes, and that cells and buttons reach the logic.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <algorithm>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/base/tests/noted_dialogs.h"
#include "core/ui/tests/cell_typing.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/provider_return_form.h"
#include "warehouse/editors/ui/tests/level_titles_check.h"
#include "warehouse/editors/ui/ware_set_form.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/receipt_links_seam.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;
using core::ui::testing::TypeIntoCell;

// The windows' fixed clock. It lies after the test receipt, which the return window shows as dated
// 01.12.2026, so documents made at this moment come later than the goods they take.
const rtl::TDateTime kWindowAt = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// The base fixture supplies the database with its wares, stock and receipts. The prompts both
// record messages and hand out queued answers, so a test that reuses them clears what was shown
// before it checks a new step.
class ReturnSetWindows : public warehouse::testing::KindsTest {
protected:
    TFakePrompts prompts;
    TFakeSlices slices;
};

// One return goes through two windows: the first is made from a receipt, corrected and saved, the
// second loads the stored document by its code and must offer nothing to edit.
TEST_F(ReturnSetWindows, TheReturnWindowEditsAQuantityAndSavesThenShowsReadOnly)
{
    StoredReceipt(500, "00000000000001F4", 30);
    TProviderReturnEnv env;
    env.now = [] { return kWindowAt; };
    // The code is carried out of the inner block, where the first window is destroyed, so the
    // second window can get the document from the database alone. It stays at -1 unless the editor
    // supplies a code.
    std::int32_t code = -1;
    {
        TProviderReturnForm form(prompts, env);
        form.suppliers = [] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; };
        // The answer is queued before the return is created, so a question raised on the way finds
        // a "no" waiting.
        prompts.answers.push_back(false);
        form.Editor().CreateNewReturnByComing(500, -1);
        // The editor was changed directly, behind the window's back; Refresh() brings its lines
        // and header into the widgets.
        form.Refresh();
        form.show();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Возврат товара поставщику"));
        EXPECT_EQ(form.supplierBox->currentText(), QString::fromUtf8("ООО Поставщик"));
        EXPECT_TRUE(form.chooseDocButton->isEnabled());
        EXPECT_TRUE(form.okButton->isEnabled());
        EXPECT_FALSE(form.insertButton->isVisible());
        EXPECT_EQ(form.comingDocInfo->text(), QString::fromUtf8("№: П-1 от 01.12.2026 10:00:00"));
        ASSERT_EQ(form.grid->rowCount(), 1);
        EXPECT_EQ(form.grid->item(0, 3)->text(), QString::fromUtf8("Товар 101"));
        EXPECT_TRUE(form.grid->isColumnHidden(2)) << "no external codes";
        EXPECT_EQ(form.grid->horizontalHeaderItem(2)->text(), QString::fromUtf8("Товар|Доп. код"));
        // The captions leave out hidden column 2, so positions in this list and grid columns part
        // there: "Кол-во" is at index 6 here but is column 7 of the grid. The part before "|" is
        // the title shared by neighbouring columns.
        testing::ExpectWareTitlesShared(*form.grid, {"", "Товар|Код", "Товар|Наименование", "Товар|В налич.",
                                                     "Прих. цена", "НДС в прих. цене", "Кол-во",
                                                     "Учетная цена (себест.)", "Розн. Цена", "Ед. изм.",
                                                     "Себестоимость"});
        EXPECT_FALSE(form.grid->item(0, 5)->flags() & Qt::ItemIsEditable);
        ASSERT_TRUE(form.grid->item(0, 7)->flags() & Qt::ItemIsEditable);
        // A refused quantity keeps the focus on its cell, so the correction
        // typed next lands there and not in the number field.
        form.numberEdit->setFocus();
        // Only a growth in the number of messages is checked, so the wording of the refusal is
        // left open.
        const std::size_t before = prompts.shown.size();
        form.grid->item(0, 7)->setText("99");
        ASSERT_GT(prompts.shown.size(), before) << "99 is more than was received";
        EXPECT_EQ(form.grid->currentRow(), 0);
        EXPECT_EQ(form.grid->currentColumn(), 7);
        // focusWidget() tells which child of this window holds its focus even when the window
        // itself is not the active one.
        EXPECT_EQ(form.focusWidget(), form.grid) << "the next keys go to the cell";
        form.grid->item(0, 7)->setText("3");
        // value_or(0) turns a missing quantity into a failed comparison instead of reading an
        // empty optional.
        EXPECT_DOUBLE_EQ(form.Editor().Lines()[0].quantity.value_or(0), 3);
        form.okButton->click();
        EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
        code = form.Editor().Hat().docCode;
    }
    ASSERT_GE(code, 0);
    // The stock was 10, and the corrected quantity of 3 left it; the refused 99 did not.
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    TProviderReturnForm view(prompts, env);
    // No read-only switch is set here: a stored return loaded this way comes up as a view by
    // itself.
    view.Editor().LoadFromDB(code, false);
    view.Refresh();
    view.show();
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Возврат товара поставщику (просмотр документа)"));
    EXPECT_FALSE(view.okButton->isEnabled());
    EXPECT_FALSE(view.chooseDocButton->isEnabled());
    EXPECT_EQ(view.cancelButton->text(), QString::fromUtf8("Закрыть"));
    EXPECT_FALSE(view.grid->item(0, 7)->flags() & Qt::ItemIsEditable);
}

// The navigator's delete of the return: "-" and the grid's Delete key take
// the current line off while the return is editable, marking it changed;
// a return shown read-only keeps its lines.
TEST_F(ReturnSetWindows, TheReturnWindowDeletesALineWhileEditable)
{
    StoredReceipt(500, "00000000000001F4", 30);
    TProviderReturnEnv env;
    env.now = [] { return kWindowAt; };
    TProviderReturnForm form(prompts, env);
    prompts.answers.push_back(false);
    form.Editor().CreateNewReturnByComing(500, -1);
    form.Refresh();
    form.show();
    // This line is added through the editor, not the window, so the Refresh() after it is what
    // puts the second row in the grid.
    ASSERT_TRUE(form.Editor().AppendPickedWare(102));
    form.Refresh();
    ASSERT_EQ(form.grid->rowCount(), 2);
    EXPECT_TRUE(form.deleteButton->isVisible());
    // Deleting acts on the current row. Taking row 0 of two leaves ware 102, which shows that the
    // right line went and not just the last one.
    form.grid->setCurrentCell(0, 1);
    form.deleteButton->click();
    ASSERT_EQ(form.Editor().Lines().size(), 1u);
    EXPECT_EQ(form.Editor().Lines()[0].wareCode, 102);
    EXPECT_TRUE(form.Editor().Changed());
    form.grid->setCurrentCell(0, 1);
    form.grid->setFocus();
    QTest::keyClick(form.grid, Qt::Key_Delete);
    EXPECT_TRUE(form.Editor().Lines().empty());
    EXPECT_EQ(form.grid->rowCount(), 0);
    // With both lines deleted the document is empty, so "Ок" must refuse it and leave the window
    // unaccepted.
    form.okButton->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.shown.back(), "error: Документ пустой");

    StoredReceipt(501, "00000000000001F5", 30);
    TProviderReturnForm maker(prompts, env);
    prompts.answers.push_back(false);
    maker.Editor().CreateNewReturnByComing(501, -1);
    maker.Refresh();
    // This window is not shown: changing an item and click() reach the logic without it being on
    // screen. It is here to store a return for the view below.
    maker.grid->item(0, 7)->setText("1");
    maker.okButton->click();
    ASSERT_EQ(maker.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    TProviderReturnForm view(prompts, env);
    view.Editor().LoadFromDB(maker.Editor().Hat().docCode, false);
    view.Refresh();
    view.show();
    EXPECT_FALSE(view.deleteButton->isVisible());
    view.grid->setCurrentCell(0, 1);
    // The hidden button does not cover the keyboard, so the Delete key is tried as well and must
    // leave the line in place.
    QTest::keyClick(view.grid, Qt::Key_Delete);
    EXPECT_EQ(view.Editor().Lines().size(), 1u);
}

// The numbers follow one recipe: a set of ware 103 takes 2 of ware 101. Producing 2 sets uses 4,
// so the stock of 101 goes from 10 to 6 and that of 103 becomes 2.
TEST_F(ReturnSetWindows, TheWareSetWindowPicksAWareShowsItsComponentsAndSaves)
{
    TWareSetEnv env;
    env.now = [] { return kWindowAt; };
    TAssembleWareSetForm form(prompts, env, 1);
    // The window passes the picker a mode, checked inside the callback. An EXPECT fits here, while
    // an ASSERT would not compile in a lambda that returns a value.
    form.pickWare = [](int mode) {
        EXPECT_EQ(mode, 11);
        return 103;
    };
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Производство промо набора [создание]"));
    EXPECT_EQ(form.grid->horizontalHeaderItem(5)->text(), QString::fromUtf8("Кол-во к производству"));
    EXPECT_TRUE(form.grid->isColumnHidden(1));
    form.addButton->setFocus();
    form.addButton->click();
    EXPECT_EQ(form.focusWidget(), form.grid) << "the quantity is typed next";
    EXPECT_EQ(form.grid->currentColumn(), 5);
    // The digit both opens the cell's editor and becomes its first character, so no keystroke is
    // lost after adding a ware.
    QTest::keyClick(form.grid, Qt::Key_2);
    auto* cellEditor = form.grid->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(cellEditor) << "a digit starts editing the quantity";
    EXPECT_EQ(cellEditor->text(), "2");
    // Escape drops the typed 2; the quantity is set later, through the cell itself.
    QTest::keyClick(cellEditor, Qt::Key_Escape);
    form.addButton->click();  // the same ware again adds nothing
    ASSERT_EQ(form.grid->rowCount(), 1);
    form.grid->item(0, 5)->setText("2");
    ASSERT_EQ(form.components->rowCount(), 1);
    EXPECT_EQ(form.components->item(0, 0)->text(), "101");
    EXPECT_EQ(form.components->item(0, 5)->text(), "4");
    for (QTableWidget* table : {form.grid, form.components})
        for (int c = 0; c < table->columnCount(); ++c) {
            // Hidden columns are skipped, as their width says nothing about a caption the user
            // sees.
            if (table->isColumnHidden(c)) continue;
            const QString caption = table->horizontalHeaderItem(c)->text();
            EXPECT_GE(table->columnWidth(c), table->fontMetrics().horizontalAdvance(caption))
                << caption.toStdString() << " is cut";
        }
    std::int32_t shownWare = -1;
    form.showWare = [&shownWare](std::int32_t ware, bool readOnly) {
        EXPECT_FALSE(readOnly);
        shownWare = ware;
    };
    // The signal is emitted directly, which spares the test from working out mouse positions over
    // the cell.
    emit form.grid->cellDoubleClicked(0, 2);
    EXPECT_EQ(shownWare, 103);
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    EXPECT_DOUBLE_EQ(Stock(103), 2);
    EXPECT_DOUBLE_EQ(Stock(101), 6);

    TAssembleWareSetForm view(prompts, env, 1);
    view.Editor().LoadFromDB(form.Editor().DocCode());
    // Read-only is set before Refresh(), which then builds the widgets for viewing.
    view.Editor().SetReadOnly(true);
    view.Refresh();
    view.show();
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Производство промо набора [просмотр]"));
    EXPECT_FALSE(view.addButton->isVisible());
    EXPECT_FALSE(view.grid->item(0, 5)->flags() & Qt::ItemIsEditable);
}

// A number no money field holds, typed into a quantity cell, is refused
// with its one box and the cell keeps its value; the next one typed there
// is taken.
// Enter on the lines presses no button of the window: not the shift-bound
// date chooser, not the ware picker, not "Ок" (the dialog's default
// button would be the first of them). Ctrl+Enter is the window's "Ок".
TEST_F(ReturnSetWindows, EnterOnTheSetsLinesPressesNoButtonCtrlEnterIsOk)
{
    // The same checks run for three kinds of set. The prompts and slices are shared by the rounds,
    // so both are cleared at the start of each.
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        prompts.shown.clear();
        slices.chooserStarts.clear();
        TWareSetEnv env;
        env.now = [] { return kWindowAt; };
        TAssembleWareSetForm form(prompts, env, kind);
        int picks = 0;
        // The picker counts its calls and returns -1, no ware chosen, so the set stays empty for
        // the Ctrl+Enter check below.
        form.pickWare = [&picks](int) {
            ++picks;
            return -1;
        };
        form.Refresh();
        form.show();
        // Keyboard focus and shortcuts work in the active window, so the test waits until this one
        // is active before sending keys.
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.grid->setFocus();
        // The main Return key and the keypad's Enter have different key codes, and a handler for
        // one does not catch the other.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(form.grid, key);
            QApplication::processEvents();
        }
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(slices.chooserStarts.empty()) << "the date chooser opened";
        EXPECT_EQ(picks, 0) << "the ware picker opened";
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        QTest::keyClick(form.grid, Qt::Key_Return, Qt::ControlModifier);
        QApplication::processEvents();
        // The set has no lines, so the refusal proves that "Ок" was reached without storing
        // anything. rfind() with position 0 can match only at the start of the text, so this is a
        // test for a prefix.
        EXPECT_TRUE(std::any_of(prompts.shown.begin(), prompts.shown.end(),
                                [](const std::string& t) { return t.rfind(std::string("error: ") + kWareSetEmpty, 0) == 0; }))
            << "the empty set is refused as by \"Ок\": " << ::testing::PrintToString(prompts.shown);
        form.close();
    }
}

TEST_F(ReturnSetWindows, AQuantityCellTakesANumberAfterARefusedOne)
{
    core::testing::TNotedDialogs boxes;
    StoredReceipt(500, "00000000000001F4", 30);
    TProviderReturnEnv returnEnv;
    returnEnv.now = [] { return kWindowAt; };
    TProviderReturnForm providerReturn(prompts, returnEnv);
    providerReturn.suppliers = [] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; };
    prompts.answers.push_back(false);
    providerReturn.Editor().CreateNewReturnByComing(500, -1);
    providerReturn.Refresh();
    providerReturn.show();
    ASSERT_EQ(providerReturn.grid->rowCount(), 1);
    TWareSetEnv setEnv;
    setEnv.now = [] { return kWindowAt; };
    TAssembleWareSetForm wareSet(prompts, setEnv, 1);
    wareSet.pickWare = [](int) { return 103; };
    wareSet.Refresh();
    wareSet.show();
    wareSet.addButton->click();
    ASSERT_EQ(wareSet.grid->rowCount(), 1);
    // For an accepted step the typed text is also the text expected in the cell, so the good
    // values are plain whole numbers. A refused step is compared with what the cell held before.
    const struct {
        const char* name;
        QTableWidget* grid;
        int column;
        const char* typed;
        bool refused;
    } steps[] = {
        {"return: too large", providerReturn.grid, 7, "99999999999999999", true},
        {"return: then a quantity", providerReturn.grid, 7, "3", false},
        {"ware set: too large", wareSet.grid, 5, "-99999999999999999", true},
        {"ware set: then a quantity", wareSet.grid, 5, "2", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        boxes.shown.clear();
        prompts.shown.clear();
        // Read before typing: after a refusal the cell must show this same text again.
        const QString before = s.grid->item(0, s.column)->text();
        TypeIntoCell(*s.grid, 0, s.column, QString::fromUtf8(s.typed));
        EXPECT_EQ(boxes.shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(boxes.shown);
        if (s.refused) {
            // Tab moved on after the commit: the correction still goes
            // into the refused cell.
            QApplication::processEvents();
            EXPECT_EQ(s.grid->currentColumn(), s.column);
            EXPECT_EQ(s.grid->window()->focusWidget(), s.grid) << "the keys go to the grid";
        }
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        EXPECT_EQ(s.grid->item(0, s.column)->text(), s.refused ? before : QString::fromUtf8(s.typed));
    }
    EXPECT_DOUBLE_EQ(providerReturn.Editor().Lines()[0].quantity.value_or(0), 3);
    ASSERT_EQ(wareSet.components->rowCount(), 1);
    // The accepted 2 sets need 4 of the component, so the components table follows the corrected
    // quantity.
    EXPECT_EQ(wareSet.components->item(0, 5)->text(), "4");
}

TEST_F(ReturnSetWindows, AReceiptDeletedThroughTheRoomTakesItsReturnsWithIt)
{
    StoredReceipt(500, "00000000000001F4", 30);
    TProviderReturnEnv env;
    env.now = [] { return kWindowAt; };
    // Two returns, of 4 and 2 pieces, are stored against the same receipt. They are made by the
    // editor alone, as no window matters here.
    for (double q : {4.0, 2.0}) {
        TProviderReturnEditor e(prompts, env);
        prompts.answers.push_back(false);
        e.CreateNewReturnByComing(500, -1);
        e.TypeQuantity(0, q);
        ASSERT_TRUE(e.Save()) << ::testing::PrintToString(prompts.shown);
    }
    ASSERT_EQ(Int("select count(*) from wareMovings where flags = 1"), 2);
    TProgramMenuContext context;
    // Registering is what enables the deletion of supplier returns through the receipt links; the
    // last test shows the ability absent before it and gone afterwards.
    RegisterEditorsEntries(context);
    prompts.shown.clear();
    const bool deleted = DeleteExternalIncome(500, prompts, TExtIncomeEnv{});
    UnregisterEditorsEntries();
    EXPECT_TRUE(deleted) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("confirm: ВНИМАНИЕ! Будут удалены все связанные документы возврата. Продолжить?"));
    // Both returns and their lines go together with the receipt, so no movement is left pointing
    // at a receipt that no longer exists.
    EXPECT_EQ(Int("select count(*) from wareMovings"), 0);
    EXPECT_EQ(Int("select count(*) from waresInMovings"), 0);
    EXPECT_EQ(Int("select count(*) from wareComings where code = 500"), 0);
}

TEST(ReturnSetEntries, TheReturnAndTheSetKindsJoinAndLeaveWithTheRoom)
{
    TProgramMenuContext context;
    // The links are global to the process, so the test first makes sure that nothing is registered
    // yet; otherwise the checks after registering would prove nothing.
    EXPECT_FALSE(ReceiptLinks().CanDeleteProviderReturns());
    RegisterEditorsEntries(context);
    EXPECT_TRUE(HasDocumentViewer(5));
    EXPECT_TRUE(HasDocumentEditor(5));
    EXPECT_FALSE(HasJournalDeleter(5)) << "the journal deletes returns itself";
    EXPECT_TRUE(ReceiptLinks().CanDeleteProviderReturns());
    for (const int kind : {12, 13, 14}) {
        EXPECT_TRUE(HasDocumentViewer(kind)) << kind;
        EXPECT_TRUE(HasDocumentEditor(kind)) << kind;
        EXPECT_TRUE(HasJournalDeleter(kind)) << kind;
    }
    for (const TMenuItemId id : {TMenuItemId::ProviderReturn, TMenuItemId::CookDish, TMenuItemId::PromoSetProduce,
                                 TMenuItemId::PromoSetBreakUp})
        EXPECT_TRUE(MenuEntryAvailable(id));
    // Unregistering has to undo the registrations one for one: viewers, deleters, menu items and
    // the receipt link are asked again and must all be absent.
    UnregisterEditorsEntries();
    EXPECT_FALSE(ReceiptLinks().CanDeleteProviderReturns());
    for (const int kind : {5, 12, 13, 14}) EXPECT_FALSE(HasDocumentViewer(kind)) << kind;
    for (const int kind : {12, 13, 14}) EXPECT_FALSE(HasJournalDeleter(kind)) << kind;
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::CookDish));
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::ProviderReturn));
}

}  // namespace
}  // namespace warehouse::editors

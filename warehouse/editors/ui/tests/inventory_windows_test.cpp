// The stock count window and its quantity dialog shown offscreen over their
// logic: what they show and that the cells and buttons reach the logic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>

#include "core/base/tests/noted_dialogs.h"
#include "core/ui/tests/cell_typing.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/inventory_form.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;
using core::ui::testing::TypeIntoCell;

// A fixed current time, so no result depends on the day the tests are run.
const rtl::TDateTime kInvWindowNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// The prompts answer the questions and keep their texts. They belong to the fixture, so a test
// that opens several windows or takes several steps clears them in between.
class InventoryWindows : public warehouse::testing::KindsTest {
protected:
    // The remaining settings keep their defaults; in particular revaluation during a count is off,
    // which hides the new price column.
    TInventoryEnv Env()
    {
        TInventoryEnv env;
        env.now = [] { return kInvWindowNow; };
        return env;
    }
    TFakePrompts prompts;
    TFakeSlices slices;
};

TEST_F(InventoryWindows, TheEditorTakesACountAndSavesIt)
{
    TInventoryForm form(prompts, Env());
    form.Editor().NewDocument();
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Инвентаризация [создание нового документа]"));
    EXPECT_FALSE(form.printMenu->isEnabled()) << "nothing to print";
    EXPECT_FALSE(form.btnLabels->isEnabled()) << "not stored";
    EXPECT_FALSE(form.btnReadDct->isVisible()) << "no terminal registered";
    EXPECT_TRUE(form.chbScanMode->isVisible());
    EXPECT_FALSE(form.chbAskQtyDuringScan->isVisible());
    form.chbScanMode->setChecked(true);
    EXPECT_TRUE(form.chbAskQtyDuringScan->isVisible());
    EXPECT_FALSE(form.chbMismatchOnly->isEnabled());
    EXPECT_TRUE(form.grdWaresDetail->isColumnHidden(12)) << "no revaluation by count";
    // The ware goes into the logic, not into the grid, so Refresh is needed before the row
    // appears.
    form.Editor().AddPicked(101);
    form.Refresh();
    ASSERT_EQ(form.grdWaresDetail->rowCount(), 1);
    EXPECT_EQ(form.grdWaresDetail->item(0, 3)->text(), QString::fromUtf8("Товар 101"));
    // Column 7 takes the counted quantity and is the one to edit; column 6 beside it is locked.
    EXPECT_TRUE(form.grdWaresDetail->item(0, 7)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(form.grdWaresDetail->item(0, 6)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(form.printMenu->isEnabled());
    // A refused quantity keeps the focus on its cell, so the correction
    // typed next lands there and not in the number box.
    form.editDocNo->setFocus();
    const std::size_t before = prompts.shown.size();
    // Setting the item's text raises the same change signal as an edit, so the logic gets the
    // value and can refuse it.
    form.grdWaresDetail->item(0, 7)->setText("-5");
    ASSERT_GT(prompts.shown.size(), before) << "a negative count is refused";
    EXPECT_EQ(form.grdWaresDetail->currentRow(), 0);
    EXPECT_EQ(form.grdWaresDetail->currentColumn(), 7);
    EXPECT_EQ(form.focusWidget(), form.grdWaresDetail) << "the next keys go to the cell";
    form.grdWaresDetail->item(0, 7)->setText("6");
    EXPECT_DOUBLE_EQ(*form.Editor().Lines()[0].newQuantity, 6);
    // The answers are used in the order the questions come. The finished count then sets the stock
    // to the counted 6.
    prompts.answers = {true, false};  // finish, then close
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    EXPECT_DOUBLE_EQ(Stock(101), 6);
}

// Enter on the lines ends what was typed and keeps the count open; only
// Ctrl+Enter (or "Ок") finishes it. No button of the window is the
// dialog's default, which would take the grid's Enter.
TEST_F(InventoryWindows, EnterOnTheLinesKeepsTheCountOpenCtrlEnterFinishesIt)
{
    // Qt has separate codes for the main Enter and the keypad one, so a handler that knows only
    // one of them would fail in one of the rounds.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "keypad Enter");
        prompts.shown.clear();
        TInventoryForm form(prompts, Env());
        form.Editor().NewDocument();
        form.Editor().AddPicked(101);
        form.Refresh();
        form.show();
        // Keys and focus follow the active window, so the test waits until the form really is
        // active.
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.grdWaresDetail->setFocus();
        form.grdWaresDetail->setCurrentCell(0, 7);
        QTest::keyClick(form.grdWaresDetail, key);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        // No question at all shows that plain Enter did not even start the finish.
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        // The answer no leaves the count unfinished, so the second round starts from the same
        // stock as the first.
        prompts.answers = {false};  // the unfilled count's question: no
        QTest::keyClick(form.grdWaresDetail, key, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_FALSE(prompts.shown.empty()) << "Ctrl+Enter runs the count's finish";
        form.close();
    }
}

TEST_F(InventoryWindows, EveryColumnCaptionFitsItsColumn)
{
    TInventoryForm form(prompts, Env());
    form.Editor().NewDocument();
    form.show();
    QTableWidget* grid = form.grdWaresDetail;
    // The header's own font is measured, as it may differ from the font of the cells.
    const QFontMetrics metrics(grid->horizontalHeader()->font());
    for (int c = 0; c < grid->columnCount(); ++c) {
        // A hidden column reports a width of zero and would fail the comparison.
        if (grid->isColumnHidden(c)) continue;
        EXPECT_GE(grid->columnWidth(c), metrics.horizontalAdvance(grid->horizontalHeaderItem(c)->text()))
            << grid->horizontalHeaderItem(c)->text().toStdString();
    }
}

TEST_F(InventoryWindows, AReadOnlyCountHidesTheEditingControls)
{
    TInventoryEnv env = Env();
    // Revaluation is switched on so that the new price column would normally show; if it is hidden
    // below, the read-only mode did it.
    env.revalDuringInventory = true;
    TInventoryForm form(prompts, env);
    form.Editor().NewDocument();
    form.Editor().SetReadOnly(true);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Инвентаризация [просмотр]"));
    EXPECT_FALSE(form.waresMenu->isEnabled());
    EXPECT_FALSE(form.chbScanMode->isVisible());
    EXPECT_FALSE(form.btnCancel->isVisible());
    EXPECT_TRUE(form.chbMismatchOnly->isEnabled());
    EXPECT_TRUE(form.grdWaresDetail->isColumnHidden(12)) << "the new price column is for editing";
    // In a count opened for viewing there is nothing to lose, so Esc closes it without a question
    // and with the accepted result.
    form.reject();  // Esc
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(InventoryWindows, TheQuantityDialogShowsTheTotal)
{
    TQtyEntryForm dialog(prompts);
    // Two are already counted and one is being entered; the 2 appears in the label and the 1 in
    // the edit box.
    dialog.Prepare(101, "4600000000013", 2, 1, "Товар 101");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Ввод количества"));
    EXPECT_EQ(dialog.lblWareName->text(), QString::fromUtf8("Товар 101"));
    EXPECT_TRUE(dialog.lblExistingQty->isVisible());
    EXPECT_EQ(dialog.lblExistingQty->text(), QString::fromUtf8("Уже добавлено: 2"));
    // Raises the entered 1 to 2. This does not count as a change by the user, while typing 5 does.
    dialog.IncQty(1);
    EXPECT_EQ(dialog.qtyEdit->text(), "2");
    EXPECT_FALSE(dialog.QtyChanged());
    dialog.qtyEdit->setText("5");
    EXPECT_TRUE(dialog.QtyChanged());
    // The same dialog is prepared again for another ware; with nothing counted before, the label
    // must disappear and not keep the old 2.
    dialog.Prepare(102, "x", 0, 1, "Товар 102");
    EXPECT_FALSE(dialog.lblExistingQty->isVisible());
}

// A count typed and left with Tab: a refused one (its one message) leaves
// the correction to the refused cell, not to the next one Tab moved to; one
// taken lets Tab move on.
TEST_F(InventoryWindows, TheCorrectionOfARefusedCountGoesIntoItsCell)
{
    // A refusal may come through the prompts or as a box of the core dialogs. Both are noted and
    // added up, so exactly one message is allowed, whichever way it comes.
    core::testing::TNotedDialogs boxes;
    TInventoryForm form(prompts, Env());
    form.Editor().NewDocument();
    form.Editor().AddPicked(101);
    form.Refresh();
    form.show();
    QTableWidget& grid = *form.grdWaresDetail;
    const int count = 7;
    const struct {
        const char* name;
        const char* typed;
        // Each refused entry is followed by a good one, which shows that the cell still takes a
        // value after a refusal.
        bool refused;
    } steps[] = {
        {"a negative count", "-5", true},
        {"a count", "6", false},
        {"a count no field holds", "99999999999999999", true},
        {"a count again", "4", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        prompts.shown.clear();
        boxes.shown.clear();
        // The value goes in by way of the cell's editor, so Tab moves the current cell just as for
        // a user; setting the item's text would not test that.
        TypeIntoCell(grid, 0, count, QString::fromUtf8(s.typed));
        // Events still queued after Tab are run first, so the checks see where the focus finally
        // settled.
        QApplication::processEvents();
        EXPECT_EQ(prompts.shown.size() + boxes.shown.size(), s.refused ? 1u : 0u)
            << ::testing::PrintToString(prompts.shown) << ::testing::PrintToString(boxes.shown);
        if (s.refused) {
            EXPECT_EQ(grid.currentColumn(), count) << "the correction goes into the refused cell";
            EXPECT_EQ(form.focusWidget(), &grid);
        } else {
            EXPECT_NE(grid.currentColumn(), count) << "Tab moved on";
        }
    }
    // The last good entry stands: the oversized number was refused without replacing anything, and
    // 4 took the place of 6. An empty quantity would read as 0 and fail.
    EXPECT_DOUBLE_EQ(form.Editor().Lines()[0].newQuantity.value_or(0), 4);
}

}  // namespace
}  // namespace warehouse::editors

// Scanned barcodes reach the editor windows through the program's holder:
// while a window is shown its logic takes the code, once hidden or gone it
// does not, and with no holder the windows open as before.
#include <gtest/gtest.h>

#include <QTableWidget>

#include <memory>
#include <string>

#include "platform/rtl/format.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/ware_op_forms.h"
#include "warehouse/shell/barcode_routing.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;

// Barcodes are pushed into a holder owned by the fixture, and the effect is read from the row
// counts of the editor grids. The fixture installs that holder program-wide before a test builds
// its windows, and gives the editors environments with a fixed clock and a two-code lookup.
// Showing a window makes it listen, hiding it stops that, and destroying it must leave no
// dependent in the holder. A modal scan goes to one window, an ordinary one to every window shown.
const rtl::TDateTime kScansNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);
const std::string kCode101 = "4600000000017";
const std::string kCode102 = "4600000000024";

// Two known codes; any other is no ware.
std::pair<std::int32_t, bool> FindScannedWare(const std::string& barcode)
{
    // The first value is the ware code, with -1 meaning that nothing was found.
    if (barcode == kCode101) return {101, false};
    if (barcode == kCode102) return {102, false};
    return {-1, false};
}

class EditorScans : public warehouse::testing::KindsTest {
protected:
    EditorScans() { SetProgramBarCodeHolder(&holder); }
    // The destructor body runs before the members are destroyed, so the program-wide pointer is
    // cleared while the holder still exists.
    ~EditorScans() override { SetProgramBarCodeHolder(nullptr); }

    TExtIncomeEnv ReceiptEnv()
    {
        TExtIncomeEnv env;
        env.now = [] { return kScansNow; };
        env.findWareByBarcode = FindScannedWare;
        return env;
    }
    TWareOpEnv OpEnv()
    {
        TWareOpEnv env;
        env.now = [] { return kScansNow; };
        env.historyDatabase = db.get();
        env.findWareByBarcode = FindScannedWare;
        return env;
    }
    TRevalEnv RevalEnv()
    {
        TRevalEnv env;
        env.now = [] { return kScansNow; };
        // Constant answers for the price callbacks keep these tests independent of any price
        // history.
        env.notAutoChangePrice = [](std::int32_t) { return false; };
        env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
        env.findWareByBarcode = FindScannedWare;
        return env;
    }
    void Scan(const std::string& barcode, bool modal = false) { holder.SetValue(barcode, modal); }

    TBarCodeHolder holder;
    TFakePrompts prompts;
};

TEST_F(EditorScans, TheReceiptTakesScansOnlyWhileShown)
{
    {
        // The inner block destroys the form before the final dependent count is read.
        TExternalIncomeForm form(prompts, ReceiptEnv());
        form.Editor().NewDocument();
        form.Refresh();
        // Building, filling and refreshing the form is not enough to make it listen; only show()
        // does that.
        EXPECT_FALSE(holder.HasListeningDependents()) << "not shown yet";
        Scan(kCode101);
        EXPECT_EQ(form.grid->rowCount(), 0);
        form.show();
        Scan(kCode101);
        ASSERT_EQ(form.grid->rowCount(), 1);
        EXPECT_EQ(form.grid->item(0, 1)->text(), "101");
        Scan(kCode101);  // already in: found, not added twice
        Scan(kCode102);
        ASSERT_EQ(form.grid->rowCount(), 2);
        EXPECT_EQ(form.grid->item(1, 1)->text(), "102");
        Scan("2000000000015");  // no such ware: nothing added
        EXPECT_EQ(form.grid->rowCount(), 2);
        form.hide();
        EXPECT_FALSE(holder.HasListeningDependents());
        // A new document empties the grid, so 0 rows after the scan proves the hidden form ignored
        // it. With the old lines kept, 101 would be a duplicate and the count would stay the same
        // either way.
        form.Editor().NewDocument();
        form.Refresh();
        Scan(kCode101);
        EXPECT_EQ(form.grid->rowCount(), 0);
        form.show();
        EXPECT_TRUE(holder.HasListeningDependents()) << "listens again when shown again";
    }
    EXPECT_EQ(holder.DependentCount(), 0u) << "a destroyed window leaves no listener";
}

TEST_F(EditorScans, TheWriteOffAndPostingWindowsTakeScansWhileShown)
{
    for (const bool writeOff : {true, false}) {
        SCOPED_TRACE(writeOff ? "write-off" : "posting");
        std::unique_ptr<TWareOpForm> form;
        if (writeOff)
            form = std::make_unique<TWareWriteOffForm>(prompts, OpEnv());
        else
            form = std::make_unique<TWareReceptionForm>(prompts, OpEnv());
        form->Editor().NewDocument();
        form->Refresh();
        form->show();
        Scan(kCode102);
        ASSERT_EQ(form->grid->rowCount(), 1);
        // Column 1 holds the ware's name in these windows, whereas in the receipt and the
        // revaluation it holds the code.
        EXPECT_EQ(form->grid->item(0, 1)->text(), QString::fromUtf8("Товар 102"));
        Scan(kCode102);
        EXPECT_EQ(form->grid->rowCount(), 1);
        form->hide();
        // Uses the other code on purpose: a repeated 102 would leave one row even if the hidden
        // window had heard it.
        Scan(kCode101);
        EXPECT_EQ(form->grid->rowCount(), 1);
        // Destroying the window here also lets the next pass start with no dependents.
        form.reset();
        EXPECT_EQ(holder.DependentCount(), 0u);
    }
}

TEST_F(EditorScans, TheRevaluationTakesScansWhileShown)
{
    // The form works on this editor by reference, so the editor is declared outside the block and
    // outlives it.
    TRevaluationEditor editor(prompts, RevalEnv());
    editor.NewDocument();
    {
        TRevaluationForm form(editor, prompts);
        form.Refresh();
        form.show();
        Scan(kCode101);
        ASSERT_EQ(form.grid->rowCount(), 1);
        EXPECT_EQ(form.grid->item(0, 1)->text(), "101");
        form.hide();
        Scan(kCode102);
        EXPECT_EQ(form.grid->rowCount(), 1);
        // The document is checked as well as the grid, since a line could be added without the
        // grid being redrawn.
        EXPECT_EQ(editor.Lines().size(), 1u);
    }
    EXPECT_EQ(holder.DependentCount(), 0u);
}

TEST_F(EditorScans, AModalEditorOpenedLastGetsTheScanAlone)
{
    TExternalIncomeForm receipt(prompts, ReceiptEnv());
    receipt.Editor().NewDocument();
    receipt.Refresh();
    receipt.show();
    // Held by pointer so that it can be destroyed halfway through the test while the receipt stays
    // open.
    auto writeOff = std::make_unique<TWareWriteOffForm>(prompts, OpEnv());
    writeOff->Editor().NewDocument();
    writeOff->Refresh();
    writeOff->show();
    // The flag alone makes the scan modal; both windows are opened with plain show(). Delivery
    // goes to the window shown last, so the write-off gets 101 and the receipt stays empty.
    Scan(kCode101, true);
    EXPECT_EQ(receipt.grid->rowCount(), 0);
    EXPECT_EQ(writeOff->grid->rowCount(), 1);
    Scan(kCode102, false);  // no modal window: every shown window takes it
    EXPECT_EQ(receipt.grid->rowCount(), 1);
    EXPECT_EQ(writeOff->grid->rowCount(), 2);
    writeOff.reset();  // the modal editor closed: the receipt is the newest
    // The receipt holds only 102 at this point, because the first modal scan passed it by, so 101
    // is new to it and makes the second row.
    Scan(kCode101, true);
    EXPECT_EQ(receipt.grid->rowCount(), 2);
}

TEST_F(EditorScans, WithNoProgramHolderTheWindowsOpenAndListenToNothing)
{
    // Cleared before any window is built. The fixture's holder itself lives on, so the scan below
    // can show that no window attached to it.
    SetProgramBarCodeHolder(nullptr);
    TExternalIncomeForm receipt(prompts, ReceiptEnv());
    receipt.Editor().NewDocument();
    receipt.show();
    TWareWriteOffForm writeOff(prompts, OpEnv());
    writeOff.Editor().NewDocument();
    writeOff.show();
    TRevaluationEditor editor(prompts, RevalEnv());
    editor.NewDocument();
    TRevaluationForm reval(editor, prompts);
    reval.show();
    EXPECT_EQ(holder.DependentCount(), 0u);
    Scan(kCode101);
    EXPECT_EQ(receipt.grid->rowCount(), 0);
    EXPECT_EQ(writeOff.grid->rowCount(), 0);
    EXPECT_EQ(reval.grid->rowCount(), 0);
    receipt.hide();
    writeOff.hide();
    reval.hide();
}

}  // namespace
}  // namespace warehouse::editors

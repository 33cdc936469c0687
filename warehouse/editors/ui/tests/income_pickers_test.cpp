// The income document pickers shown offscreen over a trade database: the
// caption and quantity panel by mode, the supplier filter, choosing hands
// back the code with the divisor and whole-value flag, "Отмена" hands back
// -1 even after a preset document; the line picker ticks a typed code and
// hands back the ticked lines; the picker is registered with the shell.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ui/income_pickers.h"
#include "warehouse/shell/barcode_routing.h"
#include "warehouse/shell/income_doc_picker_seam.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {
namespace {

// Receipt 1 holds wares 101 and 102 and comes from supplier 3. Receipt 2 holds ware 102 alone and
// comes from supplier 9. A filter by supplier 3 or by ware 101 therefore leaves one row of two.
class IncomePickers : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        // The amount 0.0004 is stored as it stands, since std::to_string writes six decimals
        // ("0.000400"). If the line picker leaves this line out, that is its own choice and not a
        // zero in the table.
        Coming(1, "2026-12-03 10:00:00", 3, {{101, 2}, {102, 0.0004}});
        Coming(2, "2026-12-04 10:00:00", 9, {{102, 1}});
        // The list shows the receipts of the stored period, so December has to be set before a
        // picker loads. With another period the row counts below would not hold.
        PeriodPrompter().StorePeriod(rtl::EncodeDateTime(2026, 12, 1, 0, 0, 0, 0),
                                     rtl::EncodeDateTime(2026, 12, 31, 23, 59, 59, 0));
    }
    // Line codes are the receipt's code times ten plus the line's place: receipt 1 gets 10 and 11,
    // receipt 2 gets 20. Ten lines are the most a receipt can have here, as an eleventh of receipt
    // 1 would also be 20.
    void Coming(int code, const char* at, int provider, std::vector<std::pair<int, double>> lines)
    {
        Sql("insert into wareComings (code, docNo, dateTime, providerCode, isInternal, flags, isComplete, "
            "fMainStore) values (" +
            std::to_string(code) + ", 'N" + std::to_string(code) + "', '" + at + "', " + std::to_string(provider) +
            ", 0, 0, 1, 0)");
        int n = 0;
        for (const auto& [ware, amount] : lines)
            Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice) values (" +
                std::to_string(code * 10 + n++) + ", " + std::to_string(code) + ", " + std::to_string(ware) + ", " +
                std::to_string(amount) + ", 10)");
    }
    // Supplier 9 is missing on purpose, so receipt 2 has a supplier with no name in the list.
    static TSupplierSource Suppliers()
    {
        return [] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; };
    }
};

TEST_F(IncomePickers, ReceiptPickerFiltersAndHandsBackItsChoice)
{
    TWareComingSelect w(TComingSelectMode::ForTransfer, Suppliers());
    // The preset code is given before Load, which makes that receipt's row current.
    w.SetLocate(1);
    w.Load();
    w.show();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Выбор приходной накладной для перемещения"));
    EXPECT_TRUE(w.QuantityPanel()->isVisibleTo(&w));
    EXPECT_GE(w.minimumWidth(), 427);
    ASSERT_EQ(w.Grid()->rowCount(), 2) << "every supplier, also one missing from the list";
    EXPECT_EQ(w.Grid()->currentRow(), 0) << "the preset document is current";
    for (const char* wide : {"Дата/время создания", "03.12.2026 10:00:00"})
        EXPECT_GE(w.Grid()->columnWidth(0), w.Grid()->fontMetrics().horizontalAdvance(QString::fromUtf8(wide)))
            << wide << " is cut";
    // The one supplier from the source plus the first entry, which filters nothing.
    ASSERT_EQ(w.Partners()->count(), 2);
    // Changing the index refills the grid by itself; Load is not called again.
    w.Partners()->setCurrentIndex(1);
    ASSERT_EQ(w.Grid()->rowCount(), 1);
    EXPECT_EQ(w.Grid()->item(0, 2)->text(), QString::fromUtf8("ООО Поставщик"));
    w.DivisorEdit()->setValue(3);
    w.WholeBox()->setChecked(true);
    // The divisor and the whole-value flag are entered before the click, and Result is read once
    // the dialog has been accepted.
    w.OkButton()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Result().code, 1);
    EXPECT_EQ(w.Result().codeText, "1");
    EXPECT_EQ(w.Result().divisor, 3);
    EXPECT_TRUE(w.Result().wholeValues);

    // A return takes no divisor, so the panel is hidden. Receipt 2 is preset to show that
    // cancelling gives -1 and not the current row's code.
    TWareComingSelect r(TComingSelectMode::ForReturn, Suppliers());
    r.SetLocate(2);
    r.Load();
    r.show();
    EXPECT_FALSE(r.QuantityPanel()->isVisibleTo(&r));
    r.CancelButton()->click();
    EXPECT_EQ(r.Result().code, -1);
}

// Stands in for the shell's catalogue: a pick answers 101 at once, whatever ware was current, so
// no window has to be driven.
class TPickingCatalog final : public IWareCatalog {
public:
    bool ShowWareCatalog(const std::string&) override { return false; }
    std::int32_t PickFromWareCatalog(std::int32_t) override { return 101; }
};

TEST_F(IncomePickers, WareFilterFromTheCatalogueAndItsReset)
{
    TPickingCatalog catalog;
    // The setter hands back the catalogue it replaces, which is put back at the end because the
    // seam is shared by the whole program.
    IWareCatalog* previous = SetWareCatalog(&catalog);
    TWareComingSelect w(TComingSelectMode::Any, Suppliers());
    w.Load();
    w.show();
    ASSERT_EQ(w.Grid()->rowCount(), 2);
    QPushButton* pick = nullptr;
    QPushButton* reset = nullptr;
    // The two buttons are found by their tooltips, so a changed tooltip text leaves a null pointer
    // and stops the test at the assertion before the clicks.
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->toolTip() == QString::fromUtf8("Выбор товара в фильтр")) pick = b;
        if (b->toolTip() == QString::fromUtf8("Сброс фильтра по товару")) reset = b;
    }
    ASSERT_TRUE(pick && reset);
    pick->click();
    EXPECT_EQ(w.Grid()->rowCount(), 1) << "only the receipt holding ware 101";
    reset->click();
    EXPECT_EQ(w.Grid()->rowCount(), 2) << "every receipt of the period again";
    SetWareCatalog(previous);
}

TEST_F(IncomePickers, LinePickerTicksTypedCodes)
{
    // Opened on receipt 1, whose two lines are 2 of ware 101 and 0.0004 of ware 102.
    TSelectWaresFromComingFrm f(1);
    f.show();
    ASSERT_EQ(f.Grid()->rowCount(), 1) << "0.0004 is left out";
    EXPECT_TRUE(f.FindTyped("101"));
    // The map goes from ware code to amount: ticking 101 brings the received 2 with it.
    EXPECT_EQ(f.Ticked(), (std::map<std::int32_t, double>{{101, 2}}));
    // The tick column must be reachable without scrolling, its caption whole.
    QTableWidget* g = f.Grid();
    int columnsWidth = 0;
    for (int c = 0; c < g->columnCount(); ++c) columnsWidth += g->columnWidth(c);
    EXPECT_LE(columnsWidth, g->viewport()->width());
    for (int c = 0; c < g->columnCount(); ++c)
        EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(g->horizontalHeaderItem(c)->text()))
            << "column " << c;
}

// A barcode scanned while the line picker is shown ticks its ware's line,
// as a typed code does; a barcode of no ware ticks nothing.
TEST_F(IncomePickers, LinePickerTicksAScannedWare)
{
    TBarCodeHolder holder;
    // The holder is program-wide, so the earlier one is kept and put back after the inner block
    // has destroyed the picker.
    TBarCodeHolder* previous = ProgramBarCodeHolder();
    SetProgramBarCodeHolder(&holder);
    {
        TSelectWaresFromComingFrm f(1);
        // A found ware comes back as its code and -1 means none, so the picker needs no barcode
        // table here.
        f.findWareByBarcode = [](const std::string& barcode) {
            return barcode == "4600000000017" ? std::make_pair(101, false) : std::make_pair(-1, false);
        };
        f.show();
        // The unknown barcode goes first, while nothing is ticked yet; after the known one an
        // empty result could not be expected.
        holder.SetValue("4600000000024", false);
        EXPECT_TRUE(f.Ticked().empty()) << "no ware has it";
        holder.SetValue("4600000000017", false);
        EXPECT_EQ(f.Ticked(), (std::map<std::int32_t, double>{{101, 2}}));
        f.hide();
    }
    SetProgramBarCodeHolder(previous);
}

TEST_F(IncomePickers, RegisteredWithTheShell)
{
    // Registration is program-wide: the test starts with no picker registered and takes its own
    // away again, so tests that follow find the same state.
    EXPECT_FALSE(IncomeDocPicker().Available());
    RegisterIncomeDocPicker(Suppliers());
    EXPECT_TRUE(IncomeDocPicker().Available());
    UnregisterIncomeDocPicker();
    EXPECT_FALSE(IncomeDocPicker().Available());
}

}  // namespace
}  // namespace warehouse::editors

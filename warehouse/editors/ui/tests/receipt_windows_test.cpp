// The receipt's windows shown offscreen over their logic: what they show
// and that their buttons and cells reach the logic.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <QAction>
#include <QMenu>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QAbstractItemDelegate>
#include <QtTest/QTest>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <filesystem>
#include <fstream>

#include "core/base/money/utils_money.h"
#include "core/ui/tests/cell_typing.h"
#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/tests/document_files.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "data/report/report_templates.h"
#include "warehouse/editors/receipt_print.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/ware_cat_form.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Returned by env.now for the receipts here, and so the time from which the date chooser is
// expected to start.
const rtl::TDateTime kNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// The tests work the controls directly and then look both at what the window shows and at what the
// editor's document or the database holds. Prompts and time chooser are fakes owned by the
// fixture, so they outlive the forms.
class ReceiptWindows : public warehouse::testing::KindsTest {
protected:
    TExtIncomeEnv Env()
    {
        TExtIncomeEnv env;
        env.now = [] { return kNow; };
        // Lets the retail price cells be edited, which several tests below depend on.
        env.retailPriceEditable = true;
        return env;
    }
    TFakePrompts prompts;
    // Not handed to the form: a test sets the moment it should return and reads the starting times
    // it was opened with.
    TFakeSlices slices;
};

// Checks that the menu depends on the printing hook, that an empty receipt prints nothing, and
// that each tried menu item passes its own style and barcode flag.
TEST_F(ReceiptWindows, TheLabelsMenuPrintsTheLinesWithTheChosenStyle)
{
    {
        TExternalIncomeForm without(prompts, Env());
        without.show();
        EXPECT_FALSE(without.labelsButton->isVisible()) << "no label printing in the program";
    }
    struct TPrinted {
        int style;
        bool barcodes;
        int lines;
        std::string name;
        // Memberwise comparison lets the test compare the whole list of print calls at once, order
        // included.
        bool operator==(const TPrinted&) const = default;
    };
    std::vector<TPrinted> printed;
    TExtIncomeEnv env = Env();
    // The lines come as the live data set, so what the test needs is copied during the call. First
    // puts the set on a known record before the name is read.
    env.printLabels = [&printed](int style, bool barcodes, db::TDataSet& lines) {
        lines.First();
        printed.push_back({style, barcodes, lines.RecordCount(), lines.FieldByName("wareName").AsString()});
    };
    TExternalIncomeForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    EXPECT_TRUE(form.labelsButton->isVisible());
    // Called past the menu, to show that the check for lines is in the printing itself and not
    // just in the button.
    form.PrintLabels(0, false);
    EXPECT_TRUE(printed.empty()) << "no lines, no labels";
    form.addButton->click();
    const QList<QAction*> items = form.labelsButton->menu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[2]->text(), QString::fromUtf8("Печатать ценники (шаблон 1, со штрих-кодами )"));
    // The position in the menu is not the style: item 1 is style 1 without barcodes, while item 4
    // is style 2 with them.
    items[1]->trigger();
    items[4]->trigger();
    EXPECT_EQ(printed, (std::vector<TPrinted>{{1, false, 1, "Товар 101"}, {2, true, 1, "Товар 101"}}));
}

// "..." beside the date picks the receipt's date and time within a shift
// (a local store's editable receipt only); the wares' extra code has its
// column "Доп. код" beside the ware's code where the option uses it.
TEST_F(ReceiptWindows, TheDateIsChosenWithinAShiftAndTheExtraCodeHasItsColumn)
{
    Sql("update Wares set ExtIdentifier = 'A-77' where Code = 101");
    const rtl::TDateTime chosen = rtl::EncodeDateTime(2026, 12, 19, 18, 45, 0, 0);
    // The reply the fake chooser will give, a day earlier than kNow so that the change is visible.
    slices.chosenDT = chosen;
    TExtIncomeEnv env = Env();
    env.enableExtIdentifierUsage = true;
    TExternalIncomeForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.selectDtButton->isVisible());
    EXPECT_EQ(form.selectDtButton->toolTip(), QString::fromUtf8("Выбор даты/времени с привязкой к сменам"));
    form.selectDtButton->click();
    ASSERT_EQ(slices.chooserStarts.size(), 1u);
    EXPECT_EQ(slices.chooserStarts[0], kNow) << "opened at the receipt's time";
    // The chosen moment must reach both the document and the date control; the next check covers
    // the control.
    EXPECT_EQ(form.Editor().Hat().FieldByName("createdAt").AsDateTime(), chosen);
    EXPECT_EQ(form.createdAtEdit->dateTime().toString("dd.MM.yyyy HH:mm:ss"), QString("19.12.2026 18:45:00"));

    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_FALSE(form.grid->isColumnHidden(TExternalIncomeForm::kExtIdColumn));
    // The column keeps its logical number and is only moved on screen. The code is logical column
    // 1 and is followed here at visual position 2, so cells are still addressed by kExtIdColumn.
    EXPECT_EQ(form.grid->horizontalHeader()->visualIndex(TExternalIncomeForm::kExtIdColumn), 2)
        << "beside the ware's code";
    EXPECT_EQ(form.grid->horizontalHeaderItem(TExternalIncomeForm::kExtIdColumn)->text(), QString::fromUtf8("Доп. код"));
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kExtIdColumn)->text(), QString("A-77"));
    // The extra code belongs to the ware, so the receipt shows it without letting it be typed
    // over.
    EXPECT_FALSE(form.grid->item(0, TExternalIncomeForm::kExtIdColumn)->flags() & Qt::ItemIsEditable);

    const struct {
        const char* name;
        bool mainStore;
        bool readOnly;
    } others[] = {
        {"the main store", true, false},
        {"read-only", false, true},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        TExtIncomeEnv e = Env();
        e.mainStore = c.mainStore;
        // The environment goes in through the constructor, so each case needs a form of its own.
        TExternalIncomeForm other(prompts, e);
        other.Editor().NewDocument();
        other.Editor().SetReadOnly(c.readOnly);
        other.Refresh();
        other.show();
        EXPECT_FALSE(other.selectDtButton->isVisible());
        EXPECT_TRUE(other.grid->isColumnHidden(TExternalIncomeForm::kExtIdColumn)) << "the option is off";
    }
}

// Takes two windows in turn: one without alcohol, where the four columns exist but are hidden, and
// one with it, where they are shown and filled from the ware.
TEST_F(ReceiptWindows, TheReceiptHeaderSitsInItsGroupsAndAlcoholHasItsColumns)
{
    auto titles = [](const QWidget& w) {
        QStringList t;
        // The search goes through all levels and ignores visibility, so a hidden group still
        // contributes its title. The comparison is exact, with the spaces around some titles
        // included.
        for (const QGroupBox* g : w.findChildren<QGroupBox*>()) t << g->title();
        return t;
    };
    TExternalIncomeForm plain(prompts, Env());
    plain.Editor().NewDocument();
    plain.Refresh();
    plain.show();
    for (const char* title :
         {"Общая информация", " Информация по приходному документу ", " Информация по счет-фактуре ", "Документ-основание"})
        EXPECT_TRUE(titles(plain).contains(QString::fromUtf8(title))) << title;
    // No request behind a new receipt: its group stays hidden.
    EXPECT_FALSE(plain.sourceDocGroup->isVisible());
    EXPECT_TRUE(plain.providerDocNoEdit->parentWidget()->isVisible());
    for (int c : {TExternalIncomeForm::kAlcoTypeColumn, TExternalIncomeForm::kAlcoVolumeColumn,
                  TExternalIncomeForm::kDecalitresColumn, TExternalIncomeForm::kImporterColumn})
        EXPECT_TRUE(plain.grid->isColumnHidden(c)) << c;

    // Gives the ware the values traced below: half a litre, type 200 and importer 3. They are set
    // before the line is added, which takes them from the ware.
    Sql("update Wares set IsAlco = 1, AlcoVolume = 0.5, AlcoWareTypeCode = 200, AlcoImporterCode = 3 where Code = 101");
    TExtIncomeEnv env = Env();
    env.allowAlcoWares = true;
    // Answers with a name for importer 3 alone, so the name in the cell proves that the ware's own
    // importer code was passed.
    env.importerName = [](std::int32_t importer, std::int32_t) {
        return importer == 3 ? std::string("ООО Импортер") : std::string();
    };
    TExternalIncomeForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    const struct {
        int column;
        const char* title;
    } columns[] = {{TExternalIncomeForm::kAlcoTypeColumn, "Код АП"},
                   {TExternalIncomeForm::kAlcoVolumeColumn, "Объем АП"},
                   {TExternalIncomeForm::kDecalitresColumn, "Декалитры"},
                   {TExternalIncomeForm::kImporterColumn, "Импортер/\nпроизводитель"}};
    for (const auto& c : columns) {
        EXPECT_FALSE(form.grid->isColumnHidden(c.column)) << c.title;
        EXPECT_EQ(form.grid->horizontalHeaderItem(c.column)->text(), QString::fromUtf8(c.title));
    }
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    // The quantity is needed for the decalitres: 4 bottles of 0.5 make 2 litres, and a decalitre
    // is 10 litres.
    form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("4");
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kAlcoTypeColumn)->text(), "200");
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kAlcoVolumeColumn)->text(),
              QString::fromStdString(rtl::FormatFloat("0.###", 0.5)));
    // Four bottles of half a litre: two tenths of a decalitre.
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kDecalitresColumn)->text(),
              QString::fromStdString(rtl::FormatFloat("0.#####", 0.2)));
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kImporterColumn)->text(), QString::fromUtf8("ООО Импортер"));
}

// Walks through a whole receipt: provider, waybill date, line, expiry date, a repeated ware, then
// saving and the print that follows it.
TEST_F(ReceiptWindows, TheReceiptWindowEditsAndSaves)
{
    // One provider is marked as a ware provider and one is not, so the list should hold two
    // entries: the empty choice and provider 3.
    Sql("update Providers set isWareProvider = 1 where ProviderCode = 3");
    Sql("insert into Providers (ProviderCode, ProviderName, isWareProvider) values (4, 'АО Не поставщик', 0)");
    TExternalIncomeForm form(prompts, Env());
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Прием товара от поставщика [создание]"));
    EXPECT_EQ(form.footer->text(), QString::fromUtf8("Итого: "));
    EXPECT_FALSE(form.compareButton->isVisible());
    // The ware providers only, after the empty choice.
    ASSERT_EQ(form.providerBox->count(), 2);
    EXPECT_EQ(form.providerBox->itemText(1), QString::fromUtf8("ООО Поставщик"));
    form.providerBox->setCurrentIndex(1);
    // Changing the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it itself.
    emit form.providerBox->activated(1);
    EXPECT_EQ(form.Editor().Hat().FieldByName("providerCode").AsInteger(), 3);
    form.providerDocDTEdit->setText("30.11.2026");
    // setText does not count as finished editing either; the date goes into the document on this
    // signal.
    emit form.providerDocDTEdit->editingFinished();
    EXPECT_EQ(form.Editor().Hat().FieldByName("providerDocDT").AsDateTime(), rtl::EncodeDate(2026, 11, 30));
    form.resetProviderDocDT->click();
    EXPECT_TRUE(form.Editor().Hat().FieldByName("providerDocDT").IsNull());
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(form.grid->item(0, 2)->text(), QString::fromUtf8("Товар 101"));
    form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("4");
    form.grid->item(0, TExternalIncomeForm::kPriceColumn)->setText("25");
    // 4 at 25 gives 100, formatted as the cell formats it.
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kSumColumn)->text(),
              QString::fromStdString(rtl::FormatFloat("0.00", 100)));
    EXPECT_FALSE(form.grid->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(form.grid->item(0, TExternalIncomeForm::kRetailColumn)->flags() & Qt::ItemIsEditable);
    // The expiry date typed by its rule: 5, 3, 2, 7 gives 05.03.27.
    form.grid->setColumnHidden(TExternalIncomeForm::kExpiryColumn, false);
    form.grid->setCurrentCell(0, TExternalIncomeForm::kExpiryColumn);
    form.grid->editItem(form.grid->item(0, TExternalIncomeForm::kExpiryColumn));
    auto* editor = form.grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // No day begins with 5 and no month with 3, so each is completed with a leading zero; 27 is
    // left for the year.
    QTest::keyClicks(editor, "5327");
    EXPECT_EQ(editor->text(), "05.03.27");
    // Asks the view to take the editor's text, as leaving the cell would. From there the date
    // reaches the document as 5 March 2027.
    emit form.grid->itemDelegateForColumn(TExternalIncomeForm::kExpiryColumn)->commitData(editor);
    EXPECT_EQ(form.Editor().Details().FieldByName("ExpiryDate").AsDateTime(), rtl::EncodeDate(2027, 3, 5));
    // Adding the same ware again adds nothing.
    form.addButton->click();
    EXPECT_EQ(form.grid->rowCount(), 1);
    std::vector<std::unique_ptr<report::TPreparedReport>> printed;
    form.reportTemplate = [] {
        RegisterReceiptReportLayouts();
        return report::ResolveTemplate({}, kExtIncomeDocLayout).tmpl;
    };
    // Takes over the report in place of the preview, so it can be searched once the save has
    // finished.
    form.showReport = [&printed](std::unique_ptr<report::TPreparedReport> r) { printed.push_back(std::move(r)); };
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The stock figure must include the 4 units received, so saving also puts the receipt into
    // effect.
    EXPECT_DOUBLE_EQ(Stock(101), 14);
    // Printed after saving, with the new code and without "редактируется".
    EXPECT_TRUE(prompts.Shown("confirm: Печатать документ?"));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0]->FindText(std::to_string(form.Editor().DocCode()), false).empty());
    EXPECT_TRUE(printed[0]->FindText("редактируется", false).empty());
}

// The number's mark on a new receipt: the check box shows only when the
// mark is allowed, captioned with its name; ticked, the number shows and
// is saved with the mark, once.
TEST_F(ReceiptWindows, TheReceiptsNumberMarkShowsAndSavesWithTheNumber)
{
    Sql("update Providers set isWareProvider = 1 where ProviderCode = 3");
    {
        TExternalIncomeForm plain(prompts, Env());
        plain.Editor().NewDocument();
        plain.Refresh();
        plain.show();
        EXPECT_FALSE(plain.complimentCheck->isVisible()) << "the mark not allowed";
    }
    TExtIncomeEnv env = Env();
    env.complimentDocNoCaption = "<Дополнительный признак>";
    // Any visible addition would do: П-5 becomes П-5/Б. The caption and this function together
    // allow the mark.
    env.addComplimentDocNo = [](const std::string& n) { return n + "/Б"; };
    TExternalIncomeForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.complimentCheck->isVisible());
    EXPECT_EQ(form.complimentCheck->text(), QString::fromUtf8("<Дополнительный признак>"));
    form.docNoEdit->setText("П-5");
    emit form.docNoEdit->editingFinished();
    // setChecked emits the same toggle signal as a click, so the form redraws the number with its
    // mark.
    form.complimentCheck->setChecked(true);
    EXPECT_EQ(form.docNoEdit->text(), QString::fromUtf8("П-5/Б"));
    EXPECT_TRUE(form.docNoEdit->isReadOnly()) << "the mark is taken off to edit the number";
    // The edit now holds П-5/Б. If finishing the edit took that text into the document, saving
    // would mark it again and give П-5/Б/Б.
    emit form.docNoEdit->editingFinished();
    EXPECT_EQ(form.Editor().Hat().FieldByName("docNo").AsString(), "П-5") << "the number itself kept";
    form.providerBox->setCurrentIndex(1);
    emit form.providerBox->activated(1);
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("4");
    form.grid->item(0, TExternalIncomeForm::kPriceColumn)->setText("25");
    // Accepts a report and drops it, so no preview window can open.
    form.showReport = [](std::unique_ptr<report::TPreparedReport>) {};
    prompts.answers = {true, false};  // save, no print
    form.okButton->click();
    // The recorded prompts are printed on failure, since a refused save explains itself there.
    ASSERT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    // Read from the table by the new code, because the form's own field holds the number without
    // the mark.
    const db::TDeskRows stored = data::ParaStorage().OpenRecordSet("select docNo from wareComings where code = ?",
                                                                   {form.Editor().DocCode()});
    ASSERT_EQ(stored.Rows.size(), 1u);
    EXPECT_EQ(data::TextOf(stored.Rows[0][0]), "П-5/Б");
}

// 99999999999999999 typed as a price or a quantity went on as a number no
// money field holds, and "Integer overflow: 1e+21 does not fit a 64-bit
// integer" reached the top-level box. The cell refuses it with a Russian
// error and keeps its value; so does a line whose sum no money field holds.
TEST_F(ReceiptWindows, ANumberNoMoneyFieldHoldsIsRefusedInItsCell)
{
    TExternalIncomeForm form(prompts, Env());
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("4");
    form.grid->item(0, TExternalIncomeForm::kPriceColumn)->setText("25");
    // A money value is held as a 64-bit integer of ten-thousandths, with a limit near
    // 922337203685477. 99999999999999999 is past it at once. 900000000000000 fits by itself, but
    // times the price of 25 it is not a sum the field can hold.
    const struct {
        const char* name;
        int column;
        const char* typed;
    } rows[] = {
        {"a price", TExternalIncomeForm::kPriceColumn, "99999999999999999"},
        {"a quantity", TExternalIncomeForm::kQtyColumn, "99999999999999999"},
        {"a negative sum", TExternalIncomeForm::kSumColumn, "-99999999999999999"},
        {"a retail price", TExternalIncomeForm::kRetailColumn, "99999999999999999"},
        {"a quantity whose sum no money field holds", TExternalIncomeForm::kQtyColumn, "900000000000000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        prompts.shown.clear();
        // Taken afresh for each row; both texts must come back after the refusal.
        const QString before = form.grid->item(0, r.column)->text();
        const QString sumBefore = form.grid->item(0, TExternalIncomeForm::kSumColumn)->text();
        // The handler runs inside setText, so an exception that escaped it would surface here.
        EXPECT_NO_THROW(form.grid->item(0, r.column)->setText(r.typed));
        EXPECT_EQ(prompts.shown, std::vector<std::string>{std::string("error: ") +
                                                          core::utils::kTypedNumberOutOfRange});
        EXPECT_EQ(form.grid->item(0, r.column)->text(), before);
        EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kSumColumn)->text(), sumBefore);
    }
    // The cells could be restored while the document kept the bad number, so the fields are
    // checked too.
    EXPECT_DOUBLE_EQ(form.Editor().Details().FieldByName("incomeQuantity").AsFloat(), 4);
    EXPECT_DOUBLE_EQ(form.Editor().Details().FieldByName("incomePrice").AsFloat(), 25);
}

// The same numbers typed and left with Tab: the correction of a refused one
// goes into the refused cell, not into the next one Tab moved to.
TEST_F(ReceiptWindows, TheCorrectionOfARefusedNumberGoesIntoItsCell)
{
    TExternalIncomeForm form(prompts, Env());
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    // The order matters: the price 25 must be in place before the large quantity, whose refusal
    // comes from the sum.
    const struct {
        const char* name;
        int column;
        const char* typed;
        bool refused;
    } steps[] = {
        {"a quantity", TExternalIncomeForm::kQtyColumn, "4", false},
        {"too large a price", TExternalIncomeForm::kPriceColumn, "99999999999999999", true},
        {"a price", TExternalIncomeForm::kPriceColumn, "25", false},
        {"a quantity whose sum no money field holds", TExternalIncomeForm::kQtyColumn, "900000000000000", true},
        {"too large a retail price", TExternalIncomeForm::kRetailColumn, "99999999999999999", true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        prompts.shown.clear();
        core::ui::testing::TypeIntoCell(*form.grid, 0, s.column, QString::fromUtf8(s.typed));
        // Runs what was queued while the cell was being left, so the current cell and the focus
        // are checked in their final state.
        QApplication::processEvents();
        EXPECT_EQ(prompts.shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(prompts.shown);
        if (s.refused) {
            EXPECT_EQ(form.grid->currentColumn(), s.column) << "the correction goes into the refused cell";
            // Asks the form rather than hasFocus, because the window is not made active here and
            // focusWidget works without that.
            EXPECT_EQ(form.focusWidget(), form.grid);
        }
    }
    EXPECT_DOUBLE_EQ(form.Editor().Details().FieldByName("incomeQuantity").AsFloat(), 4);
    EXPECT_DOUBLE_EQ(form.Editor().Details().FieldByName("incomePrice").AsFloat(), 25);
}

// With the alcohol and expiry columns the receipt wants more than a
// 1280-pixel screen: it opens within the screen and, 1260 pixels wide,
// keeps "Ок" and "Отмена" inside while the grid scrolls.
TEST_F(ReceiptWindows, TheReceiptWithEveryColumnFitsA1280PixelScreen)
{
    TExtIncomeEnv env = Env();
    env.allowAlcoWares = true;
    env.controlExpirationDates = true;
    TExternalIncomeForm form(prompts, env);
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    // 20 pixels are set aside for the window's frame, which leaves 1260 for its contents.
    constexpr int kScreen = 1280, kFrame = 20;
    EXPECT_LE(form.minimumSizeHint().width(), kScreen - kFrame) << "it can be as narrow as the screen";
    // The test screen may be narrower than the form can get. With 800 pixels available and a
    // minimum of 1200, for example, the limit is 1220; on a wider screen the available width
    // decides.
    EXPECT_LE(form.frameGeometry().width(),
              std::max(QGuiApplication::primaryScreen()->availableGeometry().width(),
                       form.minimumSizeHint().width() + kFrame))
        << "opened no wider than the screen where it can be";
    form.resize(kScreen - kFrame, 700);
    QApplication::processEvents();
    // Qt will not shrink a window below its minimum, so a width other than 1260 means that the
    // layout demands more.
    ASSERT_EQ(form.width(), kScreen - kFrame);
    for (QPushButton* b : {form.okButton, form.cancelButton}) {
        ASSERT_TRUE(b->isVisible()) << b->text().toStdString();
        // A button's position is relative to its own parent, so it is converted to the form's
        // coordinates before the rectangles are compared.
        const QRect at(b->mapTo(&form, QPoint(0, 0)), b->size());
        EXPECT_TRUE(form.rect().contains(at)) << b->text().toStdString() << " lies off the window";
    }
    // Hidden columns take no space and are left out of the sum.
    int columns = 0;
    for (int c = 0; c < form.grid->columnCount(); ++c)
        if (!form.grid->isColumnHidden(c)) columns += form.grid->columnWidth(c);
    EXPECT_GT(columns, form.grid->viewport()->width()) << "the grid scrolls rather than widens the window";
}

// Follows the cell colours as the values change: a lowered retail price marks itself and the old
// price, a missing expiry date marks its cell, and a price raised again loses its red.
TEST_F(ReceiptWindows, LoweredRetailAndMissingExpiryCellsAreMarked)
{
    TExtIncomeEnv env = Env();
    env.changingPriceOnlyBigWay = true;
    env.controlExpirationDates = true;
    // Every group demands a date here, so the new line's empty expiry cell is enough to be marked.
    env.groupDemandsExpiry = [](std::int32_t) { return true; };
    env.notAutoChangePrice = [](std::int32_t) { return false; };
    TExternalIncomeForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.addButton->click();
    // 40 is below the ware's old retail price, so the new price turns red and the old one yellow.
    // 55, set further down, is not marked.
    form.grid->item(0, TExternalIncomeForm::kRetailColumn)->setText("40");
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kRetailColumn)->background().color(), QColor(Qt::red));
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kOldRetailColumn)->background().color(), QColor(Qt::yellow));
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kExpiryColumn)->background().color(), QColor(Qt::red));
    form.grid->item(0, TExternalIncomeForm::kRetailColumn)->setText("55");
    EXPECT_NE(form.grid->item(0, TExternalIncomeForm::kRetailColumn)->background().color(), QColor(Qt::red));
}

// Ties the timer and the draft file to the window's visibility: showing it starts the timer,
// hiding it stops the timer and deletes the draft.
TEST_F(ReceiptWindows, AutoSaveRunsWhileShownAndItsDraftsGoOnHiding)
{
    TExtIncomeEnv env = Env();
    env.autoSaveMinutes = 2;
    int deleted = 0;
    env.deleteAutoSaves = [&deleted] { ++deleted; };
    std::vector<bool> saves;
    // Keeps the flag alone, which tells an automatic save from one the user asked for. The
    // returned name stands for the written file.
    env.saveDraftFile = [&saves](const std::vector<std::string>&, bool autoSave) {
        saves.push_back(autoSave);
        return std::string("auto.tpl");
    };
    TExternalIncomeForm form(prompts, env);
    form.Editor().NewDocument();
    form.show();
    EXPECT_TRUE(form.autoSaveTimer->isActive());
    // Two minutes in the timer's milliseconds.
    EXPECT_EQ(form.autoSaveTimer->interval(), 120000);
    // Runs one save at once instead of waiting for the interval.
    form.AutoSaveTick();
    EXPECT_EQ(saves, (std::vector<bool>{true}));
    EXPECT_TRUE(prompts.shown.empty());  // silent
    form.hide();
    EXPECT_FALSE(form.autoSaveTimer->isActive());
    // One deletion for one hiding; the count would also show a repeated call.
    EXPECT_EQ(deleted, 1);
}

// Uses a stub catalogue to pin down the exchange: the form passes the current line's ware and adds
// the one it gets back, unless it already has a line.
TEST_F(ReceiptWindows, TheCatalogueAddsTheWareChosenThere)
{
    // Notes the ware it was opened on and answers 102 each time, so the second pick returns a ware
    // the receipt already holds.
    struct TCatalog final : IWareCatalog {
        bool ShowWareCatalog(const std::string&) override { return false; }
        std::int32_t PickFromWareCatalog(std::int32_t current) override
        {
            asked.push_back(current);
            return 102;
        }
        std::vector<std::int32_t> asked;
    } catalog;
    // The registration is shared by the whole program and the stub is local, so the previous
    // catalogue is put back before the stub is gone.
    IWareCatalog* previous = SetWareCatalog(&catalog);
    TExternalIncomeForm form(prompts, Env());
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.addButton->click();
    form.waresButton->click();
    form.waresButton->click();  // already there: nothing more
    SetWareCatalog(previous);
    // The first pick starts from 101. The added line then becomes current, so the second starts
    // from 102.
    EXPECT_EQ(catalog.asked, (std::vector<std::int32_t>{101, 102}));
    ASSERT_EQ(form.grid->rowCount(), 2);
    EXPECT_EQ(form.grid->item(1, 1)->text(), "102");
}

// The same button over the catalogue the program registers: its picker
// opens on the current line's ware, the ware taken there becomes a line;
// the picker closed without a choice adds nothing.
TEST_F(ReceiptWindows, TheRegisteredCatalogueAddsTheWareTakenInIt)
{
    // All wares go into group 0, which is the group the picker is later told to look in.
    Sql("update Wares set GroupCode = 0");
    // The insert is made only if the root group is missing, so an existing one is not duplicated.
    if (Int("select count(*) from WareGroups where GroupCode = 0") == 0)
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName, AnotherEcr) values (0, 0, 'Все', 0)");
    data::testing::DbmStation station("receipt_catalogue");
    const data::stationdb::TDemoStation demo = data::stationdb::BuildDemoStation(station.root + "/demo/");
    // copy_file reports an error if the target exists, unless it is told to overwrite.
    std::filesystem::copy_file(demo.DbPath, data::stationdb::StationDbPath(station.dbDir),
                               std::filesystem::copy_options::overwrite_existing);
    // Points the station at the fixture's own database, so the picker sees the wares changed by
    // Sql above.
    station.firebirdPath = path_;
    data::TWarehouseDbm dbm(station.Environment());
    data::TWarehouseShopStorage catalogueStorage(dbm.FireDB());
    // The context holds plain pointers to dbm and the storage, so both must outlive the catalogue
    // and any form it makes; declaring them earlier ensures this.
    auto make = [&dbm, &catalogueStorage] {
        TWareCatFormContext c;
        c.dbm = &dbm;
        c.services.storage = &catalogueStorage;
        return std::make_unique<TWareCatForm>(c);
    };
    const std::unique_ptr<IWareCatalog> catalogue = MakeWareCatalogSeam(make, make);
    // A raw pointer is registered while the unique_ptr keeps ownership, so it has to be withdrawn
    // while the catalogue is still alive.
    IWareCatalog* previous = SetWareCatalog(catalogue.get());

    TExternalIncomeForm form(prompts, Env());
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    form.addButton->click();
    // What the picker does once it shows: where it opened, then its action.
    std::vector<std::int32_t> openedOn;
    // Call it just before the click. The zero timer fires once the picker's own event loop runs,
    // which is the first chance to reach the window while the click is still blocked.
    auto whenShown = [&openedOn](std::function<void(TWareCatForm&)> act) {
        // The action is copied into the timer's function, because the parameter is gone by the
        // time it runs; openedOn lives in the test body and is shared.
        QTimer::singleShot(0, [&openedOn, act] {
            // The list also contains hidden windows, so the visible picker is looked for by type.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TWareCatForm*>(w); f && f->isVisible()) {
                    openedOn.push_back(f->CurrentWareCode());
                    act(*f);
                    // Closes the picker if the action left it open, for instance after a failed
                    // ASSERT inside it. The click could not return otherwise.
                    if (f->isVisible())
                        f->reject();
                    // The action may have closed or changed windows, so the list is not followed
                    // any further.
                    return;
                }
        });
    };
    // Takes ware 102 through the picker's own selection, the path that returns a ware to the
    // receipt.
    whenShown([](TWareCatForm& f) {
        ASSERT_TRUE(f.LocateWare(0, 102));
        f.HandleWareSelection();
    });
    form.waresButton->click();
    // Closed without a choice, so the receipt must stay at two lines.
    whenShown([](TWareCatForm& f) { f.reject(); });
    form.waresButton->click();
    SetWareCatalog(previous);

    EXPECT_EQ(openedOn, (std::vector<std::int32_t>{101, 102})) << "each time on the current line's ware";
    ASSERT_EQ(form.grid->rowCount(), 2) << "the cancelled pick added nothing";
    EXPECT_EQ(form.grid->item(0, 1)->text(), "101");
    EXPECT_EQ(form.grid->item(1, 1)->text(), "102");
    EXPECT_EQ(form.grid->item(1, 2)->text(), QString::fromUtf8("Товар 102"));
    form.reject();
}

// Opens a stored receipt for viewing and checks that saving, the taxes and the cells are shut off
// while the comparison is on offer. Closing it asks nothing.
TEST_F(ReceiptWindows, AStoredReceiptViewedReadOnly)
{
    StoredReceipt(500, "00000000000001F4", 40);
    TExternalIncomeForm form(prompts, Env());
    form.Editor().LoadFromDB(500);
    // Set after loading and before Refresh, which gives the title, the buttons and the cell flags
    // their read-only state.
    form.Editor().SetReadOnly(true);
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Прием товара от поставщика [просмотр]"));
    EXPECT_FALSE(form.okButton->isVisible());
    EXPECT_TRUE(form.compareButton->isVisible());
    EXPECT_FALSE(form.taxesButton->isEnabled());
    EXPECT_FALSE(form.grid->item(0, TExternalIncomeForm::kQtyColumn)->flags() & Qt::ItemIsEditable);
    form.reject();
    EXPECT_TRUE(prompts.shown.empty());
}

// "Сравнить с документом заявки" compares the stored receipt: with a line
// changed and not saved the user is told to save first and no comparison
// opens; the unchanged stored receipt may be compared.
TEST_F(ReceiptWindows, TheRequestComparisonAsksToSaveAChangedReceiptFirst)
{
    StoredReceipt(500, "00000000000001F4", 40);
    TExternalIncomeForm form(prompts, Env());
    form.Editor().LoadFromDB(500);
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.compareButton->isVisible());
    EXPECT_TRUE(form.Editor().CanCompareWithRequest());
    // The message is evaluated only if the check fails, so front() is read only when the list has
    // an element.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown.front();

    int opened = 0;
    QTimer closer;
    closer.setInterval(5);
    // A modal comparison would block the click, so the timer closes any that appears. It counts
    // them too, and the count must stay at zero.
    QObject::connect(&closer, &QTimer::timeout, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++opened;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
    });
    closer.start();
    // Changes the document without saving, which is what the comparison must notice.
    form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("7");
    form.compareButton->click();
    EXPECT_EQ(prompts.shown, std::vector<std::string>{"info: Документ был изменен, сохраните документ"});
    EXPECT_EQ(opened, 0) << "no comparison of the changed receipt";
    form.reject();
}

// The dialog stays open until the rate is usable, so its caller gets a number above zero from an
// accepted dialog.
TEST_F(ReceiptWindows, TheTaxesDialogRefusesAnInvalidRate)
{
    TMainTaxesForm taxes(false);
    taxes.show();
    // Zero, a word and an empty text stand for the three kinds of wrong entry; none may close the
    // dialog.
    for (const char* text : {"0", "нет", ""}) {
        taxes.rateBox->setCurrentText(QString::fromUtf8(text));
        taxes.okButton->click();
        EXPECT_TRUE(taxes.isVisible()) << text;
    }
    taxes.rateBox->setCurrentText("18");
    taxes.includedBox->setChecked(true);
    taxes.okButton->click();
    EXPECT_EQ(taxes.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(taxes.Rate(), 18);
    EXPECT_TRUE(taxes.Included());
    TMainTaxesForm reduced(false);
    // The same form serves with its caption changed, here for the taxes of a document.
    reduced.ReduceToRate();
    EXPECT_EQ(reduced.title->text(), QString::fromUtf8("Налоги в документе"));
}

// Prices a real receipt line: 100 with a markup of 25 percent gives 125. It also checks that the
// rounding tick carries over to the next dialog.
TEST_F(ReceiptWindows, ThePricingDialogSetsPrices)
{
    TExternalIncomeForm receipt(prompts, Env());
    receipt.pickWare = [] { return 101; };
    receipt.Editor().NewDocument();
    receipt.addButton->click();
    receipt.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("1");
    receipt.grid->item(0, TExternalIncomeForm::kPriceColumn)->setText("100");
    TPricingDefaults d;
    d.markup = 25;
    d.round = 1;
    // Works on the receipt's own lines by reference, so a new price needs no copying back.
    TExtIncomePricingForm form(receipt.Editor().Details(), {}, d, nullptr);
    form.show();
    // Each rounding rule in its group.
    for (const auto& [title, member] : {std::pair<const char*, QWidget*>{"Округление в пределах 1", form.roundIntegersBox},
                                        {"Округление в пределах 10", form.withinTenEdit}}) {
        // The group box is the direct parent of its control, so the title found this way shows
        // which rule the control belongs to.
        auto* group = qobject_cast<QGroupBox*>(member->parentWidget());
        ASSERT_NE(group, nullptr) << title;
        EXPECT_EQ(group->title(), QString::fromUtf8(title));
    }
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_TRUE(form.grid->isColumnHidden(8));
    emit form.grid->cellClicked(0, 0);
    form.pricingButton->click();
    EXPECT_TRUE(form.infoLabel->isVisible());
    form.roundIntegersBox->setChecked(true);
    form.reject();
    // Once prices have been set, closing the dialog still counts as accepted, although it was
    // closed through reject.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The tick is remembered for the next pricing.
    EXPECT_TRUE(ReadRoundIntegers());
    // A fresh dialog reads the remembered tick when it is built.
    TExtIncomePricingForm next(receipt.Editor().Details(), {}, d, nullptr);
    EXPECT_TRUE(next.roundIntegersBox->isChecked());
    // The dialog shares this data set and may have moved its current record, so the test goes back
    // to the first line before reading.
    receipt.Editor().Details().First();
    EXPECT_DOUBLE_EQ(receipt.Editor().Details().FieldByName("retailPrice").AsFloat(), 125);
}

// Covers two windows: the price history, filled by a receipt made here, and the comparison, filled
// with rows by hand and then sorted and printed.
TEST_F(ReceiptWindows, HistoryAndComparisonWindows)
{
    TExtIncomeParaDoc d;
    d.createdAt = kNow;
    d.docNo = d.GenerateDocNo();
    d.providerCode = 3;
    auto& l = d.GetDetails().AddDetail();
    l.wareCode = 101;
    l.quantity = 1;
    l.incPrice = 80;
    l.selfPrice = 80;
    l.retailPrice = 100;
    // The document is stored before it is activated; the history window then reads it from the
    // database.
    d.SaveToDB();
    d.Activate(false);
    TIncomePricesHistoryForm history;
    history.ShowPrices(101);
    EXPECT_TRUE(history.isVisible());
    EXPECT_EQ(history.wareEdit->text(), QString::fromUtf8("101: Товар 101"));
    ASSERT_EQ(history.grid->rowCount(), 1);
    // From 80 to 100 is 20 more, a quarter of 80, so the markup is shown as 25.
    EXPECT_EQ(history.grid->item(0, 5)->text(), "25");
    EXPECT_EQ(history.docEdit->text(), QString::fromStdString(d.docNo));

    TComparison c;
    // The last number of a row is the difference of the two before it: 2 - 1 = 1 and 0 - 4 = -4.
    // One row of each sign is needed for the order and the two colours.
    c.rows = {{101, "Товар 101", 1, "шт", 2, 1, 1}, {102, "Товар 102", 1, "шт", 0, 4, -4}};
    TEIRCompareFrm compare(c);
    compare.show();
    ASSERT_EQ(compare.grid->rowCount(), 2);
    EXPECT_EQ(compare.grid->item(0, 1)->text(), "102");  // ascending by the difference
    EXPECT_EQ(compare.grid->item(0, 1)->background().color(), QColor(253, 185, 191));
    // Turns the order round, so the positive row of ware 101 comes to the top with its own colour.
    compare.ToggleSort();
    EXPECT_EQ(compare.grid->item(0, 1)->text(), "101");
    EXPECT_EQ(compare.grid->item(0, 1)->background().color(), QColor(174, 255, 174));
    // "Печать..." previews the lines as shown; a report that cannot be
    // built says so.
    std::vector<std::unique_ptr<report::TPreparedReport>> previewed;
    std::vector<std::string> errors;
    compare.showReport = [&previewed](std::unique_ptr<report::TPreparedReport> r) { previewed.push_back(std::move(r)); };
    compare.error = [&errors](const std::string& text) { errors.push_back(text); };
    ASSERT_NE(compare.printButton, nullptr);
    EXPECT_EQ(compare.printButton->text(), QString::fromUtf8("Печать..."));
    compare.printButton->click();
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(previewed[0]->pages.empty());
    // Makes the preparation throw, to see that the window catches it. The user gets a general
    // message, not the exception's text, and no second preview opens.
    compare.prepareReport = []() -> std::unique_ptr<report::TPreparedReport> {
        throw std::runtime_error("шаблон испорчен");
    };
    compare.printButton->click();
    EXPECT_EQ(previewed.size(), 1u);
    EXPECT_EQ(errors, std::vector<std::string>{"Не удалось построить отчет."});
}

// Uses the browser in two ways: as a chooser that hands back a path, and on its own, where it
// starts the editor that matches the template.
TEST_F(ReceiptWindows, TheDraftsBrowserReturnsTheChosenFile)
{
    const std::string folder = os::testing::FreshTestFolder("drafts_form") + "/";
    {
        // Binary mode keeps the template's bytes as they are. The block ends before the browser is
        // built, so the file is closed and complete when it is read.
        std::ofstream out(folder + "r.tpl", std::ios::binary);
        out << warehouse::testing::TemplateFile("ExtIncome", 7);
    }
    TDraftsForm empty("", false, true);
    EXPECT_FALSE(empty.openButton->isEnabled());
    TDraftsForm form(folder, false, true);
    form.show();
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(form.pathEdit->text(), QString::fromStdString(folder));
    EXPECT_TRUE(form.openButton->isEnabled());
    form.openButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The result is the full path, the folder included, ready to be opened.
    EXPECT_EQ(form.Chosen(), folder + "r.tpl");
    // Outside selection mode a receipt template opens its editor, unless
    // external receipts are switched off.
    std::vector<TDraftAction> opened;
    TDraftsForm browse(folder, true, false);
    browse.openEditor = [&opened](TDraftAction a, const std::string&) { opened.push_back(a); };
    browse.Open();
    // The second Open is refused by this switch, so the list below must still hold the one entry
    // from the first.
    browse.externalIncomingsDisabled = true;
    browse.Open();
    EXPECT_EQ(opened, (std::vector<TDraftAction>{TDraftAction::ExternalIncome}));
}

// Two wares share one barcode, so a choice is needed. The dialog is answered by a function in
// place of its own loop.
TEST_F(ReceiptWindows, TheBarcodePickerForAReceipt)
{
    Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
    Sql("update Wares set Units = 1");
    // The row for 102 goes in first, so getting 101 shows that the list is ordered by name and not
    // by insertion.
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('470', 102, 1, 2)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('470', 101, 1, 1)");
    std::int32_t ware = -1;
    double multiplier = 0;
    QString caption;
    int rows = 0;
    // Looks at the finished dialog and accepts it without touching the selection, so the ware
    // returned is the one selected at the start.
    auto run = [&caption, &rows](QDialog& d) {
        caption = d.windowTitle();
        rows = d.findChild<QTableWidget*>()->rowCount();
        return static_cast<int>(QDialog::Accepted);
    };
    ASSERT_TRUE(PickMultBarcodeWare("470", ware, multiplier, 4, false, run));
    EXPECT_EQ(caption, QString::fromUtf8("Выбор товара по штрих-коду 470"));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(ware, 101);  // by name: "Товар 101" first
    EXPECT_DOUBLE_EQ(multiplier, 1);
    // A rejected dialog makes the function return false, so its caller must look at the result
    // before using the ware.
    EXPECT_FALSE(PickMultBarcodeWare("470", ware, multiplier, 4, false,
                                     [](QDialog&) { return static_cast<int>(QDialog::Rejected); }));
}

// Registration is shared by the whole program, so the test checks both directions and leaves the
// tables as they are after unregistering. It needs no database fixture.
TEST(EditorsEntries, TheRoomRegistersAndUnregisters)
{
    TProgramMenuContext context;
    RegisterEditorsEntries(context);
    EXPECT_TRUE(HasDocumentViewer(4));
    EXPECT_TRUE(HasDocumentEditor(4));
    EXPECT_TRUE(HasJournalDeleter(4));
    // Revaluations are shown, never edited; write-offs and postings both.
    EXPECT_TRUE(HasDocumentViewer(3));
    EXPECT_FALSE(HasDocumentEditor(3));
    for (const int kind : {1, 2}) EXPECT_TRUE(HasDocumentEditor(kind)) << kind;
    for (const TMenuItemId id : {TMenuItemId::WareWriteOff, TMenuItemId::WareReception, TMenuItemId::Revaluation})
        EXPECT_TRUE(MenuEntryAvailable(id));
    EXPECT_TRUE(MenuEntryAvailable(TMenuItemId::ExternalIncome));
    EXPECT_TRUE(static_cast<bool>(DraftsBrowserEntry()));
    EXPECT_NE(dynamic_cast<TEditorsRoom*>(&DocumentEditors()), nullptr);
    // The stock count: viewed and edited, its menu item; a missing auto-save opens nothing.
    EXPECT_TRUE(HasDocumentViewer(0));
    EXPECT_TRUE(HasDocumentEditor(0));
    EXPECT_TRUE(MenuEntryAvailable(TMenuItemId::Inventory));
    // No file named x exists, so both calls must return false without opening a window.
    EXPECT_FALSE(DocumentEditors().OpenAutoSaved(TAutoSaveKind::Inventory, "x"));
    EXPECT_FALSE(DocumentEditors().ShowInventory("x"));
    UnregisterEditorsEntries();
    EXPECT_FALSE(HasDocumentViewer(0));
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::Inventory));
    EXPECT_FALSE(HasDocumentViewer(4));
    EXPECT_FALSE(HasJournalDeleter(4));
    for (const int kind : {1, 2, 3}) EXPECT_FALSE(HasDocumentViewer(kind)) << kind;
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::Revaluation));
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::ExternalIncome));
    // DocumentEditors still returns an object after unregistering, but of another type, so the
    // cast gives null.
    EXPECT_EQ(dynamic_cast<TEditorsRoom*>(&DocumentEditors()), nullptr);
}

}  // namespace
}  // namespace warehouse::editors

// The ware card offscreen on the demo station's databases: a stored ware's
// fields and the editors the rights lock, the VAT menu and the hot key,
// the components page by kind, the barcodes window opened by a scan while
// the card's own listener waits, and "OK" saving the ware.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/base/money/utils_money.h"
#include "core/ui/qt_dialog_service.h"
#include "core/ui/tests/cell_typing.h"
#include "data/events/shop_event_log.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/ui/barcodes_form.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/ui/message_dialog.h"
#include "warehouse/catalog/tests/catalog_fixture.h"
#include "warehouse/catalog/ui/ware_card_form.h"
#include "warehouse/shell/barcode_routing.h"

namespace warehouse {
namespace {

class TEvents : public data::TShopEventLog {
public:
    TEvents() : data::TShopEventLog(1) {}
    void StoreDataRec(const void*, std::size_t) override { ++count; }
    int count = 0;
};

class WareCardFormTest : public testing::CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Group(0, 0, "Все товары");
        Group(2, 0, "Напитки");
        Unit(1, "шт");
        Ware({.code = 10, .name = "Вода", .group = 2, .units = 1, .price = 50});
        Ware({.code = 11, .name = "Сок", .group = 2, .units = 1, .price = 80});
        Sql("UPDATE Wares SET EcrItemType = 1, NDS = 20, HotKey = 3 WHERE Code IN (10, 11)");
        Barcode("4600000000015", 10);
        Sql("UPDATE BarCodes SET UnitCode = 1, Multiplier = 1, IsInternal = 0");
        storage = std::make_unique<data::TWarehouseShopStorage>(dbm_->FireDB());
    }
    void TearDown() override
    {
        storage.reset();
        CatalogTest::TearDown();
    }
    TWareCardFormContext Context(bool create)
    {
        TWareCardFormContext c;
        c.Storage = storage.get();
        c.Card.Storage = storage.get();
        c.Card.EventLog = &events;
        if (create)
            c.Card.Rights.set(TWareCard::kCreateRight).set(TWareCard::kEditRight);
        c.Card.Confirm = [](const std::string&) { return true; };
        c.Mode.MainStore = true;
        c.BarcodeCreate = c.BarcodeModify = c.BarcodeGlobal = true;
        c.Units = {{1, "шт"}};
        c.Holder = &holder;
        c.Year = 2026;
        c.Show = [this](const std::string& text, const std::string&) { shown.push_back(text); };
        c.ConfirmBarcode = [](const std::string&, bool defaultYes) { return defaultYes; };
        c.FindWareByBarCode = [this](const std::string& code, bool& carried) {
            carried = false;
            std::int32_t ware = -1, unit = 0;
            double multiplier = 1;
            bool ambiguous = false;
            return storage->FindWareByBarCode(code, ware, unit, multiplier, ambiguous) ? ware : -1;
        };
        return c;
    }
    std::unique_ptr<data::TWarehouseShopStorage> storage;
    TEvents events;
    TBarCodeHolder holder;
    std::vector<std::string> shown;
};

TEST_F(WareCardFormTest, AStoredWareWithoutTheCreateRight)
{
    TWareCardForm form(Context(false), 10, 2, "Напитки");
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Напитки - Вода");
    EXPECT_EQ(form.NameEdit()->currentText().toStdString(), "Вода");
    EXPECT_EQ(form.BarCodeEdit()->text().toStdString(), "4600000000015");
    EXPECT_EQ(form.HotKeyBox()->currentText().toStdString(), "F3");
    EXPECT_EQ(form.EcrItemTypeBox()->count(), 34);
    EXPECT_EQ(form.EcrItemTypeBox()->currentText().toStdString(), "Товар");
    EXPECT_EQ(form.Pages()->tabText(0).toStdString(), "Основные параметры");
    EXPECT_EQ(form.Pages()->currentIndex(), 0);
    EXPECT_FALSE(form.Pages()->isTabVisible(form.ComponentsPageIndex()));
    EXPECT_FALSE(form.Pages()->isTabVisible(form.AlcoPageIndex())) << "alcohol wares are not allowed";
    // The base editors are locked and coloured read-only; the hot key stays.
    EXPECT_TRUE(form.NameEdit()->lineEdit()->isReadOnly());
    EXPECT_FALSE(form.WareTypeBox()->isEnabled());
    EXPECT_TRUE(form.VatEdit()->isReadOnly());
    EXPECT_NE(form.VatEdit()->styleSheet().indexOf("#95FFFF"), -1);
    EXPECT_FALSE(form.CreateAnotherButton()->isEnabled());
    EXPECT_TRUE(form.HotKeyBox()->isEnabled());
    form.VatMenu()->actions()[0]->trigger();
    EXPECT_EQ(form.Card().Record().NDS, 20.0) << "the VAT menu is locked with the base fields";
    EXPECT_FALSE(form.SetHotKey("F13"));
    EXPECT_EQ(shown, (std::vector<std::string>{"Неправильная быстрая клавиша товара."}));
    EXPECT_EQ(form.HotKeyBox()->currentText().toStdString(), "F3");
    EXPECT_TRUE(form.SetHotKey("F5"));
    form.HotKeyBox()->setEditText("F5");
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(rtl::VarToInt(dbm_->SelectRowsFb("SELECT HotKey FROM Wares WHERE Code = 10", {}).Rows[0][0]), 5);
}

TEST_F(WareCardFormTest, ThePropertiesSheetKeepsItsVisibility)
{
    for (bool remembered : {false, true}) {
        SCOPED_TRACE(remembered);
        std::vector<bool> written;
        auto context = Context(true);
        context.ReadShowProps = [remembered] { return remembered; };
        context.WriteShowProps = [&written](bool v) { written.push_back(v); };
        TWareCardForm form(context, 10, 2, "Напитки");
        form.show();
        EXPECT_EQ(!form.PropertiesGrid()->isHidden(), remembered);
        EXPECT_EQ(form.Pages()->currentIndex(), 0) << "the first page is active whatever the sheet";
        EXPECT_NE(form.Pages()->indexOf(form.PropertiesGrid()->parentWidget()), -1) << "the tab stays offered";
        form.hide();
        EXPECT_EQ(written, std::vector<bool>{remembered});
    }
}

TEST_F(WareCardFormTest, TheVatMenuTheKindAndAScanWhileTheCardIsOpen)
{
    TWareCardForm form(Context(true), 10, 2, "Напитки");
    form.show();
    std::vector<std::string> items;
    for (QAction* a : form.VatMenu()->actions())
        items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"0% (без НДС)", "20%", "16%", "15%", "12%", "10%"}));
    form.VatMenu()->actions()[0]->trigger();
    EXPECT_EQ(form.VatEdit()->text().toStdString(), "0");
    form.NameEdit()->setEditText("Вода новая");
    form.AlcoBox()->setChecked(true);
    EXPECT_EQ(form.NameEdit()->currentText().toStdString(), "Вода новая") << "what was typed stays";
    EXPECT_TRUE(form.AlcoVolumeBox()->isEnabled());
    form.AlcoBox()->setChecked(false);
    EXPECT_FALSE(form.AlcoVolumeBox()->isEnabled());
    form.WareTypeBox()->setCurrentIndex(3);
    EXPECT_TRUE(form.Pages()->isTabVisible(form.ComponentsPageIndex()));
    EXPECT_EQ(form.Pages()->tabText(form.ComponentsPageIndex()).toStdString(), "Состав");
    form.WareTypeBox()->setCurrentIndex(0);
    EXPECT_FALSE(form.Pages()->isTabVisible(form.ComponentsPageIndex()));

    // A code no ware holds opens the barcodes window; a second scan while
    // it shows reaches that window only.
    int windows = 0;
    std::vector<std::string> rows;
    TWareCardForm card(
        [&] {
            auto c = Context(true);
            c.BarcodesFormShown = [&](data::ui::TBarCodesForm& window) {
                ++windows;
                holder.SetValue("96385074", true);
                for (const auto& r : window.Logic().Rows())
                    rows.push_back(r.BarCode);
                window.OkButton()->click();
            };
            return c;
        }(),
        10, 2, "Напитки");
    form.hide();
    card.show();
    holder.SetValue("4600000000046", true);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"4600000000015", "4600000000046"}))
        << "the second scan filled nothing: the row held the first one";
    EXPECT_EQ(dbm_->SelectRowsFb("SELECT BarCode FROM BarCodes WHERE WareCode = 10 ORDER BY BarCode", {}).Rows.size(),
              2u);
    // The card's own listener is back: a code of this ware is told.
    holder.SetValue("4600000000015", true);
    EXPECT_EQ(shown.back(), "Товару уже назначен такой штрих-код");
}

// The barcodes window the catalogue opens takes the scans while it shows;
// the catalogue's own input waits meanwhile and is back afterwards.
TEST_F(WareCardFormTest, TheCataloguesBarcodesWindowTakesTheScansWhileItShows)
{
    std::vector<std::string> catalogue;
    TBarCodeScanner catalogueInput(holder, [&catalogue](const std::string& s) { catalogue.push_back(s); });
    catalogueInput.Start();
    std::vector<std::string> rows;
    auto c = Context(true);
    c.BarcodesFormShown = [&](data::ui::TBarCodesForm& window) {
        holder.SetValue("4600000000046", true);
        for (const auto& r : window.Logic().Rows())
            rows.push_back(r.BarCode);
        window.OkButton()->click();
    };
    const bool saved = ShowWareBarcodesWindow(
        c, 10, "Вода", 0, nullptr,
        [&catalogueInput](const std::function<void(const std::string&)>& windowScan, const std::function<void()>& run) {
            catalogueInput.WithBarcodesWindow(windowScan, run);
        });
    EXPECT_TRUE(saved);
    EXPECT_EQ(rows, (std::vector<std::string>{"4600000000015", "4600000000046"})) << "the scan is the window's row";
    EXPECT_TRUE(catalogue.empty()) << "the catalogue behind the window heard nothing";
    EXPECT_EQ(dbm_->SelectRowsFb("SELECT BarCode FROM BarCodes WHERE WareCode = 10 ORDER BY BarCode", {}).Rows.size(),
              2u);
    holder.SetValue("4600000000015", false);
    EXPECT_EQ(catalogue, (std::vector<std::string>{"4600000000015"})) << "and hears again after it";
}

// "Добавить товары" on a set's card: the product selector's ticked wares
// become rows awaiting their quantity; a set that holds this one is not
// taken and the card says which; without the create right the button is
// off.
TEST_F(WareCardFormTest, TheProductSelectorAddsTheTickedWaresToASet)
{
    Sql("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) VALUES "
        "(20, 'Набор', 2, 1, 1, 2, 1, 0)");
    Sql("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) VALUES "
        "(21, 'Большой набор', 2, 1, 1, 2, 1, 0)");
    Sql("INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (20, 10, 1)");
    Sql("INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (21, 20, 1)");
    std::int32_t offeredWithout = 0;
    auto c = Context(true);
    c.SelectProducts = [&](std::vector<std::pair<std::int32_t, std::string>>& list, std::int32_t edited) {
        offeredWithout = edited;
        list.emplace_back(11, "Сок");
        list.emplace_back(21, "Большой набор");
        return true;
    };
    TWareCardForm form(c, 20, 2, "Напитки");
    form.show();
    auto* add = form.findChild<QPushButton*>("btnAddWares");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(offeredWithout, 20) << "the edited set is never offered";
    ASSERT_EQ(form.ComponentsGrid()->rowCount(), 2);
    EXPECT_EQ(form.ComponentsGrid()->item(1, 0)->text().toStdString(), "11");
    EXPECT_EQ(form.ComponentsGrid()->item(1, 2)->text().toStdString(), "") << "the quantity is the user's to type";
    EXPECT_EQ(shown, (std::vector<std::string>{"Товар не может входить сам в себя:\nБольшой набор"}));

    TWareCardForm locked(Context(false), 20, 2, "Напитки");
    locked.show();
    EXPECT_FALSE(locked.findChild<QPushButton*>("btnAddWares")->isEnabled());
}

// A component's quantity typed into its cell as the user types it, the
// refusal's box a real one the user closes with Enter: a number no field
// holds is refused with its one box and the cell keeps its value, and what
// is typed next goes into that cell (a refusal that crossed the view's
// commit left the cell deaf; a focus given back after the grid had opened
// the cell's editor closed it, and the keys went nowhere). A number of the
// main page refused while the quantity is posted is told the same way and
// the quantity waits for it.
TEST_F(WareCardFormTest, AComponentsQuantityCellTakesANumberAfterARefusedOne)
{
    Sql("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled, NDS) VALUES "
        "(20, 'Набор', 2, 1, 1, 2, 1, 0, 20)");
    Sql("INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (20, 10, 1)");
    Sql("UPDATE Wares SET Name = 'Вода питьевая негазированная 0,5 л' WHERE Code = 10");
    core::ui::QtDialogService windows;
    core::IDialogService* previous = core::SetDialogService(&windows);
    std::vector<std::string> boxes;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        if (ui::TMessageForm* box = ui::FindMessageForm(); box && box->isVisible()) {
            QStringList texts;
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
            boxes.push_back(texts.join(' ').toStdString());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start();
    TWareCardForm form(Context(true), 20, 2, "Напитки");
    form.show();
    QApplication::setActiveWindow(&form);
    form.Pages()->setCurrentIndex(form.ComponentsPageIndex());
    QTableWidget& grid = *form.ComponentsGrid();
    ASSERT_EQ(grid.rowCount(), 1);
    const std::string tooLarge = core::utils::kTypedNumberOutOfRange;
    const struct {
        const char* name;
        const char* vat;
        const char* typed;
        bool byKeysOnly;  // typed where the focus is, as after a refusal
        bool refused;
        const char* cell;
    } steps[] = {
        {"too large a quantity", "20", "99999999999999999", false, true, "1"},
        {"then a quantity", "20", "3", true, false, "3"},
        {"too small a quantity", "20", "-1e300", false, true, "3"},
        {"then another", "20", "4", true, false, "4"},
        {"a refused VAT rate", "1e300", "2", false, true, "4"},
        {"the VAT rate mended", "20", "2", false, false, "2"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        boxes.clear();
        form.VatEdit()->setText(QString::fromUtf8(s.vat));
        if (s.byKeysOnly) {
            QWidget* keys = QApplication::focusWidget();
            ASSERT_NE(keys, nullptr);
            QTest::keyClicks(keys, QString::fromUtf8(s.typed));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            core::ui::testing::TypeIntoCell(grid, 0, 2, QString::fromUtf8(s.typed));
        }
        // The cell is handed back, then the window is the active one again,
        // as a window manager makes it after the box.
        QApplication::processEvents();
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
        ASSERT_EQ(boxes.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(boxes);
        if (s.refused) {
            EXPECT_NE(boxes[0].find(tooLarge), std::string::npos) << boxes[0];
        }
        EXPECT_EQ(grid.item(0, 2)->text().toStdString(), s.cell);
        if (s.refused && std::string(s.vat) == "20") {
            EXPECT_TRUE(core::ui::testing::KeysGoToCell(grid, 0, 2)) << "the correction goes into the refused cell";
        }
    }
    answer.stop();
    core::SetDialogService(previous);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    // The component's code and name read whole (the columns were sized to
    // their titles on an empty list).
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QString text = grid.item(0, c)->text();
        EXPECT_GT(grid.columnWidth(c), grid.fontMetrics().horizontalAdvance(text) + 4) << text.toStdString();
    }
    ASSERT_EQ(form.Card().Components().size(), 1u);
    EXPECT_EQ(form.Card().Components()[0].Quantity, 2.0);
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(rtl::VarToDouble(
                  dbm_->SelectRowsFb("SELECT Amount FROM Wares_Bundling WHERE Service_Code = 20", {}).Rows[0][0]),
              2.0);
}

}  // namespace
}  // namespace warehouse

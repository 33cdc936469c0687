// The shop's catalogue, stock and picker windows offscreen on the shop
// storage fixture's catalogue: a receipt entered and written, the waybill
// choice, a ware found, added and given a hot key in the catalogue, the
// dialogs' checks keeping them open, a touch pick and a barcode choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>

#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "data/shop/ui/ware_catalog_form.h"
#include "data/shop/ui/ware_op_form.h"
#include "platform/os/registry.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/touch_button.h"

namespace shop_stock_forms_test {

using namespace station;
using namespace station::ui;

class ShopStockForms : public data::testing::ShopStorageTest {};

TEST_F(ShopStockForms, AReceiptIsEnteredAndWritten)
{
    TWareOpFormParts parts;
    parts.connection = connection.get();
    parts.services.pickWare = [](std::int32_t, const std::string&) { return 10; };
    TWareOpForm form(TWareOpMode::Receipt, parts);
    std::vector<std::string> errors;
    form.showError = [&errors](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Прием товаров");
    EXPECT_FALSE(form.OtherSideField()->isVisibleTo(&form));
    EXPECT_FALSE(form.LoadButton()->isVisibleTo(&form)) << "no trade objects";
    form.Grid()->setFocus();
    QTest::keyClick(form.Grid(), Qt::Key_Insert);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "Чай");
    form.Grid()->item(0, 2)->setText("0");
    EXPECT_EQ(errors, std::vector<std::string>{"Неправильное количество"});
    form.Grid()->item(0, 2)->setText("3");
    form.DocNoField()->setText("15");
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(Amount(10), 5);
}

TEST_F(ShopStockForms, TheWaybillChoiceGivesTheChosenIndex)
{
    TMovingDocSelForm form;
    form.AddDoc(4, "Склад №7", "Нкл7-1", rtl::EncodeDateTime(2026, 12, 18, 9, 0, 0, 0));
    form.AddDoc(2, "Объект 8", "Нкл8-3", rtl::EncodeDateTime(2026, 12, 18, 10, 0, 0, 0));
    EXPECT_EQ(form.windowTitle().toStdString(), "Выберите накладную для загрузки");
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "18.12.2026 09:00:00");
    EXPECT_EQ(form.Chosen(), 4);
    form.Grid()->setCurrentCell(1, 1);
    EXPECT_EQ(form.Chosen(), 2);
}

TEST_F(ShopStockForms, TheCatalogueFindsAddsAndBindsAHotKey)
{
    Exec("INSERT INTO versions (WareTableVer) VALUES (0)");
    TWareCatalogFormParts parts;
    parts.connection = connection.get();
    parts.storage = storage.get();
    parts.services.enableCatalogEditing = [] { return true; };
    TWareCatalogForm form(parts);
    std::vector<std::string> errors;
    form.showError = [&errors](const std::string& text, const std::string&) { errors.push_back(text); };
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Каталог товаров и услуг");
    EXPECT_TRUE(form.WareButtons()->isVisibleTo(&form));
    // The staff read the names: the column is titled in Russian and keeps
    // the grid's room beside the group tree.
    EXPECT_EQ(form.Grid()->horizontalHeaderItem(0)->text().toStdString(), "Код");
    EXPECT_EQ(form.Grid()->horizontalHeaderItem(1)->text().toStdString(), "Наименование");
    EXPECT_GE(form.Grid()->columnWidth(1), 200);
    form.SearchField()->setText(QString::fromUtf8("коф"));
    EXPECT_EQ(form.CurrentGroup(), 2);
    EXPECT_EQ(form.CurrentWare(), 11);

    form.runDialog = [](QDialog& dialog) {
        auto& ware = dynamic_cast<TWareForm&>(dialog);
        EXPECT_EQ(ware.windowTitle().toStdString(), "Создание нового товара");
        EXPECT_EQ(ware.CodeField()->text().toStdString(), "14");
        ware.NameField()->setText(QString::fromUtf8("Сахар"));
        ware.PriceField()->setText("55");
        return static_cast<int>(QDialog::Accepted);
    };
    form.AddWare();
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 14")), "Сахар");
    EXPECT_EQ(rtl::VarToInt(Value("SELECT GroupCode FROM Wares WHERE Code = 14")), 2);
    EXPECT_EQ(form.CurrentWare(), 14);
    QTest::keyClick(form.Grid(), Qt::Key_F5);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT HotKey FROM Wares WHERE Code = 14")), 5);
    EXPECT_TRUE(errors.empty());
}

// The catalogue opens where it was left: its bounds are kept under
// "WareCatalog.3" when it closes and given back to the next one.
TEST_F(ShopStockForms, TheCatalogueKeepsItsPlacement)
{
    const std::string folder = std::string(std::getenv("NR_TEST_TMP") ? std::getenv("NR_TEST_TMP") : "/tmp") +
                               "/catalogue_placement";
    std::filesystem::remove_all(folder);
    os::SetRegistryFolders(folder + "/user", folder + "/machine");
    ::ui::SetPlacementKey("Software\\Nirtek Systems\\Test");
    TWareCatalogFormParts parts;
    parts.connection = connection.get();
    parts.storage = storage.get();
    QRect left;
    {
        TWareCatalogForm form(parts);
        QTimer::singleShot(0, &form, [&] {
            form.setGeometry(QRect(QPoint(60, 40), QSize(700, 480)));
            left = form.geometry();
            for (QPushButton* b : form.findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("&Закрыть")) b->click();
        });
        form.exec();
    }
    {
        TWareCatalogForm again(parts);
        EXPECT_EQ(again.geometry(), left) << "opened where it was left";
    }
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Nirtek Systems\\Test"));
    EXPECT_TRUE(reg.ValueExists("WareCatalog.3.FormExtent"));
    EXPECT_EQ(static_cast<std::uint32_t>(reg.ReadInteger("WareCatalog.3.FormExtent")),
              ::ui::PackPlacementPair(left.width(), left.height()));
    ::ui::SetPlacementKey("");
    os::SetRegistryFolders("", "");
}

TEST_F(ShopStockForms, TheDialogsStayOpenOnARefusedRow)
{
    Exec("INSERT INTO versions (WareTableVer) VALUES (0)");
    TWareCatalogLogic logic(*connection, *storage, {});
    std::vector<std::string> errors;
    TWareForm ware(*connection, logic);
    ware.showError = [&errors](const std::string& text) { errors.push_back(text); };
    ware.SetValues({14, "Чай", "", false, 1, "", ""});
    ware.show();
    static_cast<QDialog&>(ware).accept();
    EXPECT_TRUE(ware.isVisible());
    TWareGroupForm group(logic);
    group.showError = ware.showError;
    group.SetValues({3, "  ", ""});
    group.show();
    static_cast<QDialog&>(group).accept();
    EXPECT_TRUE(group.isVisible());
    EXPECT_EQ(errors, (std::vector<std::string>{"Товар с таким наименованием уже существует", "Укажите наименование группы"}));
    group.NameField()->setText(QString::fromUtf8("Бакалея"));
    static_cast<QDialog&>(group).accept();
    EXPECT_FALSE(group.isVisible());
}

TEST_F(ShopStockForms, ATouchPickAndABarcodeChoice)
{
    TtsWarePickForm touch(*storage, {});
    touch.runDialog = [&touch](QDialog&) {
        EXPECT_EQ(touch.Cells()->Items().front(), "Напитки");
        touch.PressCell(0);  // into the group
        EXPECT_EQ(touch.Cells()->Items().front(), "..");
        touch.PressCell(2);  // "..", Чай, Кофе
        return touch.result();
    };
    EXPECT_EQ(touch.PickWareTouch("1"), 11);

    Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('4600000000015', 10, 1, 1, 0), ('4600000000015', 11, 2, 0.5, 0)");
    TMultiBarcodeWarePickForm pick(*storage, {});
    pick.runDialog = [&pick](QDialog&) {
        EXPECT_EQ(pick.windowTitle().toStdString(), "Выбор товара по штрих-коду 4600000000015");
        pick.Grid()->setCurrentCell(1, 0);
        return static_cast<int>(QDialog::Accepted);
    };
    std::int32_t ware = -1, unit = -1;
    double multiplier = 0;
    ASSERT_TRUE(pick.Execute("4600000000015", ware, false, unit, multiplier));
    EXPECT_EQ(ware, 11);
    EXPECT_EQ(unit, 2);
    EXPECT_DOUBLE_EQ(multiplier, 0.5);
    EXPECT_FALSE(pick.Execute("0000000000000", ware, false, unit, multiplier)) << "no ware: no dialog";
}

}  // namespace shop_stock_forms_test

// The pick window on a Firebird shop, offscreen: the caption and columns of
// a kind, the list filled by the typing timer's tick, the search options,
// the catalogue page of a text of digits, the barcodes of a ware and the
// page mode the window remembers when it hides.
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCheckBox>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ui/ware_pick_form.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace data::ui {
namespace {

class FbWarePickFormTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        os::SetRegistryFolders(folder_ + "/user", folder_ + "/machine");
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (3, 'Чай', 0)",
                 "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Price, Amount, is_disabled) "
                 "VALUES (10, 'Чай черный', 3, 1, 0, 0, 50, 2, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Price, Amount, is_disabled) "
                 "VALUES (11, 'Чайник', 3, 1, 0, 0, 900, 1, 1)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Price, Amount, is_disabled) "
                 "VALUES (12, 'Мойка чайника', 3, 1, 1, 1, 300, 0, 0)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('4600000000111', 11, 1, 1)",
                 "INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('4600000000101', 10, 1, 1)",
             })
            Exec(*db, sql);
        TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        storage = std::make_unique<TShopStorage>(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); },
                                                 services);
        std::string error;
        ASSERT_TRUE(storage->Init(false, error)) << error;
    }
    void TearDown() override
    {
        storage.reset();
        db.reset();
        os::SetRegistryFolders("", "");
        FirebirdTest::TearDown();
    }
    TWarePickOptions Options(int kind)
    {
        TWarePickOptions o;
        o.Kind = kind;
        o.FirebirdShop = storage.get();
        return o;
    }

    std::unique_ptr<TibcDatabase> db;
    std::unique_ptr<TShopStorage> storage;
};

std::vector<int> Codes(const QTableWidget& grid)
{
    std::vector<int> codes;
    for (int r = 0; r < grid.rowCount(); ++r)
        codes.push_back(grid.item(r, 0)->text().toInt());
    return codes;
}

TEST_F(FbWarePickFormTest, TheWindowSearchesTheTradeDatabase)
{
    TWarePickForm form;
    std::vector<std::string> beeps;
    form.Signal = [&](const std::string& m) { beeps.push_back(m); };
    form.Prepare(Options(3), "чай", 0, -1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор товара"));
    EXPECT_TRUE(form.List()->isColumnHidden(2)) << "no service column for kind 3";
    EXPECT_FALSE(form.BarcodeOption()->isHidden()) << "the search options belong to a Firebird shop";
    EXPECT_EQ(Codes(*form.List()), std::vector<int>{10}) << "no disabled ware, no service for kind 3";
    EXPECT_EQ(form.List()->item(0, 4)->text(), QStringLiteral("шт")) << "the unit of the list statement";

    form.Prepare(Options(6), "", 1, -1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор товара или услуги"));
    form.SearchField()->setText("чайн");
    form.TimerTick();
    EXPECT_EQ(Codes(*form.List()), std::vector<int>{12});
    form.SearchField()->setText("4600000000111");
    form.BarcodeOption()->setChecked(true);  // searches at once
    EXPECT_EQ(Codes(*form.List()), std::vector<int>{11}) << "a barcode finds a disabled ware too";
    form.PlainOption()->setChecked(true);

    form.Prepare(Options(6), "10", 0, -1);
    EXPECT_EQ(form.Mode(), 2) << "digits open the catalogue";
    EXPECT_TRUE(form.Found());
    ASSERT_NE(form.Groups()->currentItem(), nullptr);
    EXPECT_EQ(form.Groups()->currentItem()->text(0), QStringLiteral("Чай"));
    EXPECT_EQ(Codes(*form.Wares()), (std::vector<int>{12, 10})) << "the group's active wares by name";
    form.BarCodesBox()->setChecked(true);
    EXPECT_EQ(form.BarCodes()->toPlainText(), QStringLiteral("  4600000000101"));
    EXPECT_TRUE(form.Choose());
    EXPECT_EQ(form.ChosenCode(), 10);
    EXPECT_EQ(form.ChosenGroup(), 3);
}

TEST_F(FbWarePickFormTest, TheAnaloguesOfTheCurrentWareCanBePicked)
{
    Exec(*db, "UPDATE Wares SET AnalogGroupCode = 5 WHERE Code IN (10, 12)");
    TWarePickOptions options = Options(6);
    options.Fb.ShowAnalogs = true;
    TWarePickForm form;
    form.Prepare(options, "черн", 1, -1);
    EXPECT_FALSE(form.Analogues()->isHidden());
    ASSERT_EQ(Codes(*form.List()), std::vector<int>{10});
    EXPECT_EQ(Codes(*form.Analogues()), std::vector<int>{12});
    form.Analogues()->setCurrentCell(0, 1);
    emit form.Analogues()->cellDoubleClicked(0, 1);
    EXPECT_EQ(form.ChosenCode(), 12) << "a double click on an analogue picks it";
    form.Prepare(Options(6), "черн", 1, -1);
    EXPECT_TRUE(form.Analogues()->isHidden()) << "not without the option";
}

TEST_F(FbWarePickFormTest, TheRememberedPageWinsOverTheCallers)
{
    TWarePickForm form;
    form.Prepare(Options(6), "10", 0, -1);
    form.show();
    form.hide();  // hiding stores the page
    EXPECT_EQ(ReadPickPageMode(TWarePickHost::Warehouse), 2);
    form.Prepare(Options(6), "чай", 1, -1);
    EXPECT_EQ(form.Mode(), 2);
    TWarePickOptions config = Options(6);
    config.Fb.Host = TWarePickHost::Config;
    form.Prepare(config, "чай", 1, -1);
    EXPECT_EQ(form.Mode(), 1) << "the configurator remembers no page";
}

TEST_F(FbWarePickFormTest, CancellingKeepsTheLastSearchText)
{
    // The modal window answers from a timer with what the step says.
    std::vector<QString> texts;
    auto answerSoon = [&](bool choose, const QString& type) {
        QTimer::singleShot(0, [&texts, choose, type] {
            auto* form = qobject_cast<TWarePickForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            texts.push_back(form->SearchField()->text());
            if (!type.isEmpty()) {
                form->SearchField()->setText(type);
                form->SearchNow();
            }
            if (choose)
                form->Choose();
            else
                form->reject();
        });
    };
    answerSoon(true, "черн");
    EXPECT_EQ(PickWare(Options(6), "чай", 1, -1), 10);
    answerSoon(false, "мойка");
    EXPECT_EQ(PickWare(Options(6), "", 1, -1), -1) << "cancelled";
    answerSoon(true, "");
    EXPECT_EQ(PickWare(Options(6), "", 1, -1), 10);
    EXPECT_EQ(texts, (std::vector<QString>{"чай", "черн", "черн"}))
        << "the cancelled pick's text is not kept";
}

}  // namespace
}  // namespace data::ui

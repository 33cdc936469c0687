// The catalogue's windows as the running program builds them: the data
// module started on the demo station (its station database and a current
// trade database), the ware card's context made by the program's own
// entry and the card saved through it. A local store's card hands the
// ware to the main computer's route the start-up registers; without that
// route it writes the ware into this trade database.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/db/station_demo.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/modules/dbm_environment.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ui/ware_card_form.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {
namespace {

// Thrown by the Exit hook, so that a start-up asking to exit never gets control back, as with a
// real exit, while the test process itself goes on.
struct TCatalogueProgramExited {
    int code;
};

// Built in the order of dependence: the storage module from Environment(), the data module over it
// with Hooks(), then the services with plain pointers to both. menu_ owns nothing and only points
// at data_ and services_, so a context made from it is good until TearDown.
class CatalogueOnTheDemoStation : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        station_ = data::stationdb::BuildDemoStation(folder_ + "/st");
        tempDir_ = folder_ + "/tmp/";
        std::filesystem::create_directories(tempDir_);
        // The trade database has to lie at path_ before the modules start, since FirebirdPath
        // hands them that path.
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        dbm_ = std::make_unique<data::TWarehouseDbm>(Environment());
        data_ = std::make_unique<TData>(*dbm_, Hooks());
        data_->DataCreate();
        TDataServicesContext c;
        c.Dbm = dbm_.get();
        // Read once, here, so DataCreate has to have run already; the three functions below ask
        // data_ anew at each call.
        c.ShopStorage = data_->ShopStorage();
        c.IsMainStore = [this] { return data_->IsMainStore(); };
        c.TradeObjectCode = [this] { return data_->TradeObjectId(); };
        c.IsFDBLocked = [this] { return data_->IsDBLocked(); };
        services_ = std::make_unique<TDataServices>(std::move(c));
        menu_.data = data_.get();
        menu_.services = services_.get();
        // The wares the tests insert refer to unit 1, and the cards they create set no unit of
        // their own, hence both the unit and the default.
        data_->ShopStorage()->ExecSQL("INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт')", {});
        data_->ShopStorage()->ExecSQL("UPDATE TradeConfig SET defUnitCode = 1", {});
    }
    void TearDown() override
    {
        // The registration belongs to the process, not to the fixture. TearDown runs after a
        // failed assertion too, so the route can't leak into the next test.
        UnregisterMainComputerWareRoute();
        // Users go before what they use: the services point into both modules, and data_ refers to
        // *dbm_. All three go before the base fixture's own tear-down.
        services_.reset();
        data_.reset();
        dbm_.reset();
        FirebirdTest::TearDown();
    }
    data::TDbmEnvironment Environment()
    {
        data::TDbmEnvironment env;
        env.InstallDir = [this] { return station_.StationFolder; };
        env.DataDir = [this] { return station_.StationFolder + "data/"; };
        env.DbDir = [this] { return station_.DbFolder; };
        env.TempDir = [this] { return tempDir_; };
        env.MainComputerName = [] { return std::string("MAINPC"); };
        env.ThisComputerName = [] { return std::string("Sklad-PC"); };
        env.ProgramFileName = [] { return std::string("skladarFB"); };
        env.FirebirdPath = [this] { return path_; };
        env.FirebirdLoginSettings = [] { return data::FirebirdLogin(); };
        env.SqliteServerPortSetting = [] { return 0; };
        env.Arguments = [this] {
            // The folder is passed without its last character, so one ending in "db/" goes as
            // "db".
            return std::vector<std::string>{"-dbp:" + station_.DbFolder.substr(0, station_.DbFolder.size() - 1)};
        };
        // The one switch that is set; for any other name the answer is false, and SwitchValue
        // gives an empty text.
        env.HasSwitch = [](std::string_view s) { return s == "WorkAsMainStore"; };
        env.SwitchValue = [](std::string_view) { return std::string(); };
        env.FatalHalt = [](const std::string& text) { throw data::EDbModuleHalt(text); };
        return env;
    }
    // Nobody sits at the test, so error boxes are swallowed, the login is accepted whatever the
    // name, and the broadcast server is not started.
    TDataStartHooks Hooks()
    {
        TDataStartHooks h;
        h.ErrorBox = [](const std::string&) {};
        h.Exit = [](int code) { throw TCatalogueProgramExited{code}; };
        h.LoginViaForm = [](const std::string&) { return true; };
        h.StartBroadcastServer = [] {};
        return h;
    }
    // Counts exact matches in this trade database. The name goes into the statement as it is,
    // between quotes, so it must hold no apostrophe.
    int LocalWares(const std::string& name)
    {
        return rtl::VarToInt(data_->ShopStorage()->SelectValue("SELECT COUNT(*) FROM Wares WHERE Name = '" + name + "'"));
    }

    data::stationdb::TDemoStation station_;
    std::string tempDir_;
    std::unique_ptr<data::TWarehouseDbm> dbm_;
    std::unique_ptr<TData> data_;
    std::unique_ptr<TDataServices> services_;
    TProgramMenuContext menu_;
};

// Regression: the program's card wrote a local store's new ware into the
// store's own trade database, past the main computer that owns the wares.
TEST_F(CatalogueOnTheDemoStation, TheProgramsCardWritesALocalStoresWareThroughTheMainComputer)
{
    struct Case {
        const char* name;
        bool localStore;  // the start-up registered the main computer's route
        const char* stop;
        // Rows of that name expected here after Save: 1 when the card writes by itself, 0 when the
        // route takes the ware and the main computer can't be reached, so a failed route must not
        // fall back to the local database.
        int localRows;
    };
    for (const Case& k : {Case{"Квас на складе", false, "", 1},
                          Case{"Квас с главного", true, "Не удалось сохранить изменения: Нет связи с главным компьютером",
                               0}}) {
        if (k.localStore)
            RegisterMainComputerWareRoute();
        // Made anew for each case and after the registration, because the context carries the
        // route it finds; the next check compares the two.
        TWareCardFormContext c = WareCardFormContextOf(menu_);
        EXPECT_EQ(c.Card.MainComputer, k.localStore ? MainComputerWareSync() : nullptr) << k.name;
        c.Card.Rights.set(TWareCard::kCreateRight).set(TWareCard::kEditRight);
        // Code -1 opens the card for a new ware, in contrast to the existing code 600 in the test
        // below.
        TWareCard card(c.Card, -1, 0, "Все");
        card.Record().Name = k.name;
        card.Record().EcrItemType = 1;
        const auto stop = card.Save();
        // An empty result means the card was saved; it is compared as an empty text so one check
        // serves both cases.
        EXPECT_EQ(stop ? stop->Text : std::string(), k.stop) << k.name;
        EXPECT_EQ(LocalWares(k.name), k.localRows) << k.name;
        UnregisterMainComputerWareRoute();
    }
}

// The card's "Добавить товары" in the program opens the product selector
// on the trade database: the wares of the root group are offered (the set
// itself is not), the one ticked joins the set's list.
TEST_F(CatalogueOnTheDemoStation, TheProgramsCardOpensTheProductSelector)
{
    data::TShopStorage& trade = *data_->ShopStorage();
    // 501 is an ordinary ware and 600 the set whose card is opened; both lie in root group 0, so
    // only the set's own exclusion can keep it off the list.
    trade.ExecSQL("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                  "VALUES (501, 'Сок', 0, 1, 0, 0, 1, 0)",
                  {});
    trade.ExecSQL("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, EcrItemType, is_disabled) "
                  "VALUES (600, 'Набор', 0, 1, 1, 2, 1, 0)",
                  {});
    TWareCardFormContext c = WareCardFormContextOf(menu_);
    ASSERT_TRUE(c.SelectProducts);
    c.Card.Rights.set(TWareCard::kCreateRight).set(TWareCard::kEditRight);
    TWareCardForm card(c, 600, 0, "Все");
    card.show();
    std::vector<std::string> offered;
    // Queued before the click, since the selector is modal: the click doesn't return until it
    // closes, and this function runs inside its event loop.
    QTimer::singleShot(0, [&offered] {
        QWidget* selector = QApplication::activeModalWidget();
        ASSERT_NE(selector, nullptr);
        auto* tree = selector->findChild<QTreeWidget*>();
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        for (int i = 0; i < root->childCount(); ++i)
            offered.push_back(root->child(i)->text(0).toStdString());
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0).startsWith(QString::fromUtf8("Сок")))
                root->child(i)->setCheckState(0, Qt::Checked);
        for (auto* b : selector->findChildren<QPushButton*>())
            if (b->text() == "Ok")
                b->click();
    });
    card.findChild<QPushButton*>("btnAddWares")->click();
    auto offers = [&offered](const char* name) {
        // True only for a match at position 0, so an item may show more text after the ware's
        // name.
        return std::any_of(offered.begin(), offered.end(),
                           [name](const std::string& o) { return o.rfind(name, 0) == 0; });
    };
    EXPECT_TRUE(offers("Сок")) << ::testing::PrintToString(offered);
    EXPECT_FALSE(offers("Набор")) << ::testing::PrintToString(offered) << ": the set itself is not offered";
    // Stops the test on an empty list, which the index below could not bear.
    ASSERT_EQ(card.Card().Components().size(), 1u);
    EXPECT_EQ(card.Card().Components()[0].WareCode, 501);
}

}  // namespace
}  // namespace warehouse

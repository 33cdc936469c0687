// The shop's lists of a package installed into a Firebird shop database
// beside the station database: wares come back with the station's values
// after a clearing, an existing ware keeps its price, removals move wares
// and groups to the root, the shop's versions reach "Versions" only with
// its commit, and a failing station part leaves the shop database as it
// was.
#include "data/configinstall/fire_config_installer.h"
#include "data/configinstall/shop_config_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/office/config_sections.h"
#include "data/db/station_schema.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using core::TConfigSection;

// Gives each test two databases: a Firebird trade file reached through fb, shop and store, and a
// new SQLite station file. A test fills config sections, passes them to Install, then reads the
// shop side with Fb and the station side through station.
class FireConfigInstall : public testing::FirebirdTest {
protected:
    // Each step needs the one before it: the trade file must exist at path_ before Open, fb must
    // be open before the shop's adapter is built on it, and the store wraps a shop whose Init has
    // succeeded.
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // The current trade database, from the trade schema source.
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        fb = Open(path_);
        // Ware 10 sits in group 4 and group 5 is a child of group 4, so removing that group has
        // both a ware and a subgroup to move. The ware's quantities and prices all differ (50, 30,
        // 7, 2, 0.5, 12), so a value restored into the wrong column shows up.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, EcrSection) VALUES (0, 'root', 2)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (4, 'old', 0)",
                 "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (5, 'sub', 4)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, AvgSelfPrice, Amount, MinRemainder, WriteOffNorm) "
                 "VALUES (10, 'Чай', 4, 50, 30, 7, 2, 0.5)",
                 "INSERT INTO WareAttrs (WareCode, OptimalQty) VALUES (10, 12)",
                 "INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES ('2001', 10, 1, 1, 1)",
             })
            Exec(*fb, sql);
        // The factory dereferences fb when it is called, and the adapter keeps working on that
        // connection, so fb has to outlive shop.
        shop = std::make_unique<TShopStorage>(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*fb); },
                                              TShopServices{[] { return false; }, [] { return false; }});
        std::string error;
        // A failure here skips the test body, but gtest still calls TearDown, where resetting the
        // still empty store does nothing.
        ASSERT_TRUE(shop->Init(false, error)) << error;
        dir = os::testing::FreshTestFolder("FireConfigInstall");
        station = std::make_unique<db::TSqliteDeskConnection>(dir + "/station.db3");
        stationdb::CreateStationSchema(*station);
        store = std::make_unique<TShopStorageConfigStore>(*shop);
        // The shop is not in station.db3, so the installer gets a store for it. options holds a
        // bare pointer, so store must live for as long as Install may be called.
        options.shopInStationDb = false;
        options.shopStore = store.get();
        options.log = [this](const std::string& l) { log.push_back(l); };
    }
    void TearDown() override
    {
        // Released from the user down to the used: store refers to shop, and the shop's adapter
        // refers to fb. The base fixture's TearDown then runs with the connection object already
        // gone.
        store.reset();
        shop.reset();
        fb.reset();
        FirebirdTest::TearDown();
    }
    // Takes the sections through writing and compression before installing them, so the package
    // format is exercised too. They are serialised at each call, which lets a test change a block
    // and install it again.
    std::uint32_t Install(const std::vector<const TConfigSection*>& sections)
    {
        return DecompressAndInstallConfig(*station, core::CompressConfigPackage(core::WriteConfigPackage(sections)),
                                          options);
    }
    rtl::Variant Fb(const std::string& sql) { return testing::QueryValue(*fb, sql); }
    // Matches any part of a line, so the tests do not depend on the text around it. The log keeps
    // growing over several installs in one test.
    bool Logged(const std::string& part) const
    {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<TibcDatabase> fb;
    std::unique_ptr<TShopStorage> shop;
    std::unique_ptr<TShopStorageConfigStore> store;
    std::string dir;
    std::unique_ptr<db::TSqliteDeskConnection> station;
    TConfigInstallOptions options;
    std::vector<std::string> log;
};

TEST_F(FireConfigInstall, TheWholeWareListComesBackWithTheStationsValues)
{
    // This section goes along with the wares only in this install; the second install below and
    // the other tests send the ware section without it.
    TConfigSection list;
    list.SetSectionID(core::kWareListVersionSectionId);
    list.version = 3;
    TConfigSection wares;
    wares.SetSectionID(core::kWareSectionId);
    wares.version = 21;
    // The block sets only an id, a name, a group and a bar code. The amount, price, minimum
    // remainder, norm and optimal quantity expected below can therefore come only from the rows
    // seeded in SetUp. The reference is used again after another block is appended, so blocks must
    // keep their address.
    auto& tea = wares.AppendAs<core::TWareConfigBlock>();
    tea.id = 10;
    // Longer than the trade schema's name column (128 characters).
    for (int i = 0; i < 5; ++i) tea.name += "Чай зелёный крупнолистовой ";
    tea.groupCode = 4;
    tea.barCodes.push_back({"4601", 1, 1.0});
    // Ware 11 is not in the database beforehand, so it has no price to keep and takes the 80 of
    // its block.
    auto& fresh = wares.AppendAs<core::TWareConfigBlock>();
    fresh.id = 11;
    fresh.name = "Сок";
    fresh.price = 80;
    fresh.AddProp(2, "яблоко");
    TConfigSection ops;
    ops.SetSectionID(core::kOperatorSectionId);
    ops.version = 4;
    ops.AppendAs<core::TOperatorConfigBlock>().id = 1;
    const std::uint32_t mask = Install({&ops, &list, &wares});
    // The result is masked before the comparison, so other bits may be set without failing the
    // test.
    EXPECT_EQ(mask & (kCfgWares | kCfgOperators), kCfgWares | kCfgOperators);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT Amount FROM Wares WHERE Code = 10")), 7);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT Price FROM Wares WHERE Code = 10")), 50);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT MinRemainder FROM Wares WHERE Code = 10")), 2);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT WriteOffNorm FROM Wares WHERE Code = 10")), 0.5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT OptimalQty FROM WareAttrs WHERE WareCode = 10")), 12);
    // The name is five times 27 characters, 135 in all, and must be cut to 128. The length is
    // counted in characters: Cyrillic letters take two bytes each in UTF-8, so a count of bytes
    // would give another number. The cut falls inside a word, so trimming of trailing spaces
    // cannot change the result.
    EXPECT_EQ(rtl::text::Length(rtl::VarToStr(Fb("SELECT Name FROM Wares WHERE Code = 10"))), 128u);
    // Bar code 2001, seeded with IsInternal = 1, is absent from the package and must survive,
    // while 4601 arrives with the block.
    EXPECT_EQ(rtl::VarToInt(Fb("SELECT COUNT(*) FROM BarCodes WHERE WareCode = 10 AND IsInternal = 1")), 1);
    EXPECT_EQ(rtl::VarToInt(Fb("SELECT COUNT(*) FROM BarCodes WHERE BarCode = '4601'")), 1);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT Price FROM Wares WHERE Code = 11")), 80);
    EXPECT_EQ(shop->GetPropValue(11, 2), "яблоко");
    EXPECT_EQ(rtl::VarToInt(station->Query("SELECT WareTableVer FROM versions").Rows[0][0]), 21)
        << "the shop's version reaches the station with its commit";
    EXPECT_TRUE(Logged("Кэширование товаров"));

    // An existing ware keeps its price whatever the block says.
    tea.price = 99;
    // One above the 21 just installed, so the second package is newer than what the station holds.
    wares.version = 22;
    const TConfigSection* only[] = {&wares};
    Install({only[0]});
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Fb("SELECT Price FROM Wares WHERE Code = 10")), 50);
}

TEST_F(FireConfigInstall, RemovalsMoveWaresAndSubgroupsToTheRoot)
{
    TConfigSection removed;
    removed.SetSectionID(core::kDeletedItemsSectionId);
    removed.version = 2;
    removed.AppendAs<core::TDeletedItemsConfigBlock>().items = {{6, 4}};
    // Not a station awaiting a full configuration: removals apply.
    station->Exec("INSERT INTO versions (OperatorsVer) VALUES (1)");
    Install({&removed});
    // Ware 10 goes from group 4 to group 0, and group 5 gets 0 as its parent. Left alone, both
    // would point at a group that no longer exists.
    EXPECT_EQ(rtl::VarToInt(Fb("SELECT GroupCode FROM Wares WHERE Code = 10")), 0);
    EXPECT_EQ(rtl::VarToInt(Fb("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 5")), 0);
    EXPECT_EQ(rtl::VarToInt(Fb("SELECT COUNT(*) FROM WareGroups WHERE GroupCode = 4")), 0);
    EXPECT_TRUE(Logged("Перемещение товаров из группы 4 в корневую (с кодом 0)"));
}

TEST_F(FireConfigInstall, AFailingStationPartLeavesTheShopDatabaseAsItWas)
{
    // Without this table the job section cannot be stored, which makes the station part fail while
    // the ware section itself is sound.
    station->Exec("DROP TABLE JobTypes");
    TConfigSection wares;
    wares.SetSectionID(core::kWareSectionId);
    wares.version = 30;
    auto& w = wares.AppendAs<core::TWareConfigBlock>();
    w.id = 12;
    w.name = "Новый";
    TConfigSection jobs;
    jobs.SetSectionID(core::kJobSectionId);
    jobs.AppendAs<core::TJobConfigBlock>().id = 1;
    // The exception has to reach the caller here, whereas a failing ware section, in the next
    // test, is only logged.
    EXPECT_THROW(Install({&wares, &jobs}), std::exception);
    EXPECT_EQ(rtl::VarToInt(Fb("SELECT COUNT(*) FROM Wares WHERE Code = 12")), 0);
    // No row at all and a row with a null version both mean that version 30 was not recorded.
    const auto versions = station->Query("SELECT WareTableVer FROM versions");
    EXPECT_TRUE(versions.Rows.empty() || versions.Rows[0][0].IsNull());
}

TEST_F(FireConfigInstall, AFailingWareSectionIsLoggedAndTheStationCompletes)
{
    // Ware 13 carries a property, and with this table gone there is nowhere to put it, so the ware
    // section fails and the operators do not.
    Exec(*fb, "DROP TABLE WareProps");
    TConfigSection wares;
    wares.SetSectionID(core::kWareSectionId);
    auto& w = wares.AppendAs<core::TWareConfigBlock>();
    w.id = 13;
    w.AddProp(1, "x");
    TConfigSection ops;
    ops.SetSectionID(core::kOperatorSectionId);
    ops.version = 6;
    ops.AppendAs<core::TOperatorConfigBlock>().id = 2;
    const std::uint32_t mask = Install({&wares, &ops});
    EXPECT_TRUE(Logged("Исключение при обработке секции 205800450"));
    // Only the operators' bit is checked; the test leaves open what the mask says about the wares.
    EXPECT_EQ(mask & kCfgOperators, kCfgOperators);
    EXPECT_EQ(rtl::VarToInt(station->Query("SELECT COUNT(*) FROM Operators").Rows[0][0]), 1);
}

}  // namespace
}  // namespace data

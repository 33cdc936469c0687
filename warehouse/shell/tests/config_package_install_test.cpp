// The main store's configuration package installed for real: the station
// database gets the station's lists, the trade database the shop's; a
// damaged package changes neither and is set aside.
#include <gtest/gtest.h>

#include "core/office/config_sections.h"
#include "core/office/exchange_files.h"
#include "data/db/station_schema.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/config_package.h"

namespace warehouse {
namespace {

class ConfigPackageInstallTest : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        data::tradedb::testing::MakeCurrentTradeDatabase(path_);
        fb_ = Open(path_);
        shop_ = std::make_unique<data::TWarehouseShopStorage>(*fb_);
        station_ = std::make_unique<db::TSqliteDeskConnection>(folder_ + "/station.db3");
        data::stationdb::CreateStationSchema(*station_);
        folders_.InitBoxPaths(folder_ + "/boxes");
    }
    void TearDown() override
    {
        shop_.reset();
        fb_.reset();
        FirebirdTest::TearDown();
    }

    static std::string JuicePackage()
    {
        core::TConfigSection wares;
        wares.SetSectionID(core::kWareSectionId);
        wares.version = 21;
        auto& juice = wares.AppendAs<core::TWareConfigBlock>();
        juice.id = 11;
        juice.name = "Сок";
        juice.price = 80;
        return core::CompressConfigPackage(core::WriteConfigPackage({&wares}));
    }

    TConfigPackageOutcome Look()
    {
        return InstallWaitingConfigPackage(
            folders_, 200,
            [this](const std::string& package) { InstallConfigPackageInMainStore(*station_, *shop_, package); },
            [this](const std::string& line) { logged_.push_back(line); });
    }

    int Wares() { return rtl::VarToInt(Query(*fb_, "SELECT COUNT(*) FROM Wares WHERE Code = 11")); }

    std::unique_ptr<data::TibcDatabase> fb_;
    std::unique_ptr<data::TWarehouseShopStorage> shop_;
    std::unique_ptr<db::TSqliteDeskConnection> station_;
    core::TExchangeFolders folders_;
    std::vector<std::string> logged_;
};

TEST_F(ConfigPackageInstallTest, TheWaresGoToTheTradeDatabase)
{
    os::testing::WriteFileBytes(folders_.InboundDirName() + "/200-config.new", JuicePackage());
    EXPECT_EQ(Look().kind, TConfigPackageOutcome::Kind::Installed);
    EXPECT_EQ(Wares(), 1);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Query(*fb_, "SELECT Price FROM Wares WHERE Code = 11")), 80);
    EXPECT_EQ(rtl::VarToInt(station_->Query("SELECT WareTableVer FROM versions").Rows[0][0]), 21);
    EXPECT_TRUE(logged_.empty());
    EXPECT_FALSE(os::FileExists(folders_.InboundDirName() + "/200-config.new"));
}

TEST_F(ConfigPackageInstallTest, ADamagedPackageChangesNothingAndIsSetAside)
{
    const std::string good = JuicePackage();
    os::testing::WriteFileBytes(folders_.InboundDirName() + "/config.new", good.substr(0, good.size() - 9));
    const TConfigPackageOutcome outcome = Look();
    EXPECT_EQ(outcome.kind, TConfigPackageOutcome::Kind::Failed);
    EXPECT_EQ(Wares(), 0);
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].rfind("Ошибка установки конфигурации: ", 0), 0u) << logged_[0];
    EXPECT_TRUE(os::FileExists(folders_.InboundDirName() + "/config.new.failed"));
    EXPECT_EQ(Look().kind, TConfigPackageOutcome::Kind::None);
    EXPECT_EQ(logged_.size(), 1u);
}

}  // namespace
}  // namespace warehouse

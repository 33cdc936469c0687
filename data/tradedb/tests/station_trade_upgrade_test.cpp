// The installation's trade upgrade as forecourt and config register it:
// off without Firebird settings, a network path refused with the staff's
// text, and a database it cannot reach reported with the reason.
#include "data/tradedb/station_trade_upgrade.h"

#include <gtest/gtest.h>

#include "data/db/station_upgrade.h"
#include "data/tradedb/tests/trade_db_fixture.h"

namespace data::tradedb {
namespace {

namespace sdb = data::stationdb;

struct TRegistered {
    explicit TRegistered(sdb::ITradeDbUpgrade* u) { sdb::SetTradeDbUpgrade(u); }
    ~TRegistered() { sdb::SetTradeDbUpgrade(nullptr); }
};

TInstallationTradeDbUpgrade::TSource Source(bool configured, std::string file)
{
    return {[configured] { return configured; }, [file] { return file; },
            [] { return FirebirdLogin{"SYSDBA", "x"}; }};
}

TEST(InstallationTradeUpgrade, OffWithoutFirebirdSettings)
{
    TInstallationTradeDbUpgrade upgrade(Source(false, "/nowhere/shop.fdb"));
    TRegistered registered(&upgrade);
    EXPECT_FALSE(upgrade.ShopStorageEnabled());
    EXPECT_FALSE(sdb::RunTradeDbUpgrade());
}

TEST(InstallationTradeUpgrade, FailuresReachTheStartWithTheirReason)
{
    const struct {
        const char* name;
        const char* file;
        const char* reason;
    } rows[] = {
        {"a network path", "\\\\server\\share\\shop.fdb", "Сетевые пути к БД не поддерживаются"},
        {"a database that is not there", "/nonexistent-folder/shop.fdb", "shop.fdb"},
    };
    data::testing::EnsureFirebirdRoot();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TInstallationTradeDbUpgrade upgrade(Source(true, row.file));
        TRegistered registered(&upgrade);
        try {
            sdb::RunTradeDbUpgrade();
            ADD_FAILURE() << "the upgrade went through";
        } catch (const sdb::EUpgradeFailed& e) {
            EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
        }
    }
}

TEST(InstallationTradeUpgrade, RegistersOnlyWhenNoneIsThere)
{
    TInstallationTradeDbUpgrade mine(Source(false, ""));
    {
        TRegistered registered(&mine);
        RegisterInstallationTradeDbUpgrade();
        EXPECT_EQ(sdb::TradeDbUpgrade(), &mine);
    }
    RegisterInstallationTradeDbUpgrade();
    EXPECT_NE(sdb::TradeDbUpgrade(), nullptr);
    EXPECT_NE(sdb::TradeDbUpgrade(), &mine);
    sdb::SetTradeDbUpgrade(nullptr);
}

}  // namespace
}  // namespace data::tradedb

// The seam where the warehouse's trade database upgrade follows the
// station database's: a recording stand-in here.
#include <gtest/gtest.h>

#include "data/db/station_upgrade.h"
#include "station_upgrade_fixture.h"

namespace {

using namespace upgrade_fixture;
namespace sdb = data::stationdb;

// Logs the station version on each Upgrade call, which lets a test prove the order of the two
// upgrades. It only borrows the connection, so the connection must outlive it.
class TRecordingTradeUpgrade final : public sdb::ITradeDbUpgrade {
public:
    explicit TRecordingTradeUpgrade(db::IDeskConnection& station) : station_(station) {}
    bool ShopStorageEnabled() override { return enabled; }
    void Upgrade() override
    {
        // What the station database was at when the trade upgrade ran.
        versionsSeen.push_back(sdb::GetPxDbVer(station_));
        // The version is recorded before the throw, so the failing row still expects {260} in
        // versionsSeen.
        if (!failure.empty()) throw rtl::Exception(failure);
    }
    bool enabled = true;
    std::string failure;
    std::vector<int> versionsSeen;

private:
    db::IDeskConnection& station_;
};

// Registration is global and holds a bare pointer. Clearing it on scope exit keeps a later test,
// such as one expecting no upgrade, from reaching a dead stack object.
struct TRegistered {
    explicit TRegistered(sdb::ITradeDbUpgrade* u) { sdb::SetTradeDbUpgrade(u); }
    ~TRegistered() { sdb::SetTradeDbUpgrade(nullptr); }
};

TEST(TradeDbUpgrade, AbsentByDefault)
{
    ASSERT_EQ(sdb::TradeDbUpgrade(), nullptr);
    EXPECT_FALSE(sdb::RunTradeDbUpgrade());
}

TEST(TradeDbUpgrade, RunsRightAfterTheStationUpgradeWhenTheShopStorageIsEnabled)
{
    const struct {
        const char* name;
        bool enabled;
        const char* failure;
        std::vector<int> seen;
        bool runs;
    } rows[] = {
        {"enabled: after the station database reached 260", true, "", {260}, true},
        {"disabled shop storage: not run", false, "", {}, false},
        {"a failure stops with its message", true, "Нет связи с сервером БД магазина", {260}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TStation s = StationAt(259, "trade_upgrade");
        TRecordingTradeUpgrade trade(*s.c);
        trade.enabled = row.enabled;
        trade.failure = row.failure;
        // Declared after trade, so it is destroyed first and the pointer is withdrawn while trade
        // still exists.
        TRegistered registered(&trade);
        // Moves the station from 259 to 260 and has to come before RunTradeDbUpgrade, since the
        // recorder reads the version at that moment.
        ASSERT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
        if (*row.failure) {
            try {
                // The recorder throws rtl::Exception, yet the caller must receive EUpgradeFailed
                // with the text unchanged.
                sdb::RunTradeDbUpgrade();
                ADD_FAILURE() << "the failure was not raised";
            } catch (const sdb::EUpgradeFailed& e) {
                EXPECT_EQ(std::string(e.what()), row.failure);
            }
        } else {
            EXPECT_EQ(sdb::RunTradeDbUpgrade(), row.runs);
        }
        EXPECT_EQ(trade.versionsSeen, row.seen);
        EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260) << "the station database upgrade is kept";
    }
}

}  // namespace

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

// Registers an upgrade for one scope. The destructor leaves none registered instead of restoring
// an earlier one. Declare it after the upgrade it points to, so that the pointer is cleared before
// the upgrade is destroyed.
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
    // The folder in this path is not expected to exist, so an attempt to connect would raise; a
    // plain false shows that the run stopped at the configured check.
    TInstallationTradeDbUpgrade upgrade(Source(false, "/nowhere/shop.fdb"));
    TRegistered registered(&upgrade);
    EXPECT_FALSE(upgrade.ShopStorageEnabled());
    EXPECT_FALSE(sdb::RunTradeDbUpgrade());
}

TEST(InstallationTradeUpgrade, FailuresReachTheStartWithTheirReason)
{
    // The second row looks only for the file name, so the rest of the error's wording is free to
    // differ.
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
            // Upgrade raises rtl::Exception for the network path, while only EUpgradeFailed is
            // caught below. The row therefore also checks that RunTradeDbUpgrade passes the reason
            // on in its own exception type.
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
        // While mine is registered the call must leave it in place. The end of this block clears
        // the registration, so the second call finds none and installs the process-wide upgrade.
        TRegistered registered(&mine);
        RegisterInstallationTradeDbUpgrade();
        EXPECT_EQ(sdb::TradeDbUpgrade(), &mine);
    }
    RegisterInstallationTradeDbUpgrade();
    EXPECT_NE(sdb::TradeDbUpgrade(), nullptr);
    EXPECT_NE(sdb::TradeDbUpgrade(), &mine);
    // The upgrade registered above is static and would stay registered for later tests in this
    // process.
    sdb::SetTradeDbUpgrade(nullptr);
}

using testing::TradeDbTest;

// The transactions another connection to the fixture's database holds
// while it runs no statement (the newest attachment that is no server's).
std::int64_t HeldByNewest(ITradeStatements& db)
{
    // The greatest attachment number is taken as the newest connection, so the connection under
    // test must be the last one opened and still be open. The fixture's own connection is left out
    // by CURRENT_CONNECTION.
    const rtl::Variant attachment =
        db.SelectValue("SELECT MAX(MON$ATTACHMENT_ID) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                       "MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    EXPECT_FALSE(attachment.IsNull());
    return rtl::VarToInt64(
        db.SelectValue("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?", {attachment}));
}

TEST_F(TradeDbTest, TheUpgradeConnectionHoldsNoTransactionOfItsOwn)
{
    const struct {
        const char* name;
        void (*connect)(TibcDatabase&, const std::string&, const FirebirdLogin&);
        std::int64_t held;
    } rows[] = {
        // The attachment's db-key scope: a transaction from connect to close.
        {"a program's connection", ConnectTradeDatabase, 1},
        {"the upgrade's connection", ConnectTradeUpgradeDatabase, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TibcDatabase other;
        row.connect(other, File(), data::testing::StationServer::Get().login);
        EXPECT_EQ(HeldByNewest(*statements), row.held);
        // Closed before the next row connects, so that each count concerns one connection only.
        other.Close();
    }
}

TEST_F(TradeDbTest, TheInstallationUpgradeBringsTheDatabaseToTheCurrentVersion)
{
    // The ware is written under the base schema, before any upgrade step, and its Cyrillic name is
    // read back at the end to show that rows and their text survive the steps.
    Exec("INSERT INTO Wares (Code, Name, Units, Amount, MainQty) VALUES (1, 'товар', 1, 3, 0)");
    TInstallationTradeDbUpgrade upgrade({[] { return true; }, [this] { return File(); },
                                         [] { return data::testing::StationServer::Get().login; }});
    TRegistered registered(&upgrade);
    EXPECT_TRUE(sdb::RunTradeDbUpgrade());
    // The structure was changed through the upgrade's own connection, so the fixture connects
    // afresh before it reads the version.
    Reopen();
    EXPECT_EQ(Version(), kTradeDbVersion);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 1")), "товар");
}

}  // namespace
}  // namespace data::tradedb

#include "data/db/station_upgrade.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/base/runtime/log.h"
#include "data/db/station_schema.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "data/db/station_db.h"
#include "station_upgrade_fixture.h"

namespace {

using namespace upgrade_fixture;
namespace sdb = data::stationdb;
using rtl::Variant;

TEST(StationUpgrade, TheStepsRunInAscendingOrderWithTheKnownGaps)
{
    const std::vector<int>& steps = sdb::UpgradeStepNumbers();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), 28);
    EXPECT_EQ(steps.back(), sdb::kStationDbVersion);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_LT(steps[i - 1], steps[i]);
    std::set<int> have(steps.begin(), steps.end());
    std::set<int> missing;
    for (int n = 28; n <= 260; ++n)
        if (!have.count(n))
            missing.insert(n);
    EXPECT_EQ(missing, (std::set<int>{36, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99}));
}

TEST(StationUpgrade, StartVersionFromTheSwitches)
{
    const struct {
        const char* name;
        const char* setup;
        const char* udbv;
        bool dbgupg;
        int start;
    } rows[] = {
        {"stored version", "INSERT INTO afscfg VALUES (260)", "", false, 260},
        {"dbgupg runs the stored step again", "INSERT INTO afscfg VALUES (260)", "", true, 259},
        {"udbv wins over the stored version", "INSERT INTO afscfg VALUES (260)", "100", false, 100},
        {"dbgupg has no effect beside udbv", "INSERT INTO afscfg VALUES (150)", "100", true, 100},
        {"a non-numeric udbv counts as none", "INSERT INTO afscfg VALUES (150)", "abc", false, 150},
        {"a null version is 0 and dbgupg keeps it", "INSERT INTO afscfg VALUES (NULL)", "", true, 0},
        {"no row", "", "", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = os::testing::FreshTestFolder("upgrade_start");
        db::TSqliteDeskConnection c(dir + "/station.db3");
        c.Exec("CREATE TABLE afscfg (DBVersionID INTEGER)");
        if (*row.setup)
            c.Exec(row.setup);
        EXPECT_EQ(sdb::UpgradeStartVersion(c, row.udbv, row.dbgupg), row.start);
    }
    const std::string dir = os::testing::FreshTestFolder("upgrade_start_none");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE afscfg (Name CHAR(10))");
    EXPECT_EQ(sdb::UpgradeStartVersion(c, "", true), 0) << "no version column";
}

struct TSwitchCase {
    const char* name;
    int version;
    const char* udbv;
    bool dbgupg;
    bool runs;
    const char* startLine;  // part of the "DbUpg" start line, "" when none
};

const TSwitchCase kSwitchCases[] = {
    {"260 without switches: silent", 260, "", false, false, ""},
    {"260 with dbgupg: step 260 again", 260, "", true, true, "с 259 на 260"},
    {"udbv 100 over 260", 260, "100", false, true, "с 100 на 260"},
    {"95 starts at step 100", 95, "", false, true, "с 95 на 260"},
    {"155", 155, "", false, true, "с 155 на 260"},
    {"156", 156, "", false, true, "с 156 на 260"},
};

class StationUpgradeSwitches : public ::testing::TestWithParam<size_t> {};

TEST_P(StationUpgradeSwitches, DecideWhatRuns)
{
    const TSwitchCase& row = kSwitchCases[GetParam()];
    SCOPED_TRACE(row.name);
    TStation s = StationAt(row.version);
    if (row.version == 260)
        ASSERT_EQ(sdb::GetPxDbVer(*s.c), 260);
    // Marks that tell which steps ran: the old trade tables' version
    // (only below 156), the ware name's size (step 100).
    s.c->Exec("UPDATE TradeConfig SET DBVer = 7");
    if (row.version >= 100)
        sdb::RollbackToVersion86(*s.c, s.settings);
    s.c->Exec("UPDATE afscfg SET DBVersionID = ?", {Variant(row.version)});
    int shows = 0, hides = 0;
    s.settings.WaitMessage = [&](bool shown) { ++(shown ? shows : hides); };
    TUpgradeLog log;
    EXPECT_EQ(sdb::CheckUpgradePxDB(*s.c, s.settings, row.udbv, row.dbgupg), row.runs);
    EXPECT_EQ(shows, row.runs ? 1 : 0) << "the wait message shows while a run goes on";
    EXPECT_EQ(hides, shows) << "and is hidden again";
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    if (!row.runs) {
        EXPECT_TRUE(log.lines.empty());
        return;
    }
    EXPECT_EQ(log.Count(std::string("Обновление структуры базы данных Paradox ") + row.startLine), 1);
    const bool trade = row.version < 156 || std::string(row.udbv) == "100";
    EXPECT_EQ(Text(*s.c, "SELECT DBVer FROM TradeConfig"), trade ? "30" : "7");
    const bool step100 = row.version < 100;
    EXPECT_EQ(Text(*s.c, "SELECT type FROM pragma_table_info('Wares') WHERE name = 'Name'"),
              step100 ? "CHAR(128)" : "CHAR(32)");
}

INSTANTIATE_TEST_SUITE_P(Cases, StationUpgradeSwitches, ::testing::Range<size_t>(0, std::size(kSwitchCases)));

// The structure of a database upgraded from version 0 in one run.
const std::map<std::string, std::string>& WholeRunStructure()
{
    static const std::map<std::string, std::string> structure = [] {
        TStation whole = StationAt(0, "upgrade_whole");
        EXPECT_EQ(sdb::RunStationUpgrade(*whole.c, 0, whole.settings), 260);
        return Normalised(*whole.c);
    }();
    return structure;
}

// A database at each listed version, made by the upgrader, ends at 260 with
// the structure of a database upgraded from 0 in one run.
class OldDatabase : public ::testing::TestWithParam<int> {};

TEST_P(OldDatabase, ReachesTheStructureOfAWholeRun)
{
    const int version = GetParam();
    const auto& expected = WholeRunStructure();
    TStation s = StationAt(version == 27 ? 28 : version, "upgrade_old");
    if (version == 27) {
        // The last legacy sub-step not yet made.
        db::DeskSql::Execute(*s.c, "ALTER TABLE Coupons DROP InputByMask");
        s.c->Exec("UPDATE afscfg SET DBVersionID = 27");
    }
    if (version > 0)
        EXPECT_EQ(sdb::GetPxDbVer(*s.c), version);
    EXPECT_TRUE(sdb::CheckUpgradePxDB(*s.c, s.settings, "", false));
    EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
    const auto got = Normalised(*s.c);
    for (const auto& [table, text] : expected) {
        auto found = got.find(table);
        if (found == got.end())
            ADD_FAILURE() << "missing table " << table;
        else
            EXPECT_EQ(found->second, text) << table;
    }
    for (const auto& [table, text] : got)
        EXPECT_TRUE(expected.count(table)) << "extra table " << table;
}

INSTANTIATE_TEST_SUITE_P(Versions, OldDatabase,
                         ::testing::Values(0, 27, 28, 35, 89, 95, 104, 105, 155, 156, 199, 259));

}  // namespace

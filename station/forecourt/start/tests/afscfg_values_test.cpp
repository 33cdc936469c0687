// The configuration values the start reads before the data module holds
// them: what a missing table, column, row or value reads as.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/start/afscfg_values.h"

namespace {

// Table-driven check: a case's SQL builds a small database, then both readers run on that same
// connection and their results are compared with the case's two numbers.
struct ConfigCase {
    const char* name;
    // Run in order, so the table comes before its row; an empty list leaves the database without
    // afscfg.
    std::vector<std::string> statements;
    std::int32_t backupMinutes;
    std::uint16_t station;
};

TEST(AfscfgValues, MissingPiecesReadAsZero)
{
    // The last case shows the two values are read independently: with BackupIntervalMinutes absent
    // the minutes are 0, yet RudID still gives 4.
    const ConfigCase cases[] = {
        {"no table", {}, 0, 0},
        {"no columns", {"CREATE TABLE afscfg (Other INTEGER)", "INSERT INTO afscfg VALUES (5)"}, 0, 0},
        {"no row", {"CREATE TABLE afscfg (BackupIntervalMinutes INTEGER, RudID INTEGER)"}, 0, 0},
        {"values",
         {"CREATE TABLE afscfg (BackupIntervalMinutes INTEGER, RudID INTEGER)", "INSERT INTO afscfg VALUES (30, 17)"},
         30,
         17},
        {"one column only",
         {"CREATE TABLE afscfg (RudID INTEGER)", "INSERT INTO afscfg VALUES (4)"},
         0,
         4},
    };
    const std::string dir = os::testing::FreshTestFolder("forecourt_start_afscfg");
    int n = 0;
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file per case, station0.db3 to station4.db3; in a shared one the second CREATE
        // TABLE afscfg would fail.
        db::TSqliteDeskConnection connection(dir + "/station" + std::to_string(n++) + ".db3");
        for (const std::string& sql : c.statements)
            connection.Exec(sql);
        EXPECT_EQ(forecourt::BackupIntervalMinutes(connection), c.backupMinutes);
        EXPECT_EQ(forecourt::StationNumber(connection), c.station);
    }
}

}  // namespace

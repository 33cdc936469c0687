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
#include "station_upgrade_seed.h"

namespace {

namespace sdb = data::stationdb;
using rtl::Variant;

struct TStation {
    std::string dir;
    std::unique_ptr<db::TSqliteDeskConnection> c;
    sdb::TUpgradeSettings settings;
};

sdb::TUpgradeSettings SettingsFor(const std::string& dir)
{
    sdb::TUpgradeSettings settings;
    settings.DbFolder = dir;
    settings.DataDir = dir;
    settings.LockFolder = dir + "/locks";
    os::ForceFolders(settings.LockFolder);
    ::chmod(settings.LockFolder.c_str(), 0700);
    return settings;
}

// Closed database files of the versions made so far in this process; a
// later version continues from the highest one below it.
std::map<int, std::string>& Made()
{
    static std::map<int, std::string> made;
    return made;
}

std::string MadeAt(int version)
{
    auto& made = Made();
    if (auto found = made.find(version); found != made.end())
        return found->second;
    const std::string dir = os::testing::FreshTestFolder("upgrade_made_" + std::to_string(version));
    const std::string path = dir + "/station.db3";
    if (version == 0) {
        db::TSqliteDeskConnection c(path);
        sdb::testing::SeedVersionZero(c);
    } else {
        auto below = made.lower_bound(version);
        const int from = below == made.begin() ? 0 : std::prev(below)->first;
        const std::string source = MadeAt(from);
        std::filesystem::copy_file(source, path);
        int stop = 0;
        for (int n : sdb::UpgradeStepNumbers())
            if (n <= version)
                stop = n;
        db::TSqliteDeskConnection c(path);
        if (stop > from) {
            sdb::TUpgradeSettings until = SettingsFor(dir);
            until.StopAfterStep = stop;
            EXPECT_EQ(sdb::RunStationUpgrade(c, from, until), stop);
        }
        c.Exec("UPDATE afscfg SET DBVersionID = ?", {Variant(version)});
    }
    made[version] = path;
    return path;
}

// A station at the version: a copy of the version-0 seed brought there by
// the upgrader stopped after the step (a version without a step of its own
// stops at the step before it and stores the version).
TStation StationAt(int version, const std::string& name = "station_upgrade")
{
    const std::string source = MadeAt(version);
    TStation s;
    s.dir = os::testing::FreshTestFolder(name);
    std::filesystem::copy_file(source, s.dir + "/station.db3");
    s.c = std::make_unique<db::TSqliteDeskConnection>(s.dir + "/station.db3");
    s.settings = SettingsFor(s.dir);
    return s;
}

std::string Text(db::IDeskConnection& c, const std::string& sql)
{
    const db::TDeskRows r = c.Query(sql);
    if (r.Rows.empty())
        return "<none>";
    std::string out;
    for (const auto& row : r.Rows) {
        if (!out.empty())
            out += "|";
        for (size_t i = 0; i < row.size(); ++i) {
            std::string v;
            if (row[i].IsNull())
                v = "null";
            else if (rtl::VarIsFloat(row[i]))
                v = std::to_string(rtl::VarToDouble(row[i]));
            else
                v = rtl::VarToStr(row[i]);
            out += (i ? "," : "") + v;
        }
    }
    return out;
}

// Every "DbUpg" line logged while it lives.
class TUpgradeLog {
public:
    TUpgradeLog()
    {
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            if (line.find(sdb::kUpgradeLogTag) != std::string::npos)
                lines.push_back(line);
        });
    }
    ~TUpgradeLog() { core::SetOnLogLine(previous_); }
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;

private:
    core::LogLineHook previous_;
};

// The structure as a comparable text: per table (lower-case) its columns
// with declared types, its key and its desktop index names with fields.
std::map<std::string, std::string> Normalised(db::IDeskConnection& c)
{
    std::map<std::string, std::string> out;
    for (const auto& t : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "AND name <> 'desk_indexes'")
                             .Rows) {
        const std::string table = rtl::VarToStr(t[0]);
        std::set<std::string> columns, key;
        for (const auto& r : c.Query("PRAGMA table_info(" + db::QuoteIdent(table) + ")").Rows) {
            columns.insert(rtl::text::Lower(rtl::VarToStr(r[1])) + " " + rtl::text::Upper(rtl::VarToStr(r[2])));
            if (rtl::VarToInt64(r[5]) > 0)
                key.insert(rtl::text::Lower(rtl::VarToStr(r[1])));
        }
        std::string text;
        for (const auto& col : columns)
            text += col + "; ";
        text += "key:";
        for (const auto& k : key)
            text += " " + k;
        std::set<std::string> indexes;
        for (const auto& r : c.Query("SELECT index_name, fields FROM desk_indexes WHERE table_name = ? COLLATE NOCASE",
                                     {Variant(table)})
                                 .Rows)
            indexes.insert(rtl::text::Lower(rtl::VarToStr(r[0]) + "(" + rtl::VarToStr(r[1]) + ")"));
        text += "; indexes:";
        for (const auto& i : indexes)
            text += " " + i;
        out[rtl::text::Lower(table)] = text;
    }
    return out;
}

// Every table's rows, in key or rowid order, as text.
std::string Contents(db::IDeskConnection& c)
{
    std::string out;
    for (const auto& t : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "ORDER BY name")
                             .Rows) {
        const std::string table = rtl::VarToStr(t[0]);
        out += table + ": " + Text(c, "SELECT * FROM " + db::QuoteIdent(table) + " ORDER BY 1, 2") + "\n";
    }
    return out;
}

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

TEST(StationUpgrade, SwitchesDecideWhatRuns)
{
    const struct {
        const char* name;
        int version;
        const char* udbv;
        bool dbgupg;
        bool runs;
        const char* startLine;  // part of the "DbUpg" start line, "" when none
    } rows[] = {
        {"260 without switches: silent", 260, "", false, false, ""},
        {"260 with dbgupg: step 260 again", 260, "", true, true, "с 259 на 260"},
        {"udbv 100 over 260", 260, "100", false, true, "с 100 на 260"},
        {"95 starts at step 100", 95, "", false, true, "с 95 на 260"},
        {"155", 155, "", false, true, "с 155 на 260"},
        {"156", 156, "", false, true, "с 156 на 260"},
    };
    for (const auto& row : rows) {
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
        int waits = 0;
        s.settings.WaitMessage = [&](bool shown) { waits += shown ? 1 : -1; };
        TUpgradeLog log;
        EXPECT_EQ(sdb::CheckUpgradePxDB(*s.c, s.settings, row.udbv, row.dbgupg), row.runs);
        EXPECT_EQ(waits, 0) << "a shown wait message is hidden again";
        EXPECT_EQ(sdb::GetPxDbVer(*s.c), 260);
        if (!row.runs) {
            EXPECT_TRUE(log.lines.empty());
            continue;
        }
        EXPECT_EQ(log.Count(std::string("Обновление структуры базы данных Paradox ") + row.startLine), 1);
        const bool trade = row.version < 156 || std::string(row.udbv) == "100";
        EXPECT_EQ(Text(*s.c, "SELECT DBVer FROM TradeConfig"), trade ? "30" : "7");
        const bool step100 = row.version < 100;
        EXPECT_EQ(Text(*s.c, "SELECT type FROM pragma_table_info('Wares') WHERE name = 'Name'"),
                  step100 ? "CHAR(128)" : "CHAR(32)");
    }
}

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

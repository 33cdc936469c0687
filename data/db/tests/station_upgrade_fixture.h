// Old station databases for the upgrader's tests, made by the upgrader
// itself from the version-0 seed, and ways to look at them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade.h"
#include "data/db/station_upgrade_seed.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace upgrade_fixture {

namespace sdb = data::stationdb;
using rtl::Variant;

struct TStation {
    std::string dir;
    std::unique_ptr<db::TSqliteDeskConnection> c;
    sdb::TUpgradeSettings settings;
};

inline sdb::TUpgradeSettings SettingsFor(const std::string& dir)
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
inline std::map<int, std::string>& Made()
{
    static std::map<int, std::string> made;
    return made;
}

inline std::string MadeAt(int version)
{
    auto& made = Made();
    if (auto found = made.find(version); found != made.end()) return found->second;
    const std::string dir = os::testing::FreshTestFolder("upgrade_made_" + std::to_string(version));
    const std::string path = dir + "/station.db3";
    if (version == 0) {
        db::TSqliteDeskConnection c(path);
        sdb::SeedVersionZero(c);
    } else {
        auto below = made.lower_bound(version);
        const int from = below == made.begin() ? 0 : std::prev(below)->first;
        const std::string source = MadeAt(from);
        std::filesystem::copy_file(source, path);
        int stop = 0;
        for (int n : sdb::UpgradeStepNumbers())
            if (n <= version) stop = n;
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
inline TStation StationAt(int version, const std::string& name = "station_upgrade")
{
    const std::string source = MadeAt(version);
    TStation s;
    s.dir = os::testing::FreshTestFolder(name);
    std::filesystem::copy_file(source, s.dir + "/station.db3");
    s.c = std::make_unique<db::TSqliteDeskConnection>(s.dir + "/station.db3");
    s.settings = SettingsFor(s.dir);
    return s;
}

inline std::string Text(db::IDeskConnection& c, const std::string& sql)
{
    const db::TDeskRows r = c.Query(sql);
    if (r.Rows.empty()) return "<none>";
    std::string out;
    for (const auto& row : r.Rows) {
        if (!out.empty()) out += "|";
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
            if (line.find(sdb::kUpgradeLogTag) != std::string::npos) lines.push_back(line);
        });
    }
    ~TUpgradeLog() { core::SetOnLogLine(previous_); }
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;

private:
    core::LogLineHook previous_;
};

// The structure as a comparable text: per table (lower-case) its columns
// with declared types, its key and its desktop index names with fields.
inline std::map<std::string, std::string> Normalised(db::IDeskConnection& c)
{
    std::map<std::string, std::string> out;
    for (const auto& t : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "AND name <> 'desk_indexes'")
                             .Rows) {
        const std::string table = rtl::VarToStr(t[0]);
        std::set<std::string> columns, key;
        for (const auto& r : c.Query("PRAGMA table_info(" + db::QuoteIdent(table) + ")").Rows) {
            columns.insert(rtl::text::Lower(rtl::VarToStr(r[1])) + " " + rtl::text::Upper(rtl::VarToStr(r[2])));
            if (rtl::VarToInt64(r[5]) > 0) key.insert(rtl::text::Lower(rtl::VarToStr(r[1])));
        }
        std::string text;
        for (const auto& col : columns) text += col + "; ";
        text += "key:";
        for (const auto& k : key) text += " " + k;
        std::set<std::string> indexes;
        for (const auto& r : c.Query("SELECT index_name, fields FROM desk_indexes WHERE table_name = ? COLLATE NOCASE",
                                     {Variant(table)})
                                 .Rows)
            indexes.insert(rtl::text::Lower(rtl::VarToStr(r[0]) + "(" + rtl::VarToStr(r[1]) + ")"));
        text += "; indexes:";
        for (const auto& i : indexes) text += " " + i;
        out[rtl::text::Lower(table)] = text;
    }
    return out;
}

// Every table's rows, in key or rowid order, as text.
inline std::string Contents(db::IDeskConnection& c)
{
    std::string out;
    for (const auto& t : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "ORDER BY name")
                             .Rows) {
        const std::string table = rtl::VarToStr(t[0]);
        const size_t columns = c.Query("PRAGMA table_info(" + db::QuoteIdent(table) + ")").Rows.size();
        std::string order;
        for (size_t i = 1; i <= columns; ++i) order += (i > 1 ? ", " : "") + std::to_string(i);
        out += table + ": " + Text(c, "SELECT * FROM " + db::QuoteIdent(table) + " ORDER BY " + order) + "\n";
    }
    return out;
}

}  // namespace upgrade_fixture

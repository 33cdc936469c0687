#include "tools/tablemender/table_mender.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace tools::tablemender {
namespace {

namespace sdb = data::stationdb;
using rtl::Variant;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

struct TColumn {
    std::string Name;
    std::string Type;
    int Key = 0;
};

std::vector<TColumn> Columns(db::IDeskConnection& connection, const std::string& table)
{
    std::vector<TColumn> out;
    for (const auto& r : connection.Query("PRAGMA table_info(" + Quoted(table) + ")").Rows)
        out.push_back({rtl::VarToStr(r[1]), rtl::text::Upper(rtl::VarToStr(r[2])), rtl::VarToInt(r[5])});
    return out;
}

std::string TableSql(db::IDeskConnection& connection, const std::string& table)
{
    const auto r = connection.Query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                                    {Variant(table)});
    return r.Rows.empty() ? std::string() : rtl::VarToStr(r.Rows[0][0]);
}

// A database made from the schema alone, the measure of every table.
db::IDeskConnection& Reference()
{
    static std::unique_ptr<db::TSqliteDeskConnection> reference = [] {
        auto c = std::make_unique<db::TSqliteDeskConnection>(":memory:");
        sdb::CreateStationSchema(*c);
        return c;
    }();
    return *reference;
}

// Column name (lower case) -> the collation its definition names ("" none).
std::map<std::string, std::string> CollationsOf(const std::string& sql, const std::vector<TColumn>& columns)
{
    std::map<std::string, std::string> out;
    const std::string upper = rtl::text::Upper(sql);
    for (const TColumn& c : columns) {
        // The definition of this column only: from its quoted name up to the
        // next comma (no declared type of ours holds one).
        const std::size_t at = upper.find("\"" + rtl::text::Upper(c.Name) + "\"");
        std::string collation;
        if (at != std::string::npos) {
            const std::size_t end = std::min(upper.find(',', at), upper.size());
            const std::size_t word = upper.find("COLLATE ", at);
            if (word != std::string::npos && word < end) {
                std::size_t from = word + 8, to = from;
                while (to < end && (std::isalnum(static_cast<unsigned char>(upper[to])) || upper[to] == '_'))
                    ++to;
                collation = upper.substr(from, to - from);
            }
        }
        out[rtl::text::Lower(c.Name)] = collation;
    }
    return out;
}

std::vector<std::string> DeskIndexNames(db::IDeskConnection& connection, const std::string& table)
{
    std::vector<std::string> out;
    db::DeskSql::EnsureMetadata(connection);
    for (const auto& r : connection
                             .Query(std::string("SELECT index_name FROM ") + Quoted(db::kDeskIndexTable) +
                                        " WHERE table_name = ? COLLATE NOCASE",
                                    {Variant(table)})
                             .Rows)
        out.push_back(rtl::text::Lower(rtl::VarToStr(r[0])));
    return out;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (rtl::text::SameText(n, name))
            return true;
    return false;
}

std::vector<std::string> StationTables(db::IDeskConnection& connection)
{
    std::vector<std::string> out;
    for (const auto& r : connection
                             .Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                    "ESCAPE '\\' AND name <> ? ORDER BY name COLLATE NOCASE",
                                    {Variant(db::kDeskIndexTable)})
                             .Rows)
        out.push_back(rtl::VarToStr(r[0]));
    return out;
}

std::string Now()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &tm);
    return text;
}

const char* StateSuffix(TTableState state)
{
    switch (state) {
    case TTableState::Sound: return " -- нет ошибок";
    case TTableState::Repairable: return " -- ПОДЛЕЖИТ ВОССТАНОВЛЕНИЮ";
    case TTableState::NotRepairable: return " -- ВОССТАНОВЛЕНИЕ НЕВОЗМОЖНО";
    }
    return "";
}

}  // namespace

TMenderArgs ParseCommandLine(const std::vector<std::string>& args)
{
    TMenderArgs out;
    // "/" also starts an absolute folder here: only the two switch names
    // are switches in that form.
    auto isSwitch = [](const std::string& a, const char* name) {
        return !a.empty() && (a[0] == '-' || a[0] == '/') && rtl::text::SameText(a.substr(1), name);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isSwitch(a, "copy")) {
            if (i + 1 >= args.size() || rtl::text::Trim(args[i + 1]).empty()) {
                out.Error = "Не задана таблица для копирования";
                return out;
            }
            out.CopyTable = args[++i];
        } else if (isSwitch(a, "fixlang")) {
            out.FixLang = true;
        } else if (isSwitch(a, "AppDir")) {
            if (i + 1 >= args.size() || rtl::text::Trim(args[i + 1]).empty()) {
                out.Error = "Не задан каталог для параметра " + a;
                return out;
            }
            out.AppDir = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            out.Error = "Неправильный параметр командной строки: " + a;
            return out;
        } else if (!out.Folder.empty()) {
            out.Error = "Неправильный параметр командной строки: " + a;
            return out;
        } else {
            out.Folder = a.size() > 1 ? os::ExcludeTrailingSlash(a) : a;
        }
    }
    return out;
}

std::string FindDbFolder(const std::string& envDbDir, const std::string& currentFolder,
                         const std::string& programFolder)
{
    std::vector<std::string> candidates;
    if (!envDbDir.empty())
        candidates.push_back(envDbDir);
    candidates.push_back(os::JoinPath(currentFolder, "db"));
    candidates.push_back(os::JoinPath(currentFolder, "../db"));
    candidates.push_back(os::JoinPath(programFolder, "db"));
    for (const std::string& c : candidates)
        if (sdb::IsStationFolder(c))
            return os::ExcludeTrailingSlash(c);
    return os::ExcludeTrailingSlash(currentFolder);
}

std::string StationFolderOfDbFolder(const std::string& dbFolder)
{
    if (dbFolder.empty())
        return {};
    const std::string own = os::IncludeTrailingSlash(os::ExpandPath(dbFolder));
    // <station>/data/db is also <station>/data's db: the outer folder is
    // the station, as the programs' start-up takes it.
    std::string candidate = own, found;
    for (int up = 0; up < 2; ++up) {
        candidate = os::ExtractFilePath(os::ExcludeTrailingSlash(candidate));
        if (candidate.empty())
            break;
        if (core::IsValidRudPath(candidate) && core::RudPathDbDir(candidate) == own)
            found = candidate;
    }
    return found;
}

std::string FindLogFolder(const std::string& envLogs, const std::string& dbFolder, const std::string& currentFolder)
{
    if (!envLogs.empty())
        return envLogs;
    const std::string beside = os::JoinPath(os::ExtractFileDir(os::ExcludeTrailingSlash(dbFolder)), "logs");
    return os::DirExists(beside) ? beside : currentFolder;
}

TTableCheck VerifyTable(db::IDeskConnection& connection, const std::string& table)
{
    TTableCheck out;
    auto worsen = [&](TTableState s, std::string problem) {
        if (static_cast<int>(s) > static_cast<int>(out.State))
            out.State = s;
        out.Problems.push_back(std::move(problem));
    };
    try {
        for (const auto& r : connection.Query("PRAGMA integrity_check(" + Quoted(table) + ")").Rows) {
            const std::string line = rtl::VarToStr(r[0]);
            if (line == "ok")
                continue;
            // An index is made again from its table; anything else is the
            // table's own pages.
            const bool index = line.find(" index ") != std::string::npos;
            worsen(index ? TTableState::Repairable : TTableState::NotRepairable, line);
        }
    } catch (const std::exception& e) {
        worsen(TTableState::NotRepairable, e.what());
        return out;
    }
    const data::stationdb::TSchemaTable* schema = sdb::FindSchemaTable(table);
    if (!schema)
        return out;
    const std::vector<TColumn> have = Columns(connection, table);
    const std::vector<TColumn> want = Columns(Reference(), schema->Name);
    bool same = have.size() == want.size();
    for (std::size_t i = 0; same && i < have.size(); ++i)
        same = rtl::text::SameText(have[i].Name, want[i].Name) && have[i].Type == want[i].Type &&
               have[i].Key == want[i].Key;
    if (!same)
        worsen(TTableState::Repairable, "определение таблицы расходится со схемой");
    const std::vector<std::string> indexes = DeskIndexNames(connection, table);
    for (const auto& ix : schema->Indexes)
        if (!Has(indexes, ix.Name))
            worsen(TTableState::Repairable, std::string("нет индекса ") + ix.Name);
    return out;
}

std::vector<std::string> WrongCollations(db::IDeskConnection& connection, const std::string& table)
{
    std::vector<std::string> out;
    const data::stationdb::TSchemaTable* schema = sdb::FindSchemaTable(table);
    if (!schema)
        return out;
    const auto want = CollationsOf(TableSql(Reference(), schema->Name), Columns(Reference(), schema->Name));
    const auto have = CollationsOf(TableSql(connection, table), Columns(connection, table));
    for (const auto& [column, collation] : want) {
        const auto it = have.find(column);
        if (it != have.end() && it->second != collation)
            out.push_back(column);
    }
    return out;
}

int RebuildTable(db::IDeskConnection& connection, const std::string& table)
{
    const data::stationdb::TSchemaTable* schema = sdb::FindSchemaTable(table);
    if (!schema) {
        connection.Exec("REINDEX " + Quoted(table));
        return static_cast<int>(
            rtl::VarToInt(connection.Query("SELECT count(*) FROM " + Quoted(table)).Rows[0][0]));
    }
    const std::string name = TableSql(connection, table).empty() ? schema->Name : table;
    const std::string scratch = std::string(schema->Name) + "$rebuild";
    db::TDeskTransaction transaction(connection);
    db::DeskSql::EnsureMetadata(connection);
    connection.Exec("DROP TABLE IF EXISTS " + Quoted(scratch));
    data::stationdb::TSchemaTable fresh = *schema;
    fresh.Name = scratch.c_str();
    db::DeskSql::Execute(connection, sdb::SchemaCreateText(fresh));
    std::string common;
    for (const TColumn& have : Columns(connection, name))
        for (const auto& f : schema->Fields)
            if (rtl::text::SameText(have.Name, f.Name))
                common += (common.empty() ? "" : ", ") + Quoted(f.Name);
    std::optional<std::int64_t> counter;
    const auto seq = connection.Query(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
    if (!seq.Rows.empty()) {
        const auto r = connection.Query("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE", {Variant(name)});
        if (!r.Rows.empty())
            counter = rtl::VarToInt64(r.Rows[0][0]);
    }
    int rows = 0;
    if (!common.empty())
        rows = static_cast<int>(connection
                                    .Exec("INSERT INTO " + Quoted(scratch) + " (" + common + ") SELECT " + common +
                                          " FROM " + Quoted(name) + " NOT INDEXED")
                                    .RowsAffected);
    db::DeskSql::Execute(connection, "DROP TABLE " + Quoted(name));
    connection.Exec("ALTER TABLE " + Quoted(scratch) + " RENAME TO " + Quoted(schema->Name));
    if (counter)
        connection.Exec("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?",
                        {Variant(*counter), Variant(std::string(schema->Name))});
    for (const auto& ix : schema->Indexes)
        sdb::CreateSchemaIndex(connection, *schema, ix);
    transaction.Commit();
    return rows;
}

namespace {

std::string CommaQuoted(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + Quoted(n);
    return out;
}

struct TUnreadable {
    std::string Table;
    std::optional<std::int64_t> From;  // none: the table's rows could not be walked at all
    std::optional<std::int64_t> To;
    std::string Error;
};

// Copies a table row by row in the order of its integer key (the row
// number, or the one integer primary key of a table without row numbers),
// stepping over the damaged pages; adds each stretch of keys that cannot
// be read.
// The damaged file is read through a connection of its own: a read that
// meets a damaged page there leaves the writing transaction untouched.
void CopyReadableRows(db::IDeskConnection& reader, const std::string& table, db::IDeskConnection& c,
                      const std::string& target, const std::vector<std::string>& columns, const std::string& key,
                      std::vector<TUnreadable>& unreadable)
{
    db::IDeskConnection& source = reader;
    const std::string from = Quoted(table);
    const rtl::Variant highest = source.Query("SELECT max(" + key + ") FROM " + from).Rows[0][0];
    if (highest.IsNull() || highest.IsEmpty())
        return;
    const std::int64_t last = rtl::VarToInt64(highest);
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i)
        marks += i ? ", ?" : "?";
    const std::string insert =
        "INSERT INTO main." + Quoted(target) + " (" + CommaQuoted(columns) + ") VALUES (" + marks + ")";
    const std::string select = "SELECT " + key + ", " + CommaQuoted(columns) + " FROM " + from + " WHERE " + key +
                               " >= ? ORDER BY " + key + " LIMIT 1";
    std::int64_t id = rtl::VarToInt64(source.Query("SELECT min(" + key + ") FROM " + from).Rows[0][0]);
    while (id <= last) {
        try {
            const auto r = source.Query(select, {Variant(id)});
            if (r.Rows.empty())
                break;
            c.Exec(insert, std::vector<Variant>(r.Rows[0].begin() + 1, r.Rows[0].end()));
            id = rtl::VarToInt64(r.Rows[0][0]) + 1;
        } catch (const std::exception& e) {
            // The next row number that reads: found by ever longer steps,
            // then narrowed down between the last step that failed and it.
            auto reads = [&](std::int64_t at) {
                try {
                    source.Query(select, {Variant(at)});
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            };
            std::int64_t failed = id, step = 1, next = id + 1;
            while (next <= last && !reads(next)) {
                failed = next;
                next = id + (step *= 2);
            }
            next = std::min(next, last + 1);
            while (next - failed > 1) {
                const std::int64_t mid = failed + (next - failed) / 2;
                (reads(mid) ? next : failed) = mid;
            }
            next = std::min(next, last + 1);
            unreadable.push_back({target, id, next - 1, e.what()});
            id = next;
        }
    }
}

// The key a table's rows can be walked by one at a time: "rowid", or the
// one INTEGER primary key column of a table without row numbers; "" when
// it has neither.
std::string WalkKey(db::IDeskConnection& c, const std::string& table, const std::string& sql)
{
    if (rtl::text::Upper(sql).find("WITHOUT ROWID") == std::string::npos)
        return "rowid";
    std::string key;
    int keys = 0;
    for (const auto& col : c.Query("PRAGMA old.table_info(" + Quoted(table) + ")").Rows) {
        if (rtl::VarToInt(col[5]) == 0)
            continue;
        ++keys;
        if (rtl::text::Upper(rtl::VarToStr(col[2])).find("INT") != std::string::npos)
            key = Quoted(rtl::VarToStr(col[1]));
    }
    return keys == 1 ? key : std::string();
}

// The whole table at once, else its readable rows; what cannot be read is
// noted (a table whose rows cannot be walked at all: one stretch without
// row numbers).
void CopyTable(db::IDeskConnection& reader, db::IDeskConnection& c, const std::string& name,
               const std::string& target, const std::vector<std::string>& columns, bool damaged,
               const std::string& key, std::vector<TUnreadable>& unreadable)
{
    // A failed statement takes back only what it wrote itself.
    c.Exec("SAVEPOINT \"copy_table\"");
    std::string error;
    if (!damaged || key.empty()) {
        try {
            c.Exec("INSERT INTO main." + Quoted(target) + " (" + CommaQuoted(columns) + ") SELECT " +
                   CommaQuoted(columns) + " FROM old." + Quoted(name) + " NOT INDEXED");
            c.Exec("RELEASE \"copy_table\"");
            return;
        } catch (const std::exception& e) {
            error = e.what();
            c.Exec("ROLLBACK TO \"copy_table\"");
        }
    }
    if (!key.empty()) {
        const std::size_t noted = unreadable.size();
        try {
            CopyReadableRows(reader, name, c, target, columns, key, unreadable);
            c.Exec("RELEASE \"copy_table\"");
            return;
        } catch (const std::exception& e) {
            error = e.what();
            unreadable.resize(noted);
            c.Exec("ROLLBACK TO \"copy_table\"");
        }
    }
    c.Exec("RELEASE \"copy_table\"");
    unreadable.push_back({target, std::nullopt, std::nullopt, error.empty() ? "таблица не читается" : error});
}

}  // namespace

int RebuildDatabaseFile(const std::string& folder)
{
    const std::string live = sdb::StationDbPath(folder);
    const std::string fresh = live + ".rebuild";
    auto removeWithSideFiles = [](const std::string& file) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::remove((file + suffix).c_str());
    };
    removeWithSideFiles(fresh);
    std::vector<TUnreadable> unreadable;
    std::unique_ptr<db::TSqliteDeskConnection> reader;
    try {
        reader = std::make_unique<db::TSqliteDeskConnection>(live, false);
        db::TSqliteDeskConnection c(fresh, true);
        db::DeskSql::EnsureMetadata(c);
        c.Exec("ATTACH DATABASE ? AS old", {Variant(live)});
        {
            db::TDeskTransaction transaction(c);
            const auto tables = c.Query(
                "SELECT name, sql FROM old.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                "ESCAPE '\\' AND name <> ? AND name NOT LIKE '%$unreadable' ORDER BY rootpage",
                {Variant(db::kDeskIndexTable)});
            for (const auto& row : tables.Rows) {
                const std::string name = rtl::VarToStr(row[0]);
                const std::string sql = rtl::VarToStr(row[1]);
                const data::stationdb::TSchemaTable* schema = sdb::FindSchemaTable(name);
                if (schema)
                    db::DeskSql::Execute(c, sdb::SchemaCreateText(*schema));
                else
                    c.Exec(sql);
                const std::string target = schema ? schema->Name : name;
                std::vector<std::string> columns;
                for (const auto& col : c.Query("PRAGMA old.table_info(" + Quoted(name) + ")").Rows) {
                    const std::string column = rtl::VarToStr(col[1]);
                    if (!schema)
                        columns.push_back(column);
                    else
                        for (const auto& f : schema->Fields)
                            if (rtl::text::SameText(f.Name, column))
                                columns.push_back(f.Name);
                }
                // Every table on its own: a damaged page costs its own rows,
                // never another table's nor the run. A table the check finds
                // damaged is read row by row (read whole, it fails at the
                // first damaged page); one whose whole read fails anyway (a
                // page the check did not reach) falls back to the same.
                const bool damaged = VerifyTable(*reader, name).State == TTableState::NotRepairable;
                if (!columns.empty())
                    CopyTable(*reader, c, name, target, columns, damaged, WalkKey(c, name, sql), unreadable);
                if (schema) {
                    for (const auto& ix : schema->Indexes)
                        sdb::CreateSchemaIndex(c, *schema, ix);
                } else {
                    for (const auto& ix : c.Query("SELECT sql FROM old.sqlite_master WHERE type = 'index' AND "
                                                  "tbl_name = ? AND sql IS NOT NULL",
                                                  {Variant(name)})
                                          .Rows)
                        c.Exec(rtl::VarToStr(ix[0]));
                    // The desktop index list of a table of our own; a damaged
                    // page of that list costs the entries, which the indexes
                    // themselves (copied above) do not need.
                    try {
                        c.Exec(std::string("INSERT INTO main.") + Quoted(db::kDeskIndexTable) + " SELECT * FROM old." +
                                   Quoted(db::kDeskIndexTable) + " WHERE table_name = ?",
                               {Variant(name)});
                    } catch (const std::exception& e) {
                        unreadable.push_back({db::kDeskIndexTable, std::nullopt, std::nullopt, e.what()});
                    }
                }
                // The counter goes on from where it was, not from the
                // highest row kept (a counter page that cannot be read: from
                // the highest row kept).
                const bool counted =
                    !c.Query("SELECT 1 FROM old.sqlite_master WHERE name = 'sqlite_sequence'").Rows.empty();
                db::TDeskRows seq;
                try {
                    if (counted)
                        seq = c.Query("SELECT seq FROM old.sqlite_sequence WHERE name = ?", {Variant(name)});
                } catch (const std::exception&) {
                    seq = {};
                }
                if (!seq.Rows.empty()) {
                    const Variant value = seq.Rows[0][0];
                    if (c.Exec("UPDATE main.sqlite_sequence SET seq = max(seq, ?) WHERE name = ?",
                               {value, Variant(target)})
                            .RowsAffected == 0)
                        c.Exec("INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)", {Variant(target), value});
                }
            }
            transaction.Commit();
        }
        reader.reset();
        c.Exec("DETACH DATABASE old");
        // Written once the damaged file is detached: a schema change while
        // it is attached reads its damaged pages again.
        if (!unreadable.empty()) {
            db::TDeskTransaction transaction(c);
            for (const TUnreadable& u : unreadable) {
                const std::string side = Quoted(u.Table + "$unreadable");
                c.Exec("CREATE TABLE IF NOT EXISTS " + side +
                       " (\"FromRow\" INTEGER, \"ToRow\" INTEGER, \"Error\" TEXT)");
                c.Exec("INSERT INTO " + side + " VALUES (?, ?, ?)",
                       {u.From ? Variant(*u.From) : Variant::Null(), u.To ? Variant(*u.To) : Variant::Null(),
                        Variant(u.Error)});
            }
            transaction.Commit();
        }
        if (!c.IntegrityOk())
            throw db::EDatabaseError("Новый файл базы данных не прошёл проверку");
    } catch (...) {
        reader.reset();
        removeWithSideFiles(fresh);
        throw;
    }
    // Nobody has the old file open: a WAL left beside it would be replayed
    // onto the new one.
    std::remove((live + "-wal").c_str());
    std::remove((live + "-shm").c_str());
    if (std::rename(fresh.c_str(), live.c_str()) != 0)
        throw db::EDatabaseError("Не удалось переименовать " + fresh + " в " + live + ": " + std::strerror(errno));
    return static_cast<int>(unreadable.size());
}

const std::vector<TKnownIndex>& KnownIndexes()
{
    static const std::vector<TKnownIndex> known = {{"Accounts", "IxByClient", "ClientCode"},
                                                   {"Wares", "ByGroup", "GroupCode"}};
    return known;
}

namespace {

// The station lock and the programs' locks, all or none; the refusal's
// text when one cannot be taken.
std::string TakeLocks(const TMenderSettings& settings, std::vector<std::unique_ptr<os::InstanceLock>>& locks)
{
    std::vector<std::string> names = settings.ProgramLocks;
    names.insert(names.begin(), sdb::StationLockName(settings.Folder));
    for (const std::string& name : names) {
        auto lock = std::make_unique<os::InstanceLock>(name, settings.LockFolder);
        const auto status = lock->TryAcquire();
        if (status == os::InstanceLock::Status::HeldElsewhere) {
            locks.clear();
            return "Не удалось захватить каталог " + settings.Folder +
                   "\nКаталог базы данных занят: работает программа АЗС, конфигуратор или другая служебная "
                   "программа. Закройте их и повторите";
        }
        if (status != os::InstanceLock::Status::Acquired) {
            locks.clear();
            return "Не удалось захватить каталог " + settings.Folder + "\nОшибка при захвате " +
                   std::to_string(lock->ErrorCode()) + " (" + std::strerror(lock->ErrorCode()) + ")";
        }
        locks.push_back(std::move(lock));
    }
    return {};
}

}  // namespace

std::string StationBusyText(const TMenderSettings& settings)
{
    if (!os::DirExists(settings.Folder))
        return "Не найден каталог базы данных " + settings.Folder;
    std::vector<std::unique_ptr<os::InstanceLock>> locks;
    return TakeLocks(settings, locks);
}

TTableMender::TTableMender(TMenderSettings settings, TLogLine log)
    : settings_(std::move(settings)), log_(std::move(log))
{
}

bool TTableMender::ArchiveAside()
{
    const std::string live = sdb::StationDbPath(settings_.Folder);
    std::string target;
    for (int n = 1;; ++n) {
        target = live + ".before-repair-" + std::to_string(n);
        if (!os::FileExists(target))
            break;
    }
    try {
        db::TSqliteDeskConnection source(live, false);
        sdb::Archive(source, target);
    } catch (const std::exception& e) {
        Log("Не удалось сохранить копию базы данных в " + target + ": " + e.what());
        Log("Восстановление не выполнялось");
        return false;
    }
    archive_ = target;
    Log("Копия базы данных сохранена в " + target);
    return true;
}

bool TTableMender::Rebuild(db::IDeskConnection& connection, const std::string& table,
                           const std::string& failureSuffix)
{
    if (archive_.empty() && !ArchiveAside())
        return false;
    try {
        RebuildTable(connection, table);
        return true;
    } catch (const std::exception& e) {
        Log(failureSuffix + table + ": " + e.what());
        return false;
    }
}

bool TTableMender::Work(bool rebuildAll, const std::string& copyTable, bool fixLang)
{
    archive_.clear();
    if (!os::DirExists(settings_.Folder)) {
        Log("Не найден каталог базы данных: " + settings_.Folder);
        return false;
    }
    std::vector<std::unique_ptr<os::InstanceLock>> locks;
    const std::string refusal = TakeLocks(settings_, locks);
    if (!refusal.empty()) {
        Log(refusal);
        return false;
    }
    Log(Now() + (rebuildAll ? ": Перестройка таблиц в каталоге " : ": Проверка таблиц в каталоге ") +
        settings_.Folder);
    if (!sdb::IsStationFolder(settings_.Folder)) {
        Log("Не найдены таблицы базы данных");
        return false;
    }
    try {
        auto connection = std::make_unique<db::TSqliteDeskConnection>(sdb::StationDbPath(settings_.Folder), false);
        return Run(connection, rebuildAll, copyTable, fixLang);
    } catch (const std::exception& e) {
        Log(std::string("Ошибка: ") + e.what());
        return false;
    }
}

bool TTableMender::Run(std::unique_ptr<db::TSqliteDeskConnection>& open, bool rebuildAll,
                       const std::string& copyTable, bool fixLang)
{
    const std::vector<std::string> tables = StationTables(*open);
    if (tables.empty()) {
        Log("Не найдены таблицы базы данных");
        return true;
    }
    std::vector<std::string> marked;
    bool pagesDamaged = false;
    for (const std::string& t : tables) {
        if (rebuildAll) {
            marked.push_back(t);
            continue;
        }
        const TTableCheck check = VerifyTable(*open, t);
        pagesDamaged = pagesDamaged || check.State == TTableState::NotRepairable;
        Log("Проверка таблицы " + t + StateSuffix(check.State));
        for (const std::string& p : check.Problems)
            Log("  " + p);
        if (check.State != TTableState::Sound)
            marked.push_back(t);
    }
    bool ok = true;
    const bool found = !marked.empty();
    if (found && !rebuildAll)
        Log("Найдено " + std::to_string(marked.size()) + " таблиц подлежащих починке");
    std::vector<std::string> rebuilt;
    if (pagesDamaged) {
        // A damaged page cannot be freed in place: every table goes into a
        // new file, which then takes the old one's place.
        if (!ArchiveAside())
            return false;
        const std::string live = sdb::StationDbPath(settings_.Folder);
        Log("Перестройка файла базы данных " + live);
        open.reset();
        try {
            const int unreadable = RebuildDatabaseFile(settings_.Folder);
            Log("Перестройка файла базы данных -- успешно перестроен");
            Log(unreadable ? "Нечитаемых участков таблиц: " + std::to_string(unreadable) +
                                 " (номера записей сохранены в таблицах с окончанием $unreadable)"
                           : "Разрушенных записей не найдено");
            rebuilt = marked;
        } catch (const std::exception& e) {
            Log(std::string("Перестройка файла базы данных -- ОШИБКА! ") + e.what());
            ok = false;
        }
        open = std::make_unique<db::TSqliteDeskConnection>(live, false);
        marked.clear();
    }
    db::IDeskConnection& connection = *open;
    if (found) {
        for (const std::string& t : marked) {
            Log("Перестройка таблицы " + t);
            if (Rebuild(connection, t, "Ошибка перестройки таблицы ")) {
                Log("Перестройка таблицы " + t + " -- успешно перестроена");
                rebuilt.push_back(t);
            } else {
                Log("Перестройка таблицы " + t + " -- ОШИБКА!");
                ok = false;
                if (archive_.empty())
                    return false;
            }
        }
        if (ok)
            Log("База данных перестроена успешно");
        if (!rebuilt.empty()) {
            Log("");
            Log("Перепроверка восстановленных таблиц");
            Log("");
            bool all = true;
            for (const std::string& t : rebuilt) {
                const TTableState s = VerifyTable(connection, t).State;
                Log("Проверка таблицы " + t + StateSuffix(s));
                all = all && s == TTableState::Sound;
            }
            if (all)
                Log("Таблицы восстановлены успешно");
            ok = ok && all;
        }
    } else {
        Log("Ошибок не найдено");
    }
    if (!copyTable.empty()) {
        Log("Воссоздание таблицы " + copyTable);
        if (Rebuild(connection, copyTable, "Ошибка воссоздания таблицы "))
            Log("Воссоздание таблицы " + copyTable + " -- успешно выполнено");
        else {
            Log("Воссоздание таблицы " + copyTable + " -- не удалось");
            ok = false;
        }
    }
    if (fixLang) {
        Log("");
        Log("Проверяем языковые настройки таблиц");
        bool right = true;
        for (const std::string& t : StationTables(connection)) {
            const std::vector<std::string> wrong = WrongCollations(connection, t);
            if (wrong.empty())
                continue;
            right = false;
            Log("Воссоздание таблицы " + t);
            if (Rebuild(connection, t, "Ошибка воссоздания таблицы "))
                Log("Воссоздание таблицы " + t + " -- успешно выполнено");
            else {
                Log("Воссоздание таблицы " + t + " -- не удалось");
                ok = false;
            }
        }
        if (right)
            Log("Языковые настройки таблиц исправны");
    }
    const std::vector<std::string> present = StationTables(connection);
    for (const TKnownIndex& ix : KnownIndexes()) {
        if (!Has(present, ix.Table) || Has(DeskIndexNames(connection, ix.Table), ix.Name))
            continue;
        Log(std::string("Воссоздание индекса ") + ix.Table + "." + ix.Name);
        try {
            if (archive_.empty() && !ArchiveAside())
                return false;
            db::DeskSql::Execute(connection, std::string("CREATE INDEX ") + Quoted(ix.Name) + " ON " +
                                                 Quoted(ix.Table) + " (" + Quoted(ix.Fields) + ")");
        } catch (const std::exception& e) {
            Log(std::string("Ошибка создания индекса ") + ix.Table + "." + ix.Name + ": " + e.what());
            ok = false;
        }
    }
    return ok;
}

bool AppendLog(const std::string& logFolder, const std::vector<std::string>& lines)
{
    std::error_code ec;
    std::filesystem::create_directories(logFolder, ec);
    std::ofstream out(os::JoinPath(logFolder, kMenderLogName), std::ios::binary | std::ios::app);
    for (const std::string& l : lines)
        out << l << "\n";
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace tools::tablemender

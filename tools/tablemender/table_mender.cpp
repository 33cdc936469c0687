#include "tools/tablemender/table_mender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <limits>
#include <optional>
#include <set>

#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "tools/tablemender/btree_dividers.h"

namespace tools::tablemender {
namespace {

namespace sdb = data::stationdb;
using rtl::Variant;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A copy or a replacement of the database takes the file's owner and mode,
// so that it is no more readable than the database was.
void CopyOwnerAndMode(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
        return;
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0)
        return;
    if (::geteuid() == 0 && ::chown(to.c_str(), st.st_uid, st.st_gid) != 0)
        return;
}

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

// The desktop indexes the table has: those of its bookkeeping rows whose
// index the file still holds (an index dropped below the desktop layer
// leaves its row behind).
std::vector<std::string> DeskIndexNames(db::IDeskConnection& connection, const std::string& table)
{
    std::vector<std::string> out;
    db::DeskSql::EnsureMetadata(connection);
    for (const auto& r : connection
                             .Query(std::string("SELECT index_name FROM ") + Quoted(db::kDeskIndexTable) +
                                        " WHERE table_name = ? COLLATE NOCASE",
                                    {Variant(table)})
                             .Rows) {
        const std::string name = rtl::VarToStr(r[0]);
        if (connection
                .Query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE",
                       {Variant(db::DeskSql::IndexSqlName(table, name))})
                .Rows.empty())
            continue;
        out.push_back(rtl::text::Lower(name));
    }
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
    const std::string beside = core::LogsFolderBesideDb(dbFolder);
    return beside.empty() ? currentFolder : beside;
}

namespace {

void Worsen(TTableCheck& check, TTableState s, std::string problem)
{
    if (static_cast<int>(s) > static_cast<int>(check.State))
        check.State = s;
    check.Problems.push_back(std::move(problem));
}

}  // namespace

TTableCheck VerifyPages(db::IDeskConnection& connection, const std::string& table)
{
    TTableCheck out;
    try {
        for (const auto& r : connection.Query("PRAGMA integrity_check(" + Quoted(table) + ")").Rows) {
            const std::string line = rtl::VarToStr(r[0]);
            if (line == "ok")
                continue;
            // An index is made again from its table; anything else is the
            // table's own pages.
            const bool index = line.find(" index ") != std::string::npos;
            Worsen(out, index ? TTableState::Repairable : TTableState::NotRepairable, line);
        }
    } catch (const std::exception& e) {
        Worsen(out, TTableState::NotRepairable, e.what());
    }
    return out;
}

TTableCheck VerifyTable(db::IDeskConnection& connection, const std::string& table)
{
    TTableCheck out = VerifyPages(connection, table);
    auto worsen = [&](TTableState s, std::string problem) { Worsen(out, s, std::move(problem)); };
    if (out.State == TTableState::NotRepairable)
        return out;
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
    // The stretch of row numbers that could not be read; From none: from
    // the table's first row, To none: up to its last (both none: the
    // stretch has no numbers, its keys are in the error text).
    std::optional<std::int64_t> From;
    std::optional<std::int64_t> To;
    std::string Error;
};

constexpr std::int64_t kLowestKey = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighestKey = std::numeric_limits<std::int64_t>::max();

// How a table's rows are walked one at a time: by its row number, or by
// its primary key's columns in key order.
struct TWalkKey {
    std::vector<std::string> Columns;  // quoted
    // One integer column (the row number among them): a stretch of numbers
    // that does not read can be stepped over.
    bool Integer = false;
    bool RowNumbers = false;
};

TWalkKey WalkKeyOf(db::IDeskConnection& c, const std::string& table, const std::string& sql)
{
    TWalkKey key;
    if (rtl::text::Upper(sql).find("WITHOUT ROWID") == std::string::npos) {
        key.Columns = {"rowid"};
        key.Integer = key.RowNumbers = true;
        return key;
    }
    std::vector<std::pair<int, std::string>> parts;
    bool integer = false;
    for (const auto& col : c.Query("PRAGMA old.table_info(" + Quoted(table) + ")").Rows) {
        const int at = rtl::VarToInt(col[5]);
        if (at == 0)
            continue;
        parts.emplace_back(at, Quoted(rtl::VarToStr(col[1])));
        integer = rtl::text::Upper(rtl::VarToStr(col[2])).find("INT") != std::string::npos;
    }
    std::sort(parts.begin(), parts.end());
    for (const auto& [at, name] : parts)
        key.Columns.push_back(name);
    key.Integer = parts.size() == 1 && integer;
    return key;
}

std::string Marks(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

std::string KeyText(const std::vector<Variant>& key)
{
    std::string out;
    for (const Variant& v : key)
        out += (out.empty() ? "" : ", ") + (v.IsNull() ? std::string("NULL") : rtl::VarToStr(v));
    return "(" + out + ")";
}

// The readable rows of a damaged table, copied into the new file's table.
// A damaged page costs the rows on it and no more, wherever it lies: the
// rows are walked forward by key and, where a page stops that walk, a
// stretch of integer keys is stepped over; other keys are walked back from
// the end too; then every index of the table that still reads gives the
// keys of rows the walks could not reach, each fetched on its own. What the
// walks could not read is noted. The damaged file is read through a
// connection of its own: a read that meets a damaged page there leaves the
// writing transaction untouched.
class TSalvage {
public:
    TSalvage(db::IDeskConnection& reader, const std::string& table, db::IDeskConnection& c, const std::string& target,
             const std::vector<std::string>& columns, TWalkKey key, std::vector<TInnerRow> dividers,
             std::vector<std::string> recordColumns, std::vector<TUnreadable>& unreadable)
        : reader_(reader), from_(Quoted(table)), table_(table), c_(c), target_(target), key_(std::move(key)),
          dividers_(std::move(dividers)), recordColumns_(std::move(recordColumns)), unreadable_(unreadable)
    {
        keyList_ = CommaQuotedKeys();
        select_ = "SELECT " + keyList_ + ", " + CommaQuoted(columns) + " FROM " + from_;
        std::string names = CommaQuoted(columns);
        if (key_.RowNumbers)
            names = "rowid, " + names;
        insert_ = "INSERT OR IGNORE INTO main." + Quoted(target_) + " (" + names + ") VALUES (" +
                  Marks(columns.size() + (key_.RowNumbers ? 1 : 0)) + ")";
        std::string match;
        for (const std::string& k : key_.Columns)
            match += (match.empty() ? "" : " AND ") + k + " = ?";
        byKey_ = select_ + " WHERE " + match;
        held_ = "SELECT 1 FROM main." + Quoted(target_) + " WHERE " + match;
    }

    // The rows the table's indexes name, when one of them read whole; none
    // when no index did.
    std::optional<std::int64_t> Run()
    {
        if (key_.Integer)
            WalkIntegers();
        else
            WalkKeys();
        return FromIndexes();
    }

private:
    std::string CommaQuotedKeys() const
    {
        std::string out;
        for (const std::string& k : key_.Columns)
            out += (out.empty() ? "" : ", ") + k;
        return out;
    }
    std::string Order(bool down) const
    {
        std::string out;
        for (const std::string& k : key_.Columns)
            out += (out.empty() ? "" : ", ") + k + (down ? " DESC" : "");
        return out;
    }
    std::size_t KeyCount() const { return key_.Columns.size(); }
    // Copies a row read as key values then columns; its key.
    std::vector<Variant> Take(const std::vector<Variant>& row)
    {
        std::vector<Variant> values(row.begin() + static_cast<std::ptrdiff_t>(KeyCount()), row.end());
        if (key_.RowNumbers)
            values.insert(values.begin(), row[0]);
        c_.Exec(insert_, values);
        return std::vector<Variant>(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(KeyCount()));
    }

    // Row numbers, or one integer key: a stretch that does not read is
    // found by ever longer steps, then narrowed down between the last step
    // that failed and the first that read. The first and the last page of
    // the table may be the damaged ones: the walk starts below every key
    // and ends where nothing more is found.
    void WalkIntegers()
    {
        const std::string next = select_ + " WHERE " + key_.Columns[0] + " >= ? ORDER BY " + key_.Columns[0] + " LIMIT 1";
        auto reads = [&](std::int64_t at) {
            try {
                reader_.Query(next, {Variant(at)});
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        std::int64_t id = kLowestKey;
        for (;;) {
            try {
                const auto r = reader_.Query(next, {Variant(id)});
                if (r.Rows.empty())
                    return;
                const std::int64_t got = rtl::VarToInt64(Take(r.Rows[0])[0]);
                if (got == kHighestKey)
                    return;
                id = got + 1;
            } catch (const std::exception& e) {
                std::int64_t failed = id, reached = kHighestKey;
                bool found = false;
                for (std::uint64_t step = 1; !found; step *= 2) {
                    const std::uint64_t room = static_cast<std::uint64_t>(kHighestKey) - static_cast<std::uint64_t>(id);
                    if (step > room || step == 0) {
                        if (reads(kHighestKey)) {
                            reached = kHighestKey;
                            found = true;
                        }
                        break;
                    }
                    const std::int64_t at = static_cast<std::int64_t>(static_cast<std::uint64_t>(id) + step);
                    if (reads(at)) {
                        reached = at;
                        found = true;
                    } else {
                        failed = at;
                    }
                }
                if (!found) {
                    unreadable_.push_back({target_, Bound(id), std::nullopt, e.what()});
                    return;
                }
                // The gap in unsigned terms: it spans more than the signed
                // range when the walk began below every key.
                auto gap = [&] { return static_cast<std::uint64_t>(reached) - static_cast<std::uint64_t>(failed); };
                while (gap() > 1) {
                    const std::int64_t mid = static_cast<std::int64_t>(static_cast<std::uint64_t>(failed) + gap() / 2);
                    (reads(mid) ? reached : failed) = mid;
                }
                // A key tree keeps the key between two leaves in their
                // parent: a read that climbs down to it from the right still
                // gets it, and the rows below it on a sound page too.
                std::int64_t top = reached - 1;
                const std::string below =
                    select_ + " WHERE " + key_.Columns[0] + " < ? ORDER BY " + key_.Columns[0] + " DESC LIMIT 1";
                while (top >= id) {
                    try {
                        const auto r = reader_.Query(below, {Variant(top + 1 == kLowestKey ? top : top + 1)});
                        if (r.Rows.empty())
                            break;
                        const std::int64_t got = rtl::VarToInt64(r.Rows[0][0]);
                        if (got < id)
                            break;
                        Take(r.Rows[0]);
                        top = got - 1;
                    } catch (const std::exception&) {
                        break;
                    }
                }
                if (top >= id)
                    unreadable_.push_back({target_, Bound(id), top, e.what()});
                id = reached;
            }
        }
    }
    static std::optional<std::int64_t> Bound(std::int64_t id)
    {
        return id == kLowestKey ? std::nullopt : std::optional<std::int64_t>(id);
    }

    // Other keys cannot be stepped over by counting: the keys the table's
    // inner pages hold are the places to start from. A walk goes forward
    // from the first row, and from each such key (a seek past it lands on
    // the leaf after it), until a page stops it or it meets rows taken
    // before; from the first row each key's walk took, a walk goes back
    // (to the key itself, held in the inner page, and the rows of the leaf
    // before it) the same way; and a last walk goes back from the end.
    // Every place a forward walk was stopped is a stretch that did not
    // read: the rows after the key it last took, up to the next row kept.
    void WalkKeys()
    {
        std::vector<std::pair<std::optional<std::vector<Variant>>, std::string>> stops;
        Forward(std::nullopt, stops);
        for (const TInnerRow& divider : dividers_)
            if (const auto first = Forward(KeyOf(divider.Values), stops))
                Backward(*first);
        Backward(std::nullopt);
        // A row between two damaged leaves is out of every walk's reach (a
        // seek for it climbs down to one of them), but its inner page holds
        // it whole.
        for (const TInnerRow& divider : dividers_)
            if (divider.Whole && divider.Values.size() == recordColumns_.size() && !Held(KeyOf(divider.Values)))
                TakeRecord(divider.Values);
        // One stretch for each next row kept: two walks stopped by one page
        // name it alike.
        std::set<std::string> noted;
        for (const auto& [after, error] : stops) {
            const auto next = Next(c_, "SELECT " + keyList_ + " FROM main." + Quoted(target_), after, false);
            const std::string upTo = next.Rows.empty() ? std::string("конца") : KeyText(next.Rows[0]);
            if (!noted.insert(upTo).second)
                continue;
            unreadable_.push_back({target_, std::nullopt, std::nullopt,
                                   error + " (записи после " + (after ? KeyText(*after) : std::string("начала")) +
                                       " и до " + upTo + ")"});
        }
    }
    // Rows forward from after (none: the first row) until a page stops the
    // walk (noted in stops with the key last taken), the end or a row taken
    // before; the key of the first row it took.
    std::optional<std::vector<Variant>> Forward(std::optional<std::vector<Variant>> after,
                                                std::vector<std::pair<std::optional<std::vector<Variant>>, std::string>>& stops)
    {
        std::optional<std::vector<Variant>> first;
        for (;;) {
            db::TDeskRows r;
            try {
                r = Next(reader_, select_, after, false);
            } catch (const std::exception& e) {
                stops.emplace_back(after, e.what());
                return first;
            }
            if (r.Rows.empty() || Held(KeyOf(r.Rows[0])))
                return first;
            after = Take(r.Rows[0]);
            if (!first)
                first = after;
        }
    }
    // Rows back from before (none: the last row) until a page stops the
    // walk, the start or a row taken before.
    void Backward(std::optional<std::vector<Variant>> before)
    {
        for (;;) {
            try {
                const auto r = Next(reader_, select_, before, true);
                if (r.Rows.empty() || Held(KeyOf(r.Rows[0])))
                    return;
                before = Take(r.Rows[0]);
            } catch (const std::exception&) {
                return;
            }
        }
    }
    // The first row of query (a SELECT of the key's columns first, without
    // a WHERE) after the key (down: before it); none: the first (last) row.
    // A comparison of the whole key at once ("(a, b) > (?, ?)") seeks on its
    // first column only and reads every row from there, so a damaged page
    // between stopped each read from any key of that first column: each
    // column in turn, the ones before it equal, seeks to the very place.
    db::TDeskRows Next(db::IDeskConnection& c, const std::string& query, const std::optional<std::vector<Variant>>& key,
                       bool down) const
    {
        const std::string order = " ORDER BY " + Order(down) + " LIMIT 1";
        if (!key)
            return c.Query(query + order);
        for (std::size_t j = KeyCount(); j-- > 0;) {
            std::string where;
            for (std::size_t i = 0; i < j; ++i)
                where += key_.Columns[i] + " = ? AND ";
            where += key_.Columns[j] + (down ? " < ?" : " > ?");
            db::TDeskRows r = c.Query(query + " WHERE " + where + order,
                                      std::vector<Variant>(key->begin(), key->begin() + static_cast<std::ptrdiff_t>(j + 1)));
            if (!r.Rows.empty() || j == 0)
                return r;
        }
        return {};
    }
    void TakeRecord(const std::vector<Variant>& values)
    {
        std::string names;
        std::vector<Variant> taken;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (recordColumns_[i].empty())
                continue;
            names += (names.empty() ? "" : ", ") + Quoted(recordColumns_[i]);
            taken.push_back(values[i]);
        }
        if (!taken.empty())
            c_.Exec("INSERT OR IGNORE INTO main." + Quoted(target_) + " (" + names + ") VALUES (" + Marks(taken.size()) +
                        ")",
                    taken);
    }
    std::vector<Variant> KeyOf(const std::vector<Variant>& row) const
    {
        return std::vector<Variant>(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(KeyCount()));
    }
    bool Held(const std::vector<Variant>& key) { return !c_.Query(held_, key).Rows.empty(); }

    std::optional<std::int64_t> FromIndexes()
    {
        std::optional<std::int64_t> total;
        db::TDeskRows indexes;
        try {
            indexes = reader_.Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND "
                                    "rootpage <> (SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?)",
                                    {Variant(table_), Variant(table_)});
        } catch (const std::exception&) {
            return total;
        }
        for (const auto& ix : indexes.Rows) {
            db::TDeskRows keys;
            try {
                // The key columns alone: every index holds them, so the read
                // stays on the index's own pages.
                keys = reader_.Query("SELECT " + keyList_ + " FROM " + from_ + " INDEXED BY " +
                                     Quoted(rtl::VarToStr(ix[0])));
            } catch (const std::exception&) {
                continue;
            }
            total = std::max<std::int64_t>(total.value_or(0), static_cast<std::int64_t>(keys.Rows.size()));
            for (const auto& k : keys.Rows) {
                if (Held(k))
                    continue;
                try {
                    const auto r = reader_.Query(byKey_, k);
                    if (!r.Rows.empty())
                        Take(r.Rows[0]);
                } catch (const std::exception&) {
                    // On a damaged page of the table: lost.
                }
            }
        }
        return total;
    }

    db::IDeskConnection& reader_;
    std::string from_, table_;
    db::IDeskConnection& c_;
    std::string target_;
    TWalkKey key_;
    std::vector<TInnerRow> dividers_;
    // The target's column of each value of a record, in the record's order
    // ("" for one the target does not have).
    std::vector<std::string> recordColumns_;
    std::vector<TUnreadable>& unreadable_;
    std::string keyList_, select_, insert_, byKey_, held_;
};

bool HasTable(db::IDeskConnection& c, const std::string& table)
{
    return !c.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {Variant(table)}).Rows.empty();
}

bool IndexListDamaged(db::IDeskConnection& c)
{
    return HasTable(c, db::kDeskIndexTable) && VerifyPages(c, db::kDeskIndexTable).State != TTableState::Sound;
}

// The desktop list entries of a table of our own, from its indexes in the
// old file ("<table>.<index>" with its columns).
void ListOwnIndexes(db::IDeskConnection& c, const std::string& table)
{
    const std::string prefix = table + ".";
    for (const auto& ix : c.Query("SELECT name FROM old.sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL",
                                  {Variant(table)})
                              .Rows) {
        const std::string name = rtl::VarToStr(ix[0]);
        if (name.size() <= prefix.size() || !rtl::text::SameText(name.substr(0, prefix.size()), prefix))
            continue;
        std::string fields;
        for (const auto& col : c.Query("PRAGMA old.index_info(" + Quoted(name) + ")").Rows)
            fields += (fields.empty() ? "" : ";") + rtl::VarToStr(col[2]);
        c.Exec(std::string("INSERT OR REPLACE INTO main.") + Quoted(db::kDeskIndexTable) + " VALUES (?, ?, ?)",
               {Variant(table), Variant(name.substr(prefix.size())), Variant(fields)});
    }
}

std::int64_t RowsOf(db::IDeskConnection& c, const std::string& target)
{
    return rtl::VarToInt64(c.Query("SELECT count(*) FROM main." + Quoted(target)).Rows[0][0]);
}

// The whole table at once, else its readable rows (a table the check finds
// damaged is read row by row: read whole, it fails at the first damaged
// page; one whose whole read fails anyway, on a page the check did not
// reach, falls back to the same); what cannot be read is noted, with what
// the table kept and lost.
void CopyTable(db::IDeskConnection& reader, db::IDeskConnection& c, const std::string& file, const std::string& name,
               const std::string& target, const std::vector<std::string>& columns, bool damaged, TWalkKey key,
               std::vector<TUnreadable>& unreadable, std::vector<TTableSalvage>& salvaged)
{
    // A failed statement takes back only what it wrote itself.
    c.Exec("SAVEPOINT \"copy_table\"");
    std::string error;
    if (!damaged) {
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
    const std::size_t noted = unreadable.size();
    TTableSalvage result;
    result.Table = target;
    try {
        // Where the walks by key start from besides the first and the last
        // row (a table of row numbers steps over its damaged stretches).
        std::vector<TInnerRow> dividers;
        std::vector<std::string> recordColumns;
        if (!key.Integer) {
            const auto root = c.Query("SELECT rootpage FROM old.sqlite_master WHERE type = 'table' AND name = ?",
                                      {Variant(name)});
            if (!root.Rows.empty()) {
                TFileBytes bytes(file);
                dividers = InnerPageRows(bytes, static_cast<std::uint32_t>(rtl::VarToInt64(root.Rows[0][0])),
                                         key.Columns.size());
            }
            // A record holds the key's columns in key order, then the others
            // in the table's order.
            std::vector<std::pair<std::int64_t, std::string>> keyed, rest;
            for (const auto& col : c.Query("PRAGMA old.table_info(" + Quoted(name) + ")").Rows) {
                std::string into;
                for (const std::string& t : columns)
                    if (rtl::text::SameText(t, rtl::VarToStr(col[1])))
                        into = t;
                const std::int64_t at = rtl::VarToInt64(col[5]);
                (at > 0 ? keyed : rest).emplace_back(at > 0 ? at : rtl::VarToInt64(col[0]), into);
            }
            std::sort(keyed.begin(), keyed.end());
            std::sort(rest.begin(), rest.end());
            for (const auto* part : {&keyed, &rest})
                for (const auto& [at, into] : *part)
                    recordColumns.push_back(into);
        }
        const std::optional<std::int64_t> indexed = TSalvage(reader, name, c, target, columns, std::move(key),
                                                             std::move(dividers), std::move(recordColumns), unreadable)
                                                        .Run();
        result.Kept = RowsOf(c, target);
        if (indexed)
            result.Lost = std::max<std::int64_t>(*indexed - result.Kept, 0);
        c.Exec("RELEASE \"copy_table\"");
    } catch (const std::exception& e) {
        // Writing the new file failed: the table goes empty, noted whole.
        unreadable.resize(noted);
        c.Exec("ROLLBACK TO \"copy_table\"");
        c.Exec("RELEASE \"copy_table\"");
        unreadable.push_back({target, std::nullopt, std::nullopt, error.empty() ? e.what() : error});
        result.Kept = 0;
    }
    result.Stretches = static_cast<int>(unreadable.size() - noted);
    salvaged.push_back(result);
}

}  // namespace

TRebuildResult RebuildDatabaseFile(const std::string& folder)
{
    const std::string live = sdb::StationDbPath(folder);
    const std::string fresh = live + ".rebuild";
    auto removeWithSideFiles = [](const std::string& file) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::remove((file + suffix).c_str());
    };
    removeWithSideFiles(fresh);
    std::vector<TUnreadable> unreadable;
    TRebuildResult result;
    std::unique_ptr<db::TSqliteDeskConnection> reader;
    try {
        reader = std::make_unique<db::TSqliteDeskConnection>(live, false);
        // The keys of the inner pages are read from the file itself: what a
        // program left in the log beside it goes into the file first (a page
        // that fails to go leaves its older copy there, which only starts
        // fewer walks).
        try {
            reader->Query("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const std::exception&) {
        }
        db::TSqliteDeskConnection c(fresh, true);
        db::DeskSql::EnsureMetadata(c);
        c.Exec("ATTACH DATABASE ? AS old", {Variant(live)});
        {
            db::TDeskTransaction transaction(c);
            const auto tables = c.Query(
                "SELECT name, sql FROM old.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                "ESCAPE '\\' AND name <> ? AND name NOT LIKE '%$unreadable' ORDER BY rootpage",
                {Variant(db::kDeskIndexTable)});
            // A damaged list is not read at all: the schema's tables get
            // theirs with their indexes, the others from their indexes.
            const bool listDamaged = IndexListDamaged(*reader);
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
                // never another table's nor the run.
                const bool damaged = VerifyPages(*reader, name).State == TTableState::NotRepairable;
                if (!columns.empty())
                    CopyTable(*reader, c, live, name, target, columns, damaged, WalkKeyOf(c, name, sql), unreadable,
                              result.Damaged);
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
                    bool listed = false;
                    if (!listDamaged) {
                        try {
                            c.Exec(std::string("INSERT INTO main.") + Quoted(db::kDeskIndexTable) +
                                       " SELECT * FROM old." + Quoted(db::kDeskIndexTable) + " WHERE table_name = ?",
                                   {Variant(name)});
                            listed = true;
                        } catch (const std::exception&) {
                            // A page the check did not reach: as for a damaged list.
                        }
                    }
                    if (!listed)
                        ListOwnIndexes(c, name);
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
    // The new file keeps the old one's owner and mode (0640 for a station's
    // group, not the 0644 a new file gets).
    CopyOwnerAndMode(live, fresh);
    if (std::rename(fresh.c_str(), live.c_str()) != 0)
        throw db::EDatabaseError(rtl::Format("не удалось переименовать %s в %s", {fresh, live}) + ": " +
                                 std::strerror(errno));
    result.Stretches = static_cast<int>(unreadable.size());
    return result;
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
        CopyOwnerAndMode(live, target);
    } catch (const std::exception& e) {
        Log("Не удалось сохранить копию базы данных в " + target + ": " + e.what());
        Log("Восстановление не выполнялось");
        return false;
    }
    archive_ = target;
    Log("Копия базы данных сохранена в " + target);
    return true;
}

bool TTableMender::Rebuild(db::IDeskConnection& connection, const std::string& table, std::string& failure)
{
    failure.clear();
    if (archive_.empty() && !ArchiveAside())
        return false;
    try {
        RebuildTable(connection, table);
        return true;
    } catch (const std::exception& e) {
        failure = e.what();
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
    // The run's first line as the log has always read, spelling included.
    Log(Now() + (rebuildAll ? ": Перестойка таблиц в каталоге " : ": Проверка таблиц в каталоге ") +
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
    // The desktop layer's own list of indexes first: every table's check
    // and rebuild reads it, and a damaged page of it is mended only by a
    // new file, where it is made anew.
    const bool listDamaged = IndexListDamaged(*open);
    if (listDamaged) {
        const TTableCheck check = VerifyPages(*open, db::kDeskIndexTable);
        Log(std::string("Проверка таблицы ") + db::kDeskIndexTable + StateSuffix(check.State));
        for (const std::string& p : check.Problems)
            Log("  " + p);
        marked.push_back(db::kDeskIndexTable);
        pagesDamaged = true;
    }
    for (const std::string& t : tables) {
        if (rebuildAll) {
            marked.push_back(t);
            continue;
        }
        // With the list damaged the tables' own pages alone are checked:
        // the new file gives each its indexes from the schema.
        const TTableCheck check = listDamaged ? VerifyPages(*open, t) : VerifyTable(*open, t);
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
            const TRebuildResult result = RebuildDatabaseFile(settings_.Folder);
            Log("Перестройка файла базы данных -- успешно перестроен");
            if (listDamaged)
                Log(std::string("Список индексов ") + db::kDeskIndexTable + " составлен заново по схеме и индексам файла");
            // What each damaged table kept and lost: the rows its indexes
            // name and the copy could not read, or, with no index that
            // reads, the stretches that did not read.
            std::int64_t lost = 0;
            int uncounted = 0;  // stretches whose rows no index names
            for (const TTableSalvage& t : result.Damaged) {
                Log("Проверка данных в таблице " + t.Table);
                if (t.Lost) {
                    for (std::int64_t i = 0; i < *t.Lost; ++i)
                        Log("  Удаление разрушенной записи");
                    lost += *t.Lost;
                } else if (t.Stretches > 0) {
                    uncounted += t.Stretches;
                    Log("  Нечитаемых участков: " + std::to_string(t.Stretches) + ", число потерянных записей неизвестно");
                }
                Log("  Сохранено записей: " + std::to_string(t.Kept));
            }
            // A count is said only where it is known: a stretch no index
            // names lost rows all the same.
            if (uncounted > 0)
                Log("Удалено разрушенных записей: " +
                    (lost > 0 ? "не менее " + std::to_string(lost) + ", остальных " : std::string()) +
                    "число неизвестно (нечитаемых участков без счёта записей: " + std::to_string(uncounted) + ")");
            else if (lost > 0)
                Log("Удалено разрушенных записей: " + std::to_string(lost));
            else
                Log("Разрушенных записей не найдено");
            if (result.Stretches > 0)
                Log("Нечитаемых участков таблиц: " + std::to_string(result.Stretches) +
                    " (их границы сохранены в таблицах с окончанием $unreadable)");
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
            std::string failure;
            if (Rebuild(connection, t, failure)) {
                Log("Перестройка таблицы " + t + " -- успешно перестроена");
                rebuilt.push_back(t);
            } else {
                Log("Перестройка таблицы " + t + " -- ОШИБКА!");
                if (!failure.empty())
                    Log("Ошибка перестройки таблицы " + t + ": " + failure);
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
                // The re-check says a table still to mend in small letters.
                Log("Проверка таблицы " + t +
                    (s == TTableState::Repairable ? std::string(" -- подлежит восстановлению") : StateSuffix(s)));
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
        std::string failure;
        if (Rebuild(connection, copyTable, failure))
            Log("Воссоздание таблицы " + copyTable + " -- успешно выполнено");
        else {
            Log("Воссоздание таблицы " + copyTable + " -- не удалось" +
                (failure.empty() ? std::string() : ": Исключение: " + failure));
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
            std::string failure;
            if (Rebuild(connection, t, failure))
                Log("Воссоздание таблицы " + t + " -- успешно выполнено");
            else {
                Log("Воссоздание таблицы " + t + " -- не удалось");
                if (!failure.empty()) {
                    Log("  предупреждение: не удалось изменить язык таблицы, " + failure);
                    Log("");
                }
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

// The station tables' verify and repair: the command line, the refusal
// while the station program holds its lock, a damaged index, a table off
// the schema, -fixlang, the known indexes and the log of one run.
#include "tools/tablemender/table_mender.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/db/station_schema.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace tools::tablemender {
namespace {

namespace sdb = data::stationdb;

// Reads in binary so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, not an error, so compare the result only where the file is known to exist.
std::string ReadWhole(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
using rtl::Variant;

// A station in a fresh folder of its own: db/ with a full schema and five wares, and an empty
// locks/. The helpers open their own connection and close it again before they return, so a test
// can alter the file and then run the mender on it without a handle of its own in the way.
struct Station {
    std::string dir;
    std::string locks;
    // Collects the lines of successive Work calls. Nothing here empties it, so a test that runs
    // the mender twice must clear it before looking for the second run's lines.
    std::vector<std::string> log;

    // locks is built from dir, which works because dir is declared first: members are initialised
    // in the order of declaration, not of this list.
    explicit Station(const std::string& name)
        : dir(os::testing::FreshTestFolder(name)), locks(dir + "/locks")
    {
        os::ForceFolders(dir + "/db");
        ::chmod(dir.c_str(), 0700);
        ::mkdir(locks.c_str(), 0700);
        // The flag is true here because the file does not exist yet; later opens of it pass false.
        // The connection ends with the constructor, leaving the file free for raw handles.
        db::TSqliteDeskConnection c(Db(), true);
        sdb::CreateStationSchema(c);
        // Gives Code 1 to 5, GroupCode 11 to 15 and BarCode "461" to "465". No row has the same
        // Code and GroupCode, and the damaged index test relies on that.
        for (int i = 1; i <= 5; ++i)
            c.Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"BarCode\") VALUES (?, ?, ?, ?)",
                   {Variant(i), Variant("Товар " + std::to_string(i)), Variant(10 + i),
                    Variant("46" + std::to_string(i))});
    }
    // Has no slash at the end. Several tests compare this text exactly with paths and messages
    // from the mender.
    std::string Folder() const { return dir + "/db"; }
    std::string Db() const { return sdb::StationDbPath(Folder()); }
    // The last member lists the names of the program locks that must be free; here it holds one,
    // which the lock test takes itself.
    TMenderSettings Settings() const { return {Folder(), locks, {"forecourt-mux"}}; }
    bool Work(bool rebuildAll = false, const std::string& copy = {}, bool fixLang = false)
    {
        // A new mender is made for each run, so nothing but the file and the log carries over from
        // one run to the next.
        TTableMender mender(Settings(), [&](const std::string& l) { log.push_back(l); });
        return mender.Work(rebuildAll, copy, fixLang);
    }
    // The run's last lines, for a failure's message.
    std::string Tail() const
    {
        std::string out;
        // The size is unsigned, so a plain size minus 8 would wrap round for a short log. With 12
        // lines the loop starts at 4, with 3 lines at 0.
        for (std::size_t i = log.size() > 8 ? log.size() - 8 : 0; i < log.size(); ++i)
            out += log[i] + "\n";
        return out;
    }
    // Compares whole entries, not parts of them, so a line with a changed count or ending does not
    // match. Tests that know only the beginning of a line search the log with rfind themselves.
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }
    // Statements below the desktop layer, as another program or a fault
    // would leave the file.
    void Raw(const std::string& sql) const
    {
        sqlite3* h = nullptr;
        // A failed ASSERT leaves Raw but not the test that called it; the test goes on with the
        // failure recorded.
        ASSERT_EQ(sqlite3_open(Db().c_str(), &h), SQLITE_OK);
        // SQLite keeps collations per connection, so a bare handle must register them before it
        // runs a statement that compares or indexes by one of them.
        db::RegisterRuCollations(h);
        char* error = nullptr;
        // Runs the statements in turn and stops at the first error. Outside an explicit
        // transaction each one commits by itself, so those before the error stay in the file.
        const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        // The message was allocated by SQLite and must be freed by it; freeing null does nothing.
        sqlite3_free(error);
        sqlite3_close(h);
    }
    // Writes garbage over the page the query names (every connection
    // closed, so the file holds every commit); the query's second column
    // when it has one (the page's rows).
    int Garble(const std::string& pageQuery, bool wholePage = false) const
    {
        // Stays 0 when the query has one column, so a caller that needs the row count must select
        // it second and should check that it is above 0.
        int second = 0;
        sqlite3* h = nullptr;
        if (sqlite3_open(Db().c_str(), &h) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << Db();
            return 0;
        }
        db::RegisterRuCollations(h);
        sqlite3_stmt* st = nullptr;
        std::int64_t page = 0, size = 0;
        if (sqlite3_prepare_v2(h, pageQuery.c_str(), -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW) {
            ADD_FAILURE() << pageQuery << ": " << sqlite3_errmsg(h);
            return 0;
        }
        page = sqlite3_column_int64(st, 0);
        if (sqlite3_column_count(st) > 1)
            second = sqlite3_column_int(st, 1);
        // The statement must be finalised before the handle is closed: sqlite3_close refuses while
        // one is open, and the write-ahead log could then stay beside the file.
        sqlite3_finalize(st);
        // The page size is read from the database itself, as the offset of the page depends on it.
        sqlite3_prepare_v2(h, "PRAGMA page_size", -1, &st, nullptr);
        sqlite3_step(st);
        size = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(h);
        // With a write-ahead log still there, SQLite could read the page from the log and not see
        // the bytes written into the main file below.
        EXPECT_FALSE(os::FileExists(Db() + "-wal"));
        std::fstream f(Db(), std::ios::binary | std::ios::in | std::ios::out);
        // Either a fixed byte after the page's header, or random bytes over
        // all of it, header included, as a failing disk leaves a page.
        const std::int64_t from = wholePage ? 0 : 8;
        // SQLite numbers pages from 1. With pages of 4096 bytes, page 3 starts at 8192, and the
        // write starts at 8200 when the first 8 bytes are kept.
        f.seekp((page - 1) * size + from);
        // The length shrinks by the bytes skipped, so the write ends at the page's last byte and
        // leaves the next page untouched: 4088 bytes from offset 8 in a page of 4096.
        std::string junk(static_cast<std::size_t>(size - from), '\xA5');
        if (wholePage) {
            // Seeded with the page number, so the same page gets the same bytes on each run and a
            // failure can be repeated.
            std::mt19937 random(static_cast<unsigned>(page));
            for (char& b : junk)
                b = static_cast<char>(random() & 0xFF);
        }
        // The stream is flushed and closed when it goes out of scope on return, before the caller
        // can start the mender.
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        return second;
    }
    // The table's leaf pages in key order, with the rows each holds.
    std::vector<std::pair<std::int64_t, int>> Leaves(const std::string& table) const
    {
        // Must be called before any page is garbled: dbstat walks the table's tree to list its
        // pages. The page numbers stay valid afterwards, because garbling overwrites bytes in
        // place and moves nothing.
        std::vector<std::pair<std::int64_t, int>> out;
        sqlite3* h = nullptr;
        EXPECT_EQ(sqlite3_open(Db().c_str(), &h), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        const std::string sql =
            "SELECT pageno, ncell FROM dbstat WHERE name = '" + table + "' AND pagetype = 'leaf' ORDER BY path";
        EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        // A failed prepare leaves the statement null; the check then skips the loop, and the
        // result is empty with the failure already recorded.
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return out;
    }
    // Random bytes over the page, header and all.
    void GarblePage(std::int64_t page) const { Garble("SELECT " + std::to_string(page), true); }
    // Takes the first column of each row as text, numbers included, so a count of two comes back
    // as "2". A query for several values must join them into one column.
    std::vector<std::string> Column(const std::string& sql) const
    {
        db::TSqliteDeskConnection c(Db(), false);
        std::vector<std::string> out;
        for (const auto& r : c.Query(sql).Rows)
            out.push_back(rtl::VarToStr(r[0]));
        return out;
    }
    // The name goes into the statement inside double quotes, which names such as
    // ShopOrders$unreadable need because of the dollar sign.
    int Count(const std::string& table) const
    {
        db::TSqliteDeskConnection c(Db(), false);
        return rtl::VarToInt(c.Query("SELECT count(*) FROM \"" + table + "\"").Rows[0][0]);
    }
    // Opens a fresh connection for each check, so the verdict is on the file as it now stands,
    // including changes made by Raw, Garble or the mender.
    TTableState State(const std::string& table) const
    {
        db::TSqliteDeskConnection c(Db(), false);
        return VerifyTable(c, table).State;
    }
};

TEST(TableMender, CommandLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string folder, copy, error;
        bool fixLang;
    };
    // Folder loses its trailing slash, an empty argument counts as no folder, and a switch may
    // start with a dash or a slash. On an error the values read so far remain: for "a", "b" the
    // folder is still "a" while the error names "b".
    const Case cases[] = {
        {"nothing", {}, "", "", "", false},
        {"folder", {"/azs/db/"}, "/azs/db", "", "", false},
        {"any order", {"-fixlang", "/azs/db", "-copy", "Wares"}, "/azs/db", "Wares", "", true},
        {"slash form", {"/fixlang"}, "", "", "", true},
        {"second folder", {"a", "b"}, "a", "", "Неправильный параметр командной строки: b", false},
        {"copy without table", {"-copy"}, "", "", "Не задана таблица для копирования", false},
        {"unknown switch", {"-x"}, "", "", "Неправильный параметр командной строки: -x", false},
        {"blank folder", {"", "-fixlang"}, "", "", "", true},
        {"the station folder as the programs take it", {"-AppDir", "/azs", "-fixlang"}, "", "", "", true},
        {"-AppDir without a folder", {"-AppDir"}, "", "", "Не задан каталог для параметра -AppDir", false},
    };
    for (const Case& c : cases) {
        // AppDir is not compared in this loop; the line after the loop checks it.
        const TMenderArgs a = ParseCommandLine(c.args);
        EXPECT_EQ(a.Folder, c.folder) << c.name;
        EXPECT_EQ(a.CopyTable, c.copy) << c.name;
        EXPECT_EQ(a.Error, c.error) << c.name;
        EXPECT_EQ(a.FixLang, c.fixLang) << c.name;
    }
    // The switch is taken in lower case too and may follow the folder. Unlike Folder, AppDir keeps
    // its trailing slash.
    EXPECT_EQ(ParseCommandLine({"/azs/db", "-appdir", "/azs/"}).AppDir, "/azs/");
}

TEST(TableMender, TheStationFolderOfADatabaseFolder)
{
    const std::string dir = os::testing::FreshTestFolder("mender_station_of");
    // The demo station keeps its database two levels down, in data/db, while the classic layout
    // below has db directly under the station folder. Both must lead back to the right folder.
    const auto demo = sdb::BuildDemoStation(dir + "/demo");
    ASSERT_TRUE(os::ForceFolders(dir + "/classic/db"));
    { db::TSqliteDeskConnection c(dir + "/classic/db/" + sdb::kStationDbFileName, true); sdb::CreateStationSchema(c); }
    // An empty file is enough, as this test looks at where files lie and not at their contents.
    // The temporary stream closes at the end of the statement, so the file exists before the
    // check.
    std::ofstream(dir + "/classic/db/afscfg.db") << "";
    ASSERT_TRUE(os::FileExists(demo.DbFolder + "afscfg.db"));
    // DbFolder ends with a slash, as the line above shows by appending a file name to it. The
    // slash is taken off here to give the form that the other calls use.
    EXPECT_EQ(StationFolderOfDbFolder(os::ExcludeTrailingSlash(demo.DbFolder)), demo.StationFolder) << "data/db";
    EXPECT_EQ(StationFolderOfDbFolder(dir + "/classic/db"), dir + "/classic/");
    // This folder was never made; a path that belongs to no station gives an empty string, not an
    // error.
    EXPECT_EQ(StationFolderOfDbFolder(dir + "/elsewhere"), "");
}

TEST(TableMender, FindsTheFolders)
{
    Station s("mender_folders");
    // An empty first argument means that no folder was given. The search then tries the second
    // argument, which has db inside it here.
    EXPECT_EQ(FindDbFolder("", s.dir, "/nowhere"), s.Folder());
    os::ForceFolders(s.dir + "/other");
    // The path is returned as it was put together, with the ".." left in, so the comparison is
    // with that very text and not with a shortened path.
    EXPECT_EQ(FindDbFolder("", s.dir + "/other", "/nowhere"), s.dir + "/other/../db");
    // The third argument is tried when neither db nor ../db exists for the second.
    EXPECT_EQ(FindDbFolder("", "/nowhere", s.dir), s.Folder());
    EXPECT_EQ(FindDbFolder("", "/nowhere", "/nowhere2"), "/nowhere") << "else the current folder";
    EXPECT_EQ(FindLogFolder("/var/log/azs", s.Folder(), "/cur"), "/var/log/azs");
    // The order matters: the logs folder beside db does not exist yet, so the current folder is
    // chosen. Once it is made below, the same call gives the logs folder.
    EXPECT_EQ(FindLogFolder("", s.Folder(), "/cur"), "/cur");
    os::ForceFolders(s.dir + "/logs");
    EXPECT_EQ(FindLogFolder("", s.Folder(), "/cur"), s.dir + "/logs");
}

TEST(TableMender, ASoundDatabaseIsLeftAlone)
{
    Station s("mender_sound");
    EXPECT_TRUE(s.Work());
    EXPECT_TRUE(s.Logged("Проверка таблицы Wares -- нет ошибок"));
    EXPECT_TRUE(s.Logged("Ошибок не найдено"));
    // Guards against a mender that archives before it knows whether there is anything to repair.
    EXPECT_FALSE(os::FileExists(s.Db() + ".before-repair-1")) << "nothing repaired, nothing archived";
}

TEST(TableMender, RefusedWhileTheStationProgramOrARestoreHoldsItsLock)
{
    Station s("mender_locked");
    // Two kinds of holder must block the run: a program named in the settings, and whoever holds
    // the lock name derived from the database folder, as a restore does.
    for (const std::string& name : {std::string("forecourt-mux"), sdb::StationLockName(s.Folder())}) {
        // Lives for one pass of the loop, so the first lock is released before the second is
        // taken, and both are free after the loop.
        os::InstanceLock holder(name, s.locks);
        ASSERT_EQ(holder.TryAcquire(), os::InstanceLock::Status::Acquired);
        s.log.clear();
        // Takes an entry off the index list, so the refusal is tested on a file that differs from
        // the sound one. The second pass finds the entry gone already, and deleting nothing is no
        // error.
        s.Raw("DELETE FROM desk_indexes WHERE index_name = 'ByGroup'");
        EXPECT_FALSE(s.Work()) << name;
        // A refused run says one thing and stops. The entry holds a line break, so it is one
        // element of the log though it shows as two lines.
        ASSERT_EQ(s.log.size(), 1u) << name;
        // rfind with position 0 finds the text only at the very beginning, so whatever follows the
        // prefix, such as details of the holder, is left open.
        EXPECT_EQ(s.log[0].rfind("Не удалось захватить каталог " + s.Folder() + "\nКаталог базы данных занят", 0),
                  0u)
            << name;
        EXPECT_EQ(StationBusyText(s.Settings()), s.log[0]) << "the start-up check, " << name;
        EXPECT_FALSE(os::FileExists(s.Db() + ".before-repair-1")) << name;
    }
    // An empty text means that the station is free.
    EXPECT_EQ(StationBusyText(s.Settings()), "");
    // A missing folder is reported before any question of locks. The wording has no colon before
    // the path, while the line that Work logs for the same case has one.
    EXPECT_EQ(StationBusyText({s.dir + "/none", s.locks, {}}), "Не найден каталог базы данных " + s.dir + "/none");
    EXPECT_TRUE(s.Work()) << "free once they ended";
}

TEST(TableMender, ADamagedIndexIsRebuiltWithItsRows)
{
    Station s("mender_index");
    // The index's entries stay those of GroupCode while its definition
    // names Code: every entry disagrees with its row.
    s.Raw("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '(\"GroupCode\")', "
          "'(\"Code\")') WHERE type = 'index' AND name = 'Wares.ByGroup'");
    // The entries hold 11 to 15 where the changed definition expects 1 to 5. The rows can still be
    // read, so rebuilding this one table is enough and the verdict is Repairable.
    ASSERT_EQ(s.State("Wares"), TTableState::Repairable);
    EXPECT_TRUE(s.Work());
    EXPECT_TRUE(s.Logged("Проверка таблицы Wares -- ПОДЛЕЖИТ ВОССТАНОВЛЕНИЮ"));
    EXPECT_TRUE(s.Logged("Перестройка таблицы Wares -- успешно перестроена"));
    EXPECT_TRUE(s.Logged("Таблицы восстановлены успешно"));
    EXPECT_EQ(s.State("Wares"), TTableState::Sound);
    EXPECT_EQ(s.Count("Wares"), 5);
    EXPECT_TRUE(os::FileExists(s.Db() + ".before-repair-1")) << "archived aside before the repair";
    // The archive is opened and counted, not just found: it must be a database that can be read by
    // itself and has its five rows.
    db::TSqliteDeskConnection archive(s.Db() + ".before-repair-1", false);
    EXPECT_EQ(rtl::VarToInt(archive.Query("SELECT count(*) FROM \"Wares\"").Rows[0][0]), 5);
}

TEST(TableMender, ADamagedCopyOfTheDatabaseIsRebuiltWithItsRows)
{
    Station s("mender_pages");
    s.Raw("CREATE TABLE \"Notes\" (\"N\" INTEGER, \"T\" TEXT); INSERT INTO \"Notes\" VALUES (1, 'своя таблица')");
    // Hits the root page of an index, not of the table, so no row is lost and five are still
    // expected. The page's first 8 bytes are kept, as the second argument is left out.
    s.Garble("SELECT rootpage FROM sqlite_master WHERE name = 'Wares.ByGroup'");
    // Unlike an index with wrong entries, a broken page cannot be mended in place. The verdict
    // sends Work on to building a new file, which is why the log speaks of the whole database
    // file.
    ASSERT_EQ(s.State("Wares"), TTableState::NotRepairable);
    EXPECT_TRUE(s.Work()) << s.Tail();
    EXPECT_TRUE(s.Logged("Проверка таблицы Wares -- ВОССТАНОВЛЕНИЕ НЕВОЗМОЖНО"));
    EXPECT_TRUE(s.Logged("Перестройка файла базы данных -- успешно перестроен"));
    EXPECT_TRUE(s.Logged("Таблицы восстановлены успешно"));
    EXPECT_EQ(s.State("Wares"), TTableState::Sound);
    EXPECT_EQ(s.Count("Wares"), 5);
    EXPECT_EQ(s.Count("Notes"), 1) << "a table of our own goes along";
    db::TSqliteDeskConnection c(s.Db(), false);
    // The integrity check covers the whole new file, beyond the tables that this test counts.
    EXPECT_TRUE(c.IntegrityOk());
    EXPECT_EQ(sdb::GetPxDbVer(c), sdb::kStationDbVersion) << "the one configuration row, not a second";
    EXPECT_EQ(rtl::VarToInt(c.Query("SELECT count(*) FROM afscfg").Rows[0][0]), 1);
    EXPECT_TRUE(os::FileExists(s.Db() + ".before-repair-1"));
}

TEST(TableMender, RowsOnADamagedPageGoToASideTable)
{
    Station s("mender_rows");
    // No ID is given, so the empty table numbers its rows 1 to 3000. The search for missing rows
    // below compares ID with exactly that range.
    s.Raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO \"ShopOrders\" (\"BarCode\", \"Total\") SELECT printf('%013d', i), i FROM n");
    // For a table's leaf page ncell is its number of rows, so the return value is the exact loss
    // to expect.
    const int onPage = s.Garble("SELECT pageno, ncell FROM dbstat WHERE name = 'ShopOrders' AND pagetype = 'leaf' "
                                "ORDER BY pageno LIMIT 1 OFFSET 10");
    ASSERT_GT(onPage, 0);
    ASSERT_EQ(s.State("ShopOrders"), TTableState::NotRepairable);
    EXPECT_TRUE(s.Work()) << s.Tail();
    const int kept = s.Count("ShopOrders");
    EXPECT_EQ(kept, 3000 - onPage) << "the damaged page's rows, no more";
    db::TSqliteDeskConnection c(s.Db(), false);
    // The side table holds stretches of row numbers, not the lost rows themselves. One damaged
    // page must give one stretch.
    const auto stretches = c.Query("SELECT \"FromRow\", \"ToRow\" FROM \"ShopOrders$unreadable\"").Rows;
    ASSERT_EQ(stretches.size(), 1u);
    // Every row number is either kept or inside the stretch noted.
    const auto missing = c.Query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                 "SELECT i FROM n WHERE i NOT IN (SELECT \"ID\" FROM \"ShopOrders\")")
                             .Rows;
    // Without this an empty list would skip the loop, and the test would pass having compared
    // nothing.
    ASSERT_FALSE(missing.empty());
    for (const auto& m : missing) {
        // Both ends belong to the stretch, hence the comparisons that allow equality.
        EXPECT_GE(rtl::VarToInt(m[0]), rtl::VarToInt(stretches[0][0]));
        EXPECT_LE(rtl::VarToInt(m[0]), rtl::VarToInt(stretches[0][1]));
    }
    EXPECT_EQ(s.State("ShopOrders"), TTableState::Sound);
}

// The rows a damaged page leaves unread are exactly those of the stretches
// noted for the table.
void ExpectMissingRowsNoted(db::TSqliteDeskConnection& c, const std::string& table, const std::string& key,
                            int total)
{
    // The table and key names are put into the statement as they are, inside quotes, so pass plain
    // names from the test.
    const auto stretches = c.Query("SELECT \"FromRow\", \"ToRow\" FROM \"" + table + "$unreadable\"").Rows;
    ASSERT_FALSE(stretches.empty());
    // Works only for a key that held each number from 1 to total before the damage; a gap in the
    // original numbering would be reported as a lost row.
    const auto missing = c.Query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(total) + ") SELECT i FROM n WHERE i NOT IN (SELECT \"" + key + "\" FROM \"" +
                                 table + "\")")
                             .Rows;
    ASSERT_FALSE(missing.empty());
    for (const auto& m : missing) {
        const std::int64_t id = rtl::VarToInt64(m[0]);
        bool noted = false;
        // A null end is open: a stretch from null to 40 covers row 12 but not row 41, and one with
        // both ends null covers the whole table. It is enough that one stretch holds the row.
        for (const auto& s : stretches)
            noted = noted || (s[0].IsNull() && s[1].IsNull()) ||
                    ((s[0].IsNull() || id >= rtl::VarToInt64(s[0])) && (s[1].IsNull() || id <= rtl::VarToInt64(s[1])));
        EXPECT_TRUE(noted) << table << " row " << id;
    }
}

TEST(TableMender, RandomBytesOverAPageCostOnlyThatPagesRows)
{
    // One page of random bytes, header and all: a leaf of a 3 000-row
    // Coupons, or the only page of a small table. Every table is copied on
    // its own: the others whole, the damaged one with its readable rows,
    // its unreadable stretch noted.
    struct Case {
        const char* name;
        const char* table;
        const char* key;
        std::string pageQuery;
        int rows;
    };
    // Wares with five rows fits on one page, which is both root and leaf, so its damage can cost
    // the whole table. Coupons has many leaves and loses just one of them.
    const Case cases[] = {
        {"a leaf of Coupons", "Coupons", "ID",
         "SELECT pageno FROM dbstat WHERE name = 'Coupons' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 7",
         3000},
        {"the only page of Wares", "Wares", "Code", "SELECT rootpage FROM sqlite_master WHERE name = 'Wares'", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s(std::string("mender_random_") + c.table);
        // Coupons is filled in both cases, so in the Wares case there is a large healthy table
        // that must come through complete.
        s.Raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
              "INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"Nominals\") "
              "SELECT i, printf('Талон %05d', i), '10;20;50' FROM n");
        s.Raw("CREATE TABLE \"Notes\" (\"N\" INTEGER, \"T\" TEXT); INSERT INTO \"Notes\" VALUES (1, 'своя')");
        s.Garble(c.pageQuery, true);
        // Read after the damage and before the repair, so that a file left in place untouched can
        // be told from a rebuilt one.
        const std::string damaged = ReadWhole(s.Db());
        EXPECT_TRUE(s.Work()) << s.Tail();
        EXPECT_TRUE(s.Logged("Перестройка файла базы данных -- успешно перестроен")) << s.Tail();
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole database files.
        EXPECT_TRUE(ReadWhole(s.Db()) != damaged) << "the new file took the damaged one's place";
        // From here db names this connection. Writing db:: would still reach the namespace, since
        // a name before :: is not looked up among variables.
        db::TSqliteDeskConnection db(s.Db(), false);
        EXPECT_TRUE(db.IntegrityOk());
        EXPECT_EQ(s.Count("Notes"), 1) << "the other tables whole";
        if (std::string(c.table) != "Wares") {
            EXPECT_EQ(s.Count("Wares"), 5);
        }
        if (std::string(c.table) != "Coupons") {
            EXPECT_EQ(s.Count("Coupons"), 3000);
        }
        const int kept = s.Count(c.table);
        // For Wares nothing more is asked, as none of its rows may be readable. The lower bound
        // below applies to Coupons, where the other leaves survive.
        EXPECT_LT(kept, c.rows);
        if (std::string(c.table) == "Coupons") {
            EXPECT_GT(kept, c.rows / 2) << "the readable rows kept";
        }
        ExpectMissingRowsNoted(db, c.table, c.key, c.rows);
        EXPECT_TRUE(os::FileExists(s.Db() + ".before-repair-1")) << "the damaged file kept aside";
    }
}

// A page of garbage at the first, a middle or the last leaf of a table with
// row numbers, one with one integer key and one with a key of two columns:
// every row on the other pages is kept. The first and last leaves once
// emptied the table (the walk began from the key's lowest and highest
// values, which read those pages), and a key of two columns repaired
// nothing.
TEST(TableMender, APageOfGarbageAnywhereCostsOnlyTheRowsOnIt)
{
    // fill is the tail of a statement: the test puts in front of it a WITH clause that makes n(i)
    // with the numbers 1 to 3000.
    struct Table {
        const char* name;
        const char* fill;
        bool indexed;  // an index names every row: the loss is counted exactly
    };
    // The three tables stand for the three kinds of key. The bar codes are padded to 13 digits, so
    // their order as text is the order of i: row 7 gives 4600000000007.
    const Table tables[] = {
        {"ShopOrders",
         "INSERT INTO \"ShopOrders\" (\"BarCode\", \"Total\") SELECT printf('%013d', i), i FROM n", false},
        {"Coupons", "INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"Nominals\") SELECT i, printf('Талон %05d', i), "
                    "'10;20;50' FROM n",
         false},
        {"barcodes", "INSERT INTO \"barcodes\" (\"BarCode\", \"WareCode\", \"UnitCode\") "
                     "SELECT printf('46%011d', i), i % 7, 1 FROM n",
         true},
    };
    const char* const pages[] = {"first", "middle", "last"};
    for (const Table& t : tables) {
        for (const char* page : pages) {
            SCOPED_TRACE(std::string(t.name) + ", the " + page + " leaf");
            // The folder name carries table and page, so each of the nine runs has a station of
            // its own.
            Station s(std::string("mender_leaf_") + t.name + "_" + page);
            s.Raw(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) ") +
                  t.fill);
            s.Raw("CREATE TABLE \"Notes\" (\"N\" INTEGER, \"T\" TEXT); INSERT INTO \"Notes\" VALUES (1, 'своя')");
            // Shared by the outer query and the subquery that counts the leaves, so both look at
            // the same set of pages.
            const std::string leaves = std::string("FROM dbstat WHERE name = '") + t.name + "' AND pagetype = 'leaf'";
            std::string query = std::string("SELECT pageno, ncell ") + leaves + " ORDER BY path";
            // With 41 leaves the offset is 20, which picks the twenty-first, with 20 leaves on
            // either side.
            if (std::string(page) == "middle")
                query += " LIMIT 1 OFFSET (SELECT count(*) / 2 " + leaves + ")";
            else if (std::string(page) == "last")
                query = std::string("SELECT pageno, ncell ") + leaves + " ORDER BY path DESC";
            // The query for the middle leaf has its LIMIT already, and a second one would be a
            // syntax error; only the other two get it here.
            const int onPage = s.Garble(query + (std::string(page) == "middle" ? "" : " LIMIT 1"), true);
            ASSERT_GT(onPage, 0);
            EXPECT_TRUE(s.Work()) << s.Tail();
            EXPECT_TRUE(s.Logged("Перестройка файла базы данных -- успешно перестроен")) << s.Tail();
            EXPECT_TRUE(s.Logged(std::string("Проверка данных в таблице ") + t.name)) << s.Tail();
            // Exact equality checks both sides: no readable row is lost, and no row is made up
            // from the garbage.
            EXPECT_EQ(s.Count(t.name), 3000 - onPage) << "every readable row kept\n" << s.Tail();
            EXPECT_EQ(s.Count("Notes"), 1);
            EXPECT_EQ(s.Count("Wares"), 5);
            // The number lost can be known only from an index that still names the rows of the
            // unreadable page. Without one the log must admit that the count is unknown.
            if (t.indexed) {
                EXPECT_TRUE(s.Logged("Удалено разрушенных записей: " + std::to_string(onPage))) << s.Tail();
            } else {
                // No index names the rows: the count is not known, and the
                // closing line once said 0.
                EXPECT_TRUE(
                    s.Logged("Удалено разрушенных записей: число неизвестно (нечитаемых участков без счёта записей: 1)"))
                    << s.Tail();
            }
            db::TSqliteDeskConnection c(s.Db(), false);
            EXPECT_TRUE(c.IntegrityOk());
            EXPECT_EQ(s.State(t.name), TTableState::Sound);
        }
    }
}

// Two pages of garbage in a table keyed by several columns (sixteen of the
// station's tables are): apart, side by side, or the first and the last
// leaf. Every row on the other pages is kept (the walk by key once stopped
// at the first damaged page and went back from the end to the second, so
// everything between the two was lost), each damaged stretch is noted,
// and the closing line tells a count only where an index gives it.
TEST(TableMender, TwoDamagedPagesOfATableWithAKeyOfSeveralColumnsCostOnlyTheirRows)
{
    struct Case {
        const char* table;
        const char* fill;
        bool indexed;  // an index names every row: the loss is counted exactly
    };
    // Each fill gives a different pair for each i. For ctbl, 999 gives tank 1 level 999 and 1000
    // gives tank 2 level 0. For Relay, 1 and 2 give (1,1) and (1,0), and 3 gives (2,1). For
    // acctrans three clients share a minute: 3, 4 and 5 fall in minute 1 with clients 0, 1 and 2.
    static constexpr Case cases[] = {
        {"ctbl", "INSERT INTO \"ctbl\" (\"TankNo\", \"Level\", \"Volume\") SELECT 1 + i / 1000, i % 1000, 3 * i FROM n",
         false},
        {"Relay",
         "INSERT INTO \"Relay\" (\"RelayID\", \"WSID\", \"RelayNumber\", \"ECRName\") "
         "SELECT (i + 1) / 2, i % 2, i, printf('ККМ %05d', i) FROM n",
         false},
        {"acctrans",
         "INSERT INTO \"acctrans\" (\"TransTime\", \"ClientCode\", \"Amount\") "
         "SELECT datetime('2024-01-01', '+' || (i / 3) || ' minutes'), i % 3, i FROM n",
         false},
        {"barcodes",
         "INSERT INTO \"barcodes\" (\"BarCode\", \"WareCode\", \"UnitCode\") SELECT printf('46%011d', i), i % 7, 1 FROM n",
         true},
    };
    // The values index kPlaceNames and go into the folder name as 0, 1 and 2, so a new place must
    // be added at the same position in both lists.
    enum Place { kApart, kSideBySide, kFirstAndLast };
    static constexpr Place kPlaces[] = {kApart, kSideBySide, kFirstAndLast};
    static constexpr const char* kPlaceNames[] = {"apart", "side by side", "the first and the last"};
    for (const Case& t : cases) {
        for (const Place place : kPlaces) {
            SCOPED_TRACE(std::string(t.table) + ", " + kPlaceNames[place]);
            Station s(std::string("mender_two_") + t.table + "_" + std::to_string(place));
            s.Raw(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) ") + t.fill);
            s.Raw("CREATE TABLE \"Notes\" (\"N\" INTEGER, \"T\" TEXT); INSERT INTO \"Notes\" VALUES (1, 'своя')");
            // Taken once, before the first page is damaged, as the rows per page are needed later
            // for the expected loss.
            const auto leaves = s.Leaves(t.table);
            // The positions below need this many. With five leaves, the pair meant to be apart
            // would be 2 and 5 - 3 = 2, one page garbled twice.
            ASSERT_GE(leaves.size(), 6u);
            const std::size_t mid = leaves.size() / 2;
            // With 20 leaves the pairs are 2 and 17 when apart, 10 and 11 side by side, and 0 and
            // 19 for the two ends.
            const std::size_t a = place == kApart ? 2 : place == kSideBySide ? mid : 0;
            const std::size_t b = place == kApart ? leaves.size() - 3 : place == kSideBySide ? mid + 1 : leaves.size() - 1;
            s.GarblePage(leaves[a].first);
            s.GarblePage(leaves[b].first);
            const int onPages = leaves[a].second + leaves[b].second;
            EXPECT_TRUE(s.Work()) << s.Tail();
            EXPECT_TRUE(s.Logged("Перестройка файла базы данных -- успешно перестроен")) << s.Tail();
            EXPECT_EQ(s.Count(t.table), 3000 - onPages) << "every readable row kept\n" << s.Tail();
            EXPECT_EQ(s.Count("Notes"), 1);
            EXPECT_EQ(s.Count("Wares"), 5);
            // Holds for neighbouring pages as well: their stretches are noted separately and not
            // joined into one.
            EXPECT_EQ(s.Column("SELECT count(*) FROM \"" + std::string(t.table) + "$unreadable\""),
                      std::vector<std::string>{"2"})
                << "one stretch for each damaged page";
            if (t.indexed) {
                EXPECT_TRUE(s.Logged("Удалено разрушенных записей: " + std::to_string(onPages))) << s.Tail();
            } else {
                EXPECT_TRUE(
                    s.Logged("Удалено разрушенных записей: число неизвестно (нечитаемых участков без счёта записей: 2)"))
                    << s.Tail();
            }
            db::TSqliteDeskConnection c(s.Db(), false);
            EXPECT_TRUE(c.IntegrityOk());
            EXPECT_EQ(s.State(t.table), TTableState::Sound);
        }
    }
}

// A damaged page of the desktop layer's own list of indexes: every table
// failed on that list, nothing was repaired and the programs then stopped
// at start on it. The list is made anew: from the schema for its tables,
// from the file's own indexes for a table of our own.
TEST(TableMender, ADamagedPageOfTheIndexListIsMadeAnew)
{
    Station s("mender_desk_indexes");
    // A table outside the schema gets a real index and its entry in the list. The schema knows
    // nothing of it, so the entry can come back only from the index in the file.
    s.Raw("CREATE TABLE \"Notes\" (\"N\" INTEGER, \"T\" TEXT); INSERT INTO \"Notes\" VALUES (1, 'своя'); "
          "CREATE INDEX \"Notes.ByText\" ON \"Notes\" (\"T\"); "
          "INSERT INTO desk_indexes VALUES ('Notes', 'ByText', 'T')");
    // Each entry becomes one text such as Notes.ByText:T. The fixed order matters because the list
    // is compared again after the repair, and the new one may store its entries in another order.
    const auto before = s.Column("SELECT table_name || '.' || index_name || ':' || fields FROM desk_indexes "
                                 "ORDER BY 1 COLLATE NOCASE");
    // Makes sure the list held entries worth losing, so that the comparison at the end means
    // something.
    ASSERT_GT(before.size(), 20u);
    const auto pages = s.Leaves(db::kDeskIndexTable);
    ASSERT_FALSE(pages.empty());
    // The middle leaf, or the single one if there is just one: 1 / 2 gives index 0.
    s.GarblePage(pages[pages.size() / 2].first);
    const std::string damaged = ReadWhole(s.Db());
    EXPECT_TRUE(s.Work()) << s.Tail();
    EXPECT_TRUE(s.Logged("Перестройка файла базы данных -- успешно перестроен")) << s.Tail();
    EXPECT_TRUE(s.Logged("Проверка таблицы desk_indexes -- ВОССТАНОВЛЕНИЕ НЕВОЗМОЖНО")) << s.Tail();
    EXPECT_TRUE(s.Logged("Список индексов desk_indexes составлен заново по схеме и индексам файла")) << s.Tail();
    EXPECT_TRUE(ReadWhole(s.Db()) != damaged);
    EXPECT_EQ(s.Column("SELECT table_name || '.' || index_name || ':' || fields FROM desk_indexes "
                       "ORDER BY 1 COLLATE NOCASE"),
              before)
        << "every entry back";
    db::TSqliteDeskConnection c(s.Db(), false);
    EXPECT_TRUE(c.IntegrityOk());
    // A bad index list used to fail the check of tables that were themselves whole, so each table
    // of the schema is verified, not only those with rows.
    for (const auto& table : sdb::StationSchema())
        EXPECT_EQ(VerifyTable(c, table.Name).State, TTableState::Sound) << table.Name;
    EXPECT_EQ(s.Count("Wares"), 5);
    EXPECT_EQ(s.Count("Notes"), 1);
    // As a program opens the database at start.
    EXPECT_TRUE(sdb::CompleteStationSchema(c).empty());
}

// The new file and the copy kept aside are no more readable than the
// damaged database was.
TEST(TableMender, TheRebuiltFileAndItsCopyKeepTheDatabasesMode)
{
    Station s("mender_mode");
    s.Raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO \"Coupons\" (\"ID\", \"Name\") SELECT i, printf('Талон %05d', i) FROM n");
    s.Garble("SELECT pageno FROM dbstat WHERE name = 'Coupons' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 3",
             true);
    // Set after the damage and before the repair, so the mender meets this mode. Under the usual
    // umask of 022 a plainly created file would be 0644, open to everyone, and the check below
    // would catch it.
    ASSERT_EQ(::chmod(s.Db().c_str(), 0640), 0);
    EXPECT_TRUE(s.Work()) << s.Tail();
    for (const std::string& file : {s.Db(), s.Db() + ".before-repair-1"}) {
        // The word struct is needed because the function stat hides the type of the same name.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, 0640u) << file;
    }
}

TEST(TableMender, ATableOffTheSchemaIsRebuiltFromIt)
{
    Station s("mender_definition");
    // An older build's table: a column short, its type wrong, no key.
    s.Raw("CREATE TABLE \"UnitDict$old\" AS SELECT * FROM \"UnitDict\"; DROP TABLE \"UnitDict\"; "
          "CREATE TABLE \"UnitDict\" (\"Code\" INTEGER, \"Name\" TEXT); "
          "INSERT INTO \"UnitDict\" VALUES (1, 'Иванов'), (2, 'Петров'); DROP TABLE \"UnitDict$old\"");
    const sdb::TSchemaTable* unit = sdb::FindSchemaTable("UnitDict");
    ASSERT_NE(unit, nullptr);
    // The rows can be read and only the definition is wrong, so this is a matter for rebuilding
    // one table, not the file.
    ASSERT_EQ(s.State("UnitDict"), TTableState::Repairable);
    EXPECT_TRUE(s.Work());
    EXPECT_EQ(s.State("UnitDict"), TTableState::Sound);
    db::TSqliteDeskConnection c(s.Db(), false);
    const auto rows = c.Query("SELECT \"Code\", \"Name\" FROM \"UnitDict\" ORDER BY 1").Rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rtl::VarToStr(rows[1][1]), "Петров");
    // The new table takes its columns from the schema, while the old rows filled just the two that
    // they had.
    EXPECT_EQ(c.Query("PRAGMA table_info(\"UnitDict\")").Rows.size(), unit->Fields.size());
}

TEST(TableMender, RebuildKeepsTheCounterAndReplacesOnlyAtCommit)
{
    Station s("mender_commit");
    // This one connection carries the whole test, because RebuildTable works inside a transaction
    // that its caller opens and ends.
    db::TSqliteDeskConnection c(s.Db(), false);
    c.BeginTransaction();
    // A table that does not exist is an exception, not a count of 0. The transaction is still open
    // after it, and the caller has to roll it back before beginning another.
    EXPECT_THROW(RebuildTable(c, "NoSuchTableAnywhere"), std::exception);
    c.Rollback();
    // A table the schema knows, rebuilt inside a transaction the caller
    // then abandons: the old table is back as it was.
    c.BeginTransaction();
    // Returns the number of rows carried over. It must not commit by itself, or the rollback below
    // could no longer bring back the old table.
    EXPECT_EQ(RebuildTable(c, "Wares"), 5);
    c.Rollback();
    EXPECT_EQ(VerifyTable(c, "Wares").State, TTableState::Sound);
    EXPECT_EQ(rtl::VarToInt(c.Query("SELECT count(*) FROM \"Wares\"").Rows[0][0]), 5);
}

TEST(TableMender, CopyRebuildsTheTableAndWaresKeepsItsBarcodeIndex)
{
    Station s("mender_copy");
    // Naming a table rebuilds it even though it is sound, so this run has work to do on an
    // undamaged station.
    EXPECT_TRUE(s.Work(false, "Wares"));
    EXPECT_TRUE(s.Logged("Воссоздание таблицы Wares -- успешно выполнено"));
    EXPECT_EQ(s.Count("Wares"), 5);
    EXPECT_EQ(s.State("Wares"), TTableState::Sound) << "every index of the schema, ByBarCode included";
    db::TSqliteDeskConnection c(s.Db(), false);
    EXPECT_EQ(c.Query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'Wares.ByBarCode'").Rows.size(), 1u);
    s.log.clear();
    EXPECT_FALSE(s.Work(false, "NoSuchTable"));
    bool said = false;
    // The text of the exception follows the prefix and is left open, so only the beginning of the
    // line is compared.
    for (const std::string& l : s.log)
        said = said || l.rfind("Воссоздание таблицы NoSuchTable -- не удалось: Исключение: ", 0) == 0;
    EXPECT_TRUE(said) << s.Tail();
}

TEST(TableMender, FixLangRebuildsTablesWithOtherCollations)
{
    Station s("mender_fixlang");
    s.Raw("DROP TABLE \"UnitDict\"; CREATE TABLE \"UnitDict\" (\"Code\" INTEGER, \"Name\" CHAR(50) COLLATE BINARY)");
    {
        // The block closes this connection before the mender runs, and so before the table is
        // replaced.
        db::TSqliteDeskConnection c(s.Db(), false);
        EXPECT_FALSE(WrongCollations(c, "UnitDict").empty());
        // Wares was made by the schema and must not be reported, or a run with the switch would
        // rebuild tables that are right.
        EXPECT_TRUE(WrongCollations(c, "Wares").empty());
    }
    EXPECT_TRUE(s.Work(false, {}, true));
    EXPECT_TRUE(s.Logged("Проверяем языковые настройки таблиц"));
    db::TSqliteDeskConnection c(s.Db(), false);
    EXPECT_TRUE(WrongCollations(c, "UnitDict").empty());
    // The second run must find nothing to do: a rebuild that left the wrong collation behind would
    // show up here as a repeated repair.
    s.log.clear();
    EXPECT_TRUE(s.Work(false, {}, true));
    EXPECT_TRUE(s.Logged("Языковые настройки таблиц исправны"));
}

TEST(TableMender, KnownIndexesAreMadeAgain)
{
    Station s("mender_known");
    ASSERT_EQ(KnownIndexes().size(), 2u);
    // Index and list entry go together, so the list and the file agree with each other and only
    // the schema or the known indexes can tell that one is missing.
    s.Raw("DROP INDEX \"Accounts.IxByClient\"; DELETE FROM desk_indexes WHERE index_name = 'IxByClient'");
    // Rebuilding everything makes the schema's indexes; the check of the
    // known ones then finds it there.
    EXPECT_TRUE(s.Work(true));
    EXPECT_EQ(s.State("Accounts"), TTableState::Sound);
    // The same damage again, as the full rebuild has mended it. This time an ordinary run must
    // notice it by itself.
    s.Raw("DROP INDEX \"Accounts.IxByClient\"; DELETE FROM desk_indexes WHERE index_name = 'IxByClient'");
    s.log.clear();
    EXPECT_TRUE(s.Work());
    // The log spells this table in lower case, and Logged compares letter by letter, so Accounts
    // would not match here.
    EXPECT_TRUE(s.Logged("Проверка таблицы accounts -- ПОДЛЕЖИТ ВОССТАНОВЛЕНИЮ"));
    EXPECT_EQ(s.State("Accounts"), TTableState::Sound);
    // Dropped below the desktop layer, its bookkeeping row left behind: the
    // index is missing all the same, and made again.
    s.Raw("DROP INDEX \"Accounts.IxByClient\"");
    s.log.clear();
    EXPECT_EQ(s.State("Accounts"), TTableState::Repairable);
    EXPECT_TRUE(s.Work());
    EXPECT_TRUE(s.Logged("Проверка таблицы accounts -- ПОДЛЕЖИТ ВОССТАНОВЛЕНИЮ")) << s.Tail();
    EXPECT_EQ(s.State("Accounts"), TTableState::Sound);
    db::TSqliteDeskConnection c(s.Db(), false);
    // Looks in SQLite's own catalogue, since the entry in the list survived this time and would
    // prove nothing.
    EXPECT_FALSE(c.Query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'Accounts.IxByClient' COLLATE NOCASE").Rows.empty());
}

TEST(TableMender, AFolderWithoutADatabase)
{
    Station s("mender_empty");
    const std::string empty = s.dir + "/empty";
    os::ForceFolders(empty);
    std::vector<std::string> log;
    // The lines go to the log of this test, not to the station's, so Tail and Logged would not see
    // them.
    TTableMender mender({empty, s.locks, {}}, [&](const std::string& l) { log.push_back(l); });
    EXPECT_FALSE(mender.Work(false, {}, false));
    // Only the last line is fixed here; the run may say other things before it. back() needs at
    // least one line in the log.
    EXPECT_EQ(log.back(), "Не найдены таблицы базы данных");
    log.clear();
    TTableMender missing({s.dir + "/none", s.locks, {}}, [&](const std::string& l) { log.push_back(l); });
    EXPECT_FALSE(missing.Work(false, {}, false));
    // The whole log is compared: with no folder the run ends after a single line.
    EXPECT_EQ(log, std::vector<std::string>{"Не найден каталог базы данных: " + s.dir + "/none"});
}

TEST(TableMender, TheLogFileGetsEachLineOnce)
{
    Station s("mender_log");
    // The station does not make this folder, so the first call below must succeed without finding
    // it there.
    const std::string logs = s.dir + "/logs";
    ASSERT_TRUE(AppendLog(logs, {"первый запуск"}));
    // A second call adds to the file and does not replace it, and one call may bring several
    // lines.
    ASSERT_TRUE(AppendLog(logs, {"второй запуск", "конец"}));
    std::ifstream in(logs + "/tablemender.log");
    std::stringstream text;
    text << in.rdbuf();
    // The lines are written as given, each ended by a line break and with no time or other prefix
    // added.
    EXPECT_EQ(text.str(), "первый запуск\nвторой запуск\nконец\n");
}

}  // namespace
}  // namespace tools::tablemender

/*
 * Runs the file-level operations on a station database against real SQLite files in fresh test
 * folders: telling a station folder from others, deleting tables by mask, archiving, restoring,
 * and clearing up after an interrupted restore. Connections sit in inner blocks where the file is
 * about to be replaced or inspected, so they are closed by then. The restore tests take the
 * station lock in a folder of their own and pass that folder to the function under test, so both
 * compete for one lock. What an operation did is read back through a connection or from the files
 * on disk.
 */
#include "data/db/station_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/db/desk_sql.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace {

namespace sdb = data::stationdb;
using rtl::Variant;

int Count(db::IDeskConnection& c, const std::string& table)
{
    return rtl::VarToInt(c.Query("SELECT count(*) FROM " + db::QuoteIdent(table)).Rows[0][0]);
}

// SQLite's own tables and the desk_indexes bookkeeping table are left out, so an expected list
// names just what a test created. The ORDER BY makes the result comparable with a plain vector.
std::vector<std::string> Tables(db::IDeskConnection& c)
{
    std::vector<std::string> out;
    for (const auto& r : c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                 "AND name <> 'desk_indexes' ORDER BY name").Rows)
        out.push_back(rtl::VarToStr(r[0]));
    return out;
}

TEST(StationDb, TellsAStationFolder)
{
    std::string dir = os::testing::FreshTestFolder("stationdb_folder");
    const std::string other = dir + "/other";
    os::ForceFolders(other);
    {
        db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
        c.Exec("CREATE TABLE t (a INTEGER)");
    }
    // This file has the right name and the wrong content, so a check that went by the name alone
    // would fail the second row below.
    FILE* f = std::fopen((other + "/station.db3").c_str(), "wb");
    std::fputs("not a database at all", f);
    std::fclose(f);
    const struct {
        const char* name;
        std::string folder;
        bool station;
    } rows[] = {{"folder with the database", dir, true},
                {"file of that name that is not SQLite", other, false},
                {"missing folder", dir + "/missing", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sdb::IsStationFolder(row.folder), row.station);
    }
}

TEST(StationDb, WildcardDeleteDropsMatchingTables)
{
    std::string dir = os::testing::FreshTestFolder("stationdb_delete");
    db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
    for (const char* t : {"TmpA", "TmpB", "Wares", "Tmp"})
        db::DeskSql::Execute(c, std::string("CREATE TABLE ") + t + " (a INTEGER, PRIMARY KEY (a))");
    // The index gives TmpA an entry in desk_indexes. The last check of this test expects the entry
    // to go with the table, as a leftover would describe an index that no longer exists.
    db::DeskSql::Execute(c, "CREATE INDEX ByA ON TmpA (a)");
    // The rows share one database and run in this order, so each list of survivors starts from the
    // one before. "tmp?.DB" takes TmpA and TmpB but leaves Tmp, because the question mark needs
    // exactly one character; "Tmp*.*" then takes Tmp, as the star also matches nothing.
    const struct {
        const char* name;
        const char* mask;
        int dropped;
        std::vector<std::string> left;
    } rows[] = {{"nothing matches", "Zz*.db", 0, {"Tmp", "TmpA", "TmpB", "Wares"}},
                {"prefix mask with extension, any case", "tmp?.DB", 2, {"Tmp", "Wares"}},
                {"any extension", "Tmp*.*", 1, {"Wares"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sdb::DeleteTables(c, row.mask), row.dropped);
        EXPECT_EQ(Tables(c), row.left);
    }
    EXPECT_EQ(rtl::VarToInt(c.Query("SELECT count(*) FROM desk_indexes WHERE table_name = 'TmpA'").Rows[0][0]), 0);
}

TEST(StationDb, ArchiveAndRestoreRoundTripUnderTheLock)
{
    std::string dir = os::testing::FreshTestFolder("stationdb_restore");
    const std::string lockDir = dir + "/locks";
    os::ForceFolders(lockDir);
    ::chmod(lockDir.c_str(), 0700);
    const std::string archive = dir + "/backup.db3";
    {
        db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
        db::DeskSql::Execute(c, "CREATE TABLE Wares (Code INTEGER, Name CHAR(20), PRIMARY KEY (Code))");
        c.Exec("INSERT INTO Wares VALUES (1, 'Бензин')");
        sdb::Archive(c, archive);
        // Work after the archive, which the restore must undo.
        c.Exec("INSERT INTO Wares VALUES (2, 'Ёлка')");
        c.Exec("CREATE TABLE Later (a INTEGER)");
    }
    // A finished archive is one file that can be carried off alone: no write-ahead log beside it
    // and no temporary name left over.
    EXPECT_FALSE(os::FileExists(archive + "-wal"));
    EXPECT_FALSE(os::FileExists(archive + ".tmp"));

    {
        // The lock has the name and folder that Restore uses, so Restore finds it taken and
        // throws. The count of 2 shows that the ware added after the archive is still there.
        os::InstanceLock holder(sdb::StationLockName(dir), lockDir);
        ASSERT_EQ(holder.TryAcquire(), os::InstanceLock::Status::Acquired);
        EXPECT_THROW(sdb::Restore(dir, archive, lockDir), db::EDatabaseError);
        db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
        EXPECT_EQ(Count(c, "Wares"), 2) << "a refused restore leaves the database alone";
    }

    // The holder's lock went with the block above; while it was held, the successful restore below
    // would be refused too.
    EXPECT_THROW(sdb::Restore(dir, dir + "/missing.db3", lockDir), db::EDatabaseError);
    sdb::Restore(dir, archive, lockDir);
    EXPECT_FALSE(os::FileExists(sdb::StationDbPath(dir) + ".restore"));
    db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
    // One ware and no Later table show that the restore puts the archived database in place as a
    // whole and does not merge it into the current one.
    EXPECT_EQ(Count(c, "Wares"), 1);
    EXPECT_EQ(Tables(c), (std::vector<std::string>{"Wares"}));
    EXPECT_EQ(rtl::VarToStr(c.Query("SELECT Name FROM Wares").Rows[0][0]), "Бензин");
    EXPECT_TRUE(c.IntegrityOk());
}

// A restore killed while it copied leaves station.db3.restore (as large as
// the database) beside it; the next start removes it, with its side files,
// but not while a restore holds the station lock.
TEST(StationDb, AnInterruptedRestoresCopyGoesAtTheNextStart)
{
    std::string dir = os::testing::FreshTestFolder("stationdb_leftovers");
    const std::string lockDir = dir + "/locks";
    os::ForceFolders(lockDir);
    ::chmod(lockDir.c_str(), 0700);
    {
        db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
        c.Exec("CREATE TABLE t (a INTEGER)");
    }
    const std::string copy = sdb::StationDbPath(dir) + ".restore";
    // The content is no database at all, so the removal has to work without opening the copy.
    auto leave = [&](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("half a copy", f);
        std::fclose(f);
    };
    EXPECT_FALSE(sdb::RemoveRestoreLeftovers(dir, lockDir)) << "nothing left behind";
    leave(copy);
    leave(copy + "-journal");
    {
        // The result is false here although files are lying there, just as it was with nothing to
        // remove. Once the block releases the lock, the same call returns true.
        os::InstanceLock restoring(sdb::StationLockName(dir), lockDir);
        ASSERT_EQ(restoring.TryAcquire(), os::InstanceLock::Status::Acquired);
        EXPECT_FALSE(sdb::RemoveRestoreLeftovers(dir, lockDir));
        EXPECT_TRUE(os::FileExists(copy)) << "a restore under way keeps its copy";
    }
    EXPECT_TRUE(sdb::RemoveRestoreLeftovers(dir, lockDir));
    EXPECT_FALSE(os::FileExists(copy));
    EXPECT_FALSE(os::FileExists(copy + "-journal"));
    EXPECT_TRUE(os::FileExists(sdb::StationDbPath(dir))) << "the database stays";
    leave(copy + "-wal");
    EXPECT_TRUE(sdb::RemoveRestoreLeftovers(dir, lockDir)) << "a side file alone goes too";
    EXPECT_FALSE(os::FileExists(copy + "-wal"));
}

TEST(StationDb, RefusesAnArchiveThatIsNotADatabase)
{
    std::string dir = os::testing::FreshTestFolder("stationdb_badarchive");
    const std::string lockDir = dir + "/locks";
    os::ForceFolders(lockDir);
    ::chmod(lockDir.c_str(), 0700);
    {
        db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
        c.Exec("CREATE TABLE t (a INTEGER)");
    }
    const struct {
        const char* name;
        // The explicit length of 16 keeps the zero byte that ends the SQLite header; built from
        // the bare literal, the string would stop at 15 bytes. The second row is thus 216 bytes
        // long and starts like a database, so looking at the header is not enough to refuse it.
        std::string bytes;
    } rows[] = {{"text file", "hello"},
                {"SQLite header then garbage", std::string("SQLite format 3\0", 16) + std::string(200, '\x7f')}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bad = dir + "/bad.db3";
        FILE* f = std::fopen(bad.c_str(), "wb");
        std::fwrite(row.bytes.data(), 1, row.bytes.size(), f);
        std::fclose(f);
        EXPECT_THROW(sdb::Restore(dir, bad, lockDir), db::EDatabaseError);
        EXPECT_FALSE(os::FileExists(sdb::StationDbPath(dir) + ".restore"));
        db::TSqliteDeskConnection c(sdb::StationDbPath(dir));
        EXPECT_EQ(Tables(c), (std::vector<std::string>{"t"}));
    }
}

}  // namespace

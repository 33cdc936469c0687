// Restoring the station database from the archiver's archives: the last
// archive and the archive lists, the restore with the "restoring" archive
// of the current state, and a damaged archive or an aborted restore leaving
// the current database as it was.
#include "data/archive/db_restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

namespace fs = std::filesystem;
using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

// A demo station to archive, change and restore. It keeps no connection open: each method opens
// its own and closes it on return, because a restore replaces the database file.
struct TRestoreStation {
    explicit TRestoreStation(const std::string& name)
        : folder(os::testing::FreshTestFolder(name) + "/"), demo(stationdb::BuildDemoStation(folder + "station"))
    {
        fs::create_directories(folder + "temp");
        fs::create_directories(folder + "lock");
        // Replaces the permission bits instead of adding to them, so the folder is open to its
        // owner alone whatever the umask is.
        fs::permissions(folder + "lock", fs::perms::owner_all, fs::perm_options::replace);
        // The contents tell the two states apart: "archived" here, "changed" after Change. Reading
        // the file shows which state is in place.
        WriteFileBytes(demo.DbFolder + "shift.ini", "archived");
        params.stationFolder = demo.StationFolder;
        params.folders = {folder + "arch/"};
        params.maxRelayCount = 5;
        params.minFreeDriveSpace = 0;
    }
    // An archive of the station as it is now, with a Firebird backup in it.
    std::string Archive(std::int32_t relay)
    {
        // Open only while the archive is made and closed on return, before a test goes on to
        // restore.
        db::TSqliteDeskConnection connection(demo.DbPath, false);
        TBackupSources s;
        s.station = &connection;
        s.dbFolder = demo.DbFolder;
        s.stationFolder = demo.StationFolder;
        s.tempFolder = folder + "temp";
        // Leaves known bytes in the archive, so a test can check that the restore hands the very
        // same file to its own Firebird hook.
        s.firebirdBackup = [](const std::string& file, std::string&) {
            WriteFileBytes(file, "shop backup");
            return true;
        };
        TDBBackupMaker maker(relay, {}, {}, {}, true, s);
        maker.SetParams(params);
        maker.Execute();
        EXPECT_EQ(maker.ErrorCount(), 0);
        // Works the path out from the relay number: 4 gives "4/rud_db_4.packed". This holds for
        // the first archive of a number in a station; a second one would be stored under "4.1",
        // and this path would still name the first.
        return folder + "arch/__RUD__DB__BACKUP__/" + std::to_string(relay) + "/rud_db_" + std::to_string(relay) +
               ".packed";
    }
    // A change after the archive: a row and the settings file.
    void Change()
    {
        // Leaves three marks that the archive lacks: a new table, other contents in shift.ini, and
        // a settings file that was not there before.
        db::TSqliteDeskConnection connection(demo.DbPath, false);
        connection.Exec("CREATE TABLE \"after_archive\" (\"x\" INTEGER)");
        WriteFileBytes(demo.DbFolder + "shift.ini", "changed");
        WriteFileBytes(demo.DbFolder + "extra.cfg", "not in the archive");
    }
    // Looks for the table Change adds. True means the current database is still in place, false
    // that the archive's has replaced it. The new connection makes sure the file is read as it is
    // now.
    bool Changed()
    {
        db::TSqliteDeskConnection connection(demo.DbPath, false);
        return !connection.Query("SELECT name FROM sqlite_master WHERE name = 'after_archive'").Rows.empty();
    }
    // Uses params as they stand at the call, so a test that needs other settings has to change
    // them first.
    TDBRestorer Restorer(TRestoreHooks hooks)
    {
        return TDBRestorer(params, demo.StationFolder, demo.DbFolder, folder + "temp", folder + "lock", std::move(hooks));
    }
    std::string folder;
    stationdb::TDemoStation demo;
    TArchivingParams params;
};

// The full round trip: archive, change, restore, and then a check of each mark Change left and
// each place the restore touches.
TEST(DBRestore, RestoresTheArchiveAfterArchivingTheCurrentState)
{
    TRestoreStation st("restore_round_trip");
    const std::string archive = st.Archive(4);
    st.Change();
    std::vector<std::string> status;
    std::string firebird;
    TRestoreHooks hooks;
    hooks.status = [&](const std::string& t) { status.push_back(t); };
    // Reads the file inside the hook, because the working folder is empty again once the restore
    // has ended.
    hooks.firebirdRestore = [&](const std::string& file, std::string&) {
        firebird = ReadFileBytes(file);
        return true;
    };
    st.Restorer(hooks).RestoreArchive(archive);
    EXPECT_FALSE(st.Changed());
    EXPECT_EQ(ReadFileBytes(st.demo.DbFolder + "shift.ini"), "archived");
    EXPECT_FALSE(fs::exists(st.demo.DbFolder + "extra.cfg")) << "the settings files are the archive's";
    EXPECT_EQ(firebird, "shop backup");
    // The archive of the state before has no relay number, so it gets a folder and a file name of
    // its own. TDBBackupMaker::IsBackupDir refuses "restoring", so these do not count as numbered
    // archives.
    EXPECT_TRUE(fs::exists(st.folder + "arch/__RUD__DB__BACKUP__/restoring/rud_db_unknown_relay.packed"))
        << "the state before the restore is kept";
    // Only the last status is pinned; the steps before it may be worded freely.
    EXPECT_EQ(status.back(), "Восстановление успешно завершено");
    EXPECT_TRUE(fs::is_empty(st.folder + "temp"));
}

// The front database of the main computer goes into the archive through
// its own copy and comes back with it.
TEST(DBRestore, TheFrontDatabaseIsArchivedAndRestored)
{
    TRestoreStation st("restore_front_db");
    // The same constant names the file in the database folder and its entry in the archive.
    const std::string front = st.demo.DbFolder + kFrontDbArchiveName;
    // Opens the file anew for each count, since the restore replaces it between two calls.
    auto rows = [&] {
        db::TSqliteDeskConnection c(front, false);
        return rtl::VarToStr(c.Query("SELECT count(*) FROM \"jobs\"").Rows[0][0]);
    };
    {
        // Here the file has to be created, hence the true; the connections that follow open what
        // is there. The block closes it before archiving starts.
        db::TSqliteDeskConnection c(front, true);
        c.Exec("CREATE TABLE \"jobs\" (\"id\" INTEGER)");
        c.Exec("INSERT INTO \"jobs\" VALUES (1)");
    }
    db::TSqliteDeskConnection connection(st.demo.DbPath, false);
    TBackupSources s;
    s.station = &connection;
    s.dbFolder = st.demo.DbFolder;
    s.stationFolder = st.demo.StationFolder;
    s.tempFolder = st.folder + "temp";
    s.frontBackup = FrontDbFileBackup(st.demo.DbFolder);
    std::vector<std::string> messages;
    TDBBackupMaker maker(6, {}, {}, [&](const std::string& text, int) { messages.push_back(text); }, true, s);
    maker.SetParams(st.params);
    maker.Execute();
    EXPECT_EQ(maker.ErrorCount(), 0);
    for (const std::string& m : messages)
        EXPECT_EQ(m.find("POS"), std::string::npos) << m;
    const std::string archive = st.folder + "arch/__RUD__DB__BACKUP__/6/rud_db_6.packed";
    {
        db::TSqliteDeskConnection c(front, false);
        c.Exec("INSERT INTO \"jobs\" VALUES (2)");
    }
    // Makes sure the second row was really written. Otherwise the count of 1 after the restore
    // would prove nothing.
    ASSERT_EQ(rows(), "2");
    // With no hooks at all the restore still runs: neither a status nor a Firebird receiver is
    // required.
    st.Restorer({}).RestoreArchive(archive);
    EXPECT_EQ(rows(), "1") << "the archive's front database";
}

// Three archives that cannot be used, tried one after another on the same changed station, and
// then a good one whose Firebird part fails.
TEST(DBRestore, FailuresLeaveTheCurrentDatabase)
{
    TRestoreStation st("restore_failures");
    const std::string good = st.Archive(4);
    st.Change();
    // Only this copy is damaged. The good archive stays whole for the last part of the test.
    std::string bytes = ReadFileBytes(good);
    // Inside the packed data (the directory is the last part of the file).
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    // The changed byte is certain to differ, since XOR with a value other than zero alters it,
    // while the file keeps its length.
    WriteFileBytes(st.folder + "damaged.packed", bytes);
    WriteFileBytes(st.folder + "empty.packed", "");
    // The hook is empty in these rows, so the failure can only come from the archive.
    struct Case {
        const char* name;
        std::string archive;
        std::function<bool(const std::string&, std::string&)> firebird;
    } cases[] = {
        {"damaged archive", st.folder + "damaged.packed", {}},
        {"no archive", st.folder + "missing.packed", {}},
        {"not an archive", st.folder + "empty.packed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRestoreHooks hooks;
        hooks.firebirdRestore = c.firebird;
        // The kind of exception is left open, as a missing file and damaged data may fail in
        // different ways. What counts is that the restore throws and that the three marks of
        // Change are still there.
        EXPECT_ANY_THROW(st.Restorer(hooks).RestoreArchive(c.archive));
        EXPECT_TRUE(st.Changed());
        EXPECT_EQ(ReadFileBytes(st.demo.DbFolder + "shift.ini"), "changed");
        EXPECT_TRUE(fs::exists(st.demo.DbFolder + "extra.cfg"));
    }
    // A failed Firebird restore is reported.
    TRestoreHooks hooks;
    // False reports the failure, and the text put into log has to reach the user as part of the
    // error message.
    hooks.firebirdRestore = [](const std::string&, std::string& log) {
        log = "gbak: cannot attach";
        return false;
    };
    try {
        st.Restorer(hooks).RestoreArchive(good);
        // Reached only when the restore did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Ошибка восстановления БД Firebird из архива: \r\ngbak: cannot attach"),
                  std::string::npos);
    }
}

// An unpacker whose end cannot be told (a signal ended it) stops the
// restore with the restore's own words, the current database kept.
TEST(DBRestore, AnUnpackerEndedBySignalIsToldSo)
{
    TRestoreStation st("restore_unpacker_killed");
    st.Change();
    // The flag and both commands are needed for the external unpacker to be used, so a pack
    // command is given too, one that does nothing and succeeds.
    st.params.internalPack = false;
    st.params.externalPackCmd = "true %%A %%L";
    // The quotes keep the script together as one argument. In it "$$" is the shell's own process
    // number, so the shell kills itself and ends without an exit code.
    st.params.externalUnpackCmd = "sh -c \"kill -9 $$\" %%A";
    // The contents do not matter, as the unpacker ends before reading them.
    WriteFileBytes(st.folder + "some.packed", "x");
    try {
        st.Restorer({}).RestoreArchive(st.folder + "some.packed");
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        // Compared as a whole: the user gets this sentence and no made-up exit code.
        EXPECT_STREQ(e.what(), "Не удалось узнать код завершения процесса архиватора");
    }
    EXPECT_TRUE(st.Changed());
}

// Both answers to the question are tried, each on a station of its own, because going on replaces
// the database.
TEST(DBRestore, AFailedArchiveOfTheCurrentStateAsksWhetherToAbort)
{
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "aborted" : "goes on");
        TRestoreStation st(abort ? "restore_abort" : "restore_go_on");
        // The archive has to be made before maxRelayCount becomes 0 below, as with archiving off
        // there would be none to restore.
        const std::string archive = st.Archive(4);
        st.Change();
        st.params.maxRelayCount = 0;  // archiving off: no archive of the current state
        std::string asked;
        TRestoreHooks hooks;
        // True stops the restore with EAbort and the database untouched; false lets it go on
        // without an archive of the current state.
        hooks.abortRestore = [&](const std::string& q) {
            asked = q;
            return abort;
        };
        if (abort) {
            EXPECT_THROW(st.Restorer(hooks).RestoreArchive(archive), rtl::EAbort);
            EXPECT_TRUE(st.Changed());
        } else {
            st.Restorer(hooks).RestoreArchive(archive);
            EXPECT_FALSE(st.Changed());
        }
        // Searching backwards from position 0 can only match at the start, so this checks the
        // beginning of the question and leaves its remaining text open.
        EXPECT_EQ(asked.rfind("Архивирование текущего состояния БД не было выполнено.\r\nВ случае продолжения", 0), 0u)
            << asked;
    }
}

// Builds the folders by hand with files of a few bytes, since the lists go by names and times and
// do not open the archives.
TEST(DBRestore, LastArchiveAndArchiveLists)
{
    const std::string dir = os::testing::FreshTestFolder("restore_lists") + "/";
    const std::string station = dir + "station/";
    // No archive at all gives an empty path, not an exception.
    EXPECT_EQ(LastArchive(station), "");
    for (const char* f : {"cur", "atexit", "prev"}) WriteFileBytes((fs::create_directories(station + "backup/" + f), station + "backup/" + f + "/lastbkp.packed"), f);
    // The archive made at exit is chosen although there is one in cur and the one in prev was
    // written last.
    EXPECT_EQ(LastArchive(station), station + "backup/atexit/lastbkp.packed");

    TArchivingParams p;
    p.folders = {dir + "a/", dir + "b/"};
    fs::create_directories(dir + "a/__RUD__DB__BACKUP__/7");
    fs::create_directories(dir + "a/__RUD__DB__BACKUP__/12");
    WriteFileBytes(dir + "a/__RUD__DB__BACKUP__/7/rud_db_7.packed", "7");
    WriteFileBytes(dir + "a/__RUD__DB__BACKUP__/12/rud_db_12.packed", "12");
    // It has the right ending but not the archiver's file name, so it must not be listed.
    WriteFileBytes(dir + "a/__RUD__DB__BACKUP__/12/other.packed", "no");
    // Equal times: the larger number first.
    struct utimbuf same {1700000000, 1700000000};
    ::utime((dir + "a/__RUD__DB__BACKUP__/7/rud_db_7.packed").c_str(), &same);
    ::utime((dir + "a/__RUD__DB__BACKUP__/12/rud_db_12.packed").c_str(), &same);
    // Row 0 is the entry for the station's last archives; the folders from the settings follow, as
    // far as they hold an archive tree.
    const std::vector<TArchiveFolder> rows = ArchiveFolders(p, station);
    ASSERT_EQ(rows.size(), 2u) << "b has no archive tree";
    EXPECT_EQ(rows[0].display, "<последние архивы>");
    // The shown name has neither the trailing separator nor the tree's name.
    EXPECT_EQ(rows[1].display, dir + "a");
    const std::vector<TArchiveFile> archives = ArchivesIn(rows[1]);
    ASSERT_EQ(archives.size(), 2u);
    // Numbers are compared as numbers here: 12 is above 7, while a comparison of texts would put
    // "7" first.
    EXPECT_EQ(archives[0].display, "rud_db_12");
    EXPECT_EQ(archives[1].display, "rud_db_7");
    // Within one second the newer archive still comes first, whatever its
    // digits: a "restoring" archive made just after another is not listed
    // below it.
    const struct timespec later[2] = {{1700000000, 500}, {1700000000, 500}};
    // The second field is in nanoseconds, so archive 7 is now 500 ns newer than 12, which is
    // enough to go ahead of the larger number.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "a/__RUD__DB__BACKUP__/7/rud_db_7.packed").c_str(), later, 0), 0);
    const std::vector<TArchiveFile> withinSecond = ArchivesIn(rows[1]);
    ASSERT_EQ(withinSecond.size(), 2u);
    EXPECT_EQ(withinSecond[0].display, "rud_db_7");
    EXPECT_EQ(withinSecond[0].created, withinSecond[1].created) << "the shown time is the same second";
    std::vector<std::string> last;
    for (const TArchiveFile& f : ArchivesIn(rows[0])) last.push_back(f.display);
    // The three files were written almost at once, so their order is not settled; sorting compares
    // only which names are there.
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last, (std::vector<std::string>{"(Последний)", "(Предпоследний)", "(При выходе)"}));

    // Without archive folders: the station's own backup tree.
    fs::create_directories(station + "backup/__RUD__DB__BACKUP__");
    const std::vector<TArchiveFolder> own = ArchiveFolders(TArchivingParams{}, station);
    ASSERT_EQ(own.size(), 2u);
    // The path to look in, with the tree's name, is kept apart from the name that is shown.
    EXPECT_EQ(own[1].real, station + "backup/__RUD__DB__BACKUP__");

    // An empty string means the folder is accepted; otherwise the result is the message to show,
    // with the path in it.
    EXPECT_EQ(RefusedArchiveFolder("/mnt/usb/archives"), "");
    EXPECT_EQ(RefusedArchiveFolder("/mnt/архив"),
              "Невозможно произвести разархивацию из \"/mnt/архив\"\r\nИмя каталога архива должно состоять только из "
              "английских букв и цифр");
}

}  // namespace
}  // namespace data

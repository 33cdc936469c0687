// The trade database in the station's archives, on the embedded engine: a
// station folder with a Firebird shop database archived by the archiver, a
// row added, the archive restored and the row gone; a backup or restore
// that fails leaves the current database as it was.
#include "data/firebird/fb_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/runtime/db_services.h"
#include "data/archive/db_backup_maker.h"
#include "data/archive/db_restore.h"
#include "data/firebird/ib_service.h"
#include "data/db/station_demo.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "platform/db/sqlite_desk_connection.h"

namespace data::testing {
namespace {

namespace fs = std::filesystem;

// Checks Firebird backup and restore on real database files by counting rows in one small table.
// The fixture leaves a single row at path_. The round-trip tests back that up, add a second row
// and restore, so a count of 1 means the backup's content is back, while 2 means the current file
// was kept. The same file functions are run directly, through the archiver's hooks and through the
// local server. Sharing through that server is state of the whole process, so each test that turns
// it on also ends it.
class FirebirdArchive : public FirebirdTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first: it prepares the Firebird root and sets path_, which
        // CreateAndOpen uses when it is given no path.
        FirebirdTest::SetUp();
        auto db = CreateAndOpen();
        Exec(*db, "CREATE TABLE WARES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(128))");
        Exec(*db, "INSERT INTO WARES VALUES (1, 'Масло моторное')");
        db->Close();
    }
    // Opens a new connection for each count, so the number comes from the file that stands at the
    // path now, even after a restore.
    rtl::Variant Count(const std::string& path)
    {
        auto db = Open(path);
        rtl::Variant v = Query(*db, "SELECT COUNT(*) FROM WARES");
        db->Close();
        return v;
    }
    // The key 2 is fixed, so a second call on the same database would break the primary key.
    void AddRow()
    {
        auto db = Open(path_);
        Exec(*db, "INSERT INTO WARES VALUES (2, 'Антифриз')");
        db->Close();
    }
    // The archive of the demo station into root's "arch/", five shifts kept.
    static TArchivingParams ArchiveParams(const stationdb::TDemoStation& demo, const std::string& root)
    {
        TArchivingParams params;
        params.stationFolder = demo.StationFolder;
        params.folders = {root + "arch/"};
        params.maxRelayCount = 5;
        params.minFreeDriveSpace = 0;
        return params;
    }
    // The station's sources with this test's shop database backed up through
    // the programs' own backup, its log kept in backupLog.
    TBackupSources Sources(db::TSqliteDeskConnection& connection, const stationdb::TDemoStation& demo,
                           const std::string& root, std::string& backupLog)
    {
        TBackupSources s;
        // Only the address is stored, so the connection must outlive the returned sources.
        s.station = &connection;
        s.dbFolder = demo.DbFolder;
        s.stationFolder = demo.StationFolder;
        s.tempFolder = root + "temp";
        // The hook keeps this and backupLog by reference and reads path_ and login_ when it runs.
        // The fixture and the caller's string must therefore outlive the sources.
        s.firebirdBackup = [this, &backupLog](const std::string& file, std::string& log) {
            const bool ok = BackupFirebirdDatabaseFile(path_, login_, file, log);
            // Copied whether or not the backup succeeded, so a failed assertion can print the
            // reason.
            backupLog = log;
            return ok;
        };
        return s;
    }
    FirebirdLogin login_;
};

TEST_F(FirebirdArchive, StationFolderArchivedAndRestoredWithItsShopDatabase)
{
    const std::string root = folder_ + "/";
    stationdb::TDemoStation demo = stationdb::BuildDemoStation(root + "station");
    fs::create_directories(root + "temp");
    fs::create_directories(root + "lock");
    // With replace the mode becomes exactly 0700, whatever the umask gave the new folder.
    fs::permissions(root + "lock", fs::perms::owner_all, fs::perm_options::replace);
    const TArchivingParams params = ArchiveParams(demo, root);

    std::string backupLog;
    {
        // The scope ends the maker and then the desk connection before the restore, which is given
        // the same station folder.
        db::TSqliteDeskConnection connection(demo.DbPath, false);
        const TBackupSources s = Sources(connection, demo, root, backupLog);
        // The number 7 comes back in the archive's path below, both as the folder and in the name
        // rud_db_7.packed.
        TDBBackupMaker maker(7, {}, {}, {}, true, s);
        maker.SetParams(params);
        maker.Execute();
        ASSERT_EQ(maker.ErrorCount(), 0) << backupLog;
    }
    EXPECT_FALSE(backupLog.empty()) << "the service's lines are kept for the archive's log";
    AddRow();
    // Shows that the second row really was stored; without this, the final count of 1 would not
    // prove that the restore did anything.
    ASSERT_EQ(rtl::Variant(2LL), Count(path_));

    TRestoreHooks hooks;
    std::string restoreLog;
    // The backup file comes first here and the database second, the reverse of
    // BackupFirebirdDatabaseFile.
    hooks.firebirdRestore = [&](const std::string& file, std::string& log) {
        const bool ok = RestoreFirebirdDatabaseFile(file, path_, login_, log);
        restoreLog = log;
        return ok;
    };
    TDBRestorer restorer(params, demo.StationFolder, demo.DbFolder, root + "temp", root + "lock", hooks);
    ASSERT_NO_THROW(restorer.RestoreArchive(root + "arch/__RUD__DB__BACKUP__/7/rud_db_7.packed")) << restoreLog;
    EXPECT_EQ(rtl::Variant(1LL), Count(path_)) << "the row added after the archive is gone";
    EXPECT_FALSE(fs::exists(path_ + ".restoring"));
}

TEST_F(FirebirdArchive, FailuresLeaveTheCurrentDatabase)
{
    const std::string good = folder_ + "/good.fbk";
    std::string log;
    // Taken while the table has one row, before AddRow. If a failing restore below replaced the
    // database with this content, the count would be 1 instead of 2.
    ASSERT_TRUE(BackupFirebirdDatabaseFile(path_, login_, good, log)) << log;
    AddRow();
    os::testing::WriteFileBytes(folder_ + "/garbage.fbk", std::string(4096, 'x'));
    std::string damaged = os::testing::ReadFileBytes(good);
    // Keeps the true first half, so unlike the garbage file this one begins as a real backup and
    // only its end is missing.
    damaged.resize(damaged.size() / 2);
    os::testing::WriteFileBytes(folder_ + "/cut.fbk", damaged);
    struct Case {
        const char* name;
        std::string backup;
    } cases[] = {
        {"no backup file", folder_ + "/missing.fbk"},
        {"not a backup", folder_ + "/garbage.fbk"},
        {"a backup cut short", folder_ + "/cut.fbk"},
    };
    // The cases run on the same database one after another, so harm done by one would also show in
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // Prints only the last 600 bytes of the log: 1000 bytes give substr(400). The comparison
        // keeps the unsigned subtraction from wrapping when the log is shorter.
        EXPECT_FALSE(RestoreFirebirdDatabaseFile(c.backup, path_, login_, text)) << text.substr(text.size() > 600 ? text.size() - 600 : 0);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(rtl::Variant(2LL), Count(path_)) << "the current database stays";
        EXPECT_FALSE(fs::exists(path_ + ".restoring"));
    }
    std::string text;
    EXPECT_FALSE(BackupFirebirdDatabaseFile(folder_ + "/none.fdb", login_, folder_ + "/none.fbk", text));
    // The service's failure as the services module writes it, class and
    // message; it used to be the bare message.
    EXPECT_EQ(text.rfind("Исключительная ситуация (", 0), 0u) << text;
    EXPECT_NE(text.find("): "), std::string::npos) << text;
    // A missing file and an empty one both pass. The existence test must come first, because
    // file_size throws for a missing file.
    EXPECT_FALSE(fs::exists(folder_ + "/none.fbk") && fs::file_size(folder_ + "/none.fbk") > 0);
}

// The station's programs share the trade database through the local
// server: its services manager writes and reads the backup.
TEST_F(FirebirdArchive, ThroughTheStationLocalServer)
{
    auto& st = StationServer::Get();
    if (!st.problem.empty())
        GTEST_SKIP() << st.problem;
    ShareDatabasesThroughLocalServer(st.server);
    // A failed ASSERT returns from the test at once; the destructor still ends sharing, so later
    // tests are not routed through the server.
    struct TUnshare {
        ~TUnshare() { StopSharingDatabases(); }
    } unshare;
    const std::string folder = TestTmp() + "/fbarch";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = folder + "/shop.fdb";
    {
        auto db = st.CreateShared(file);
        Exec(*db, "CREATE TABLE WARES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(128))");
        Exec(*db, "INSERT INTO WARES VALUES (1, 'Масло моторное')");
        db->Close();
    }
    std::string log;
    ASSERT_TRUE(BackupFirebirdDatabaseFile(file, st.login, folder + "/shop.fbk", log)) << log;
    EXPECT_EQ(std::string::npos, log.find(st.login.password)) << "the password is not in the log";
    {
        auto db = st.OpenShared(file);
        Exec(*db, "INSERT INTO WARES VALUES (2, 'Антифриз')");
        db->Close();
    }
    // Emptied so that a failed restore prints its lines without those of the backup.
    log.clear();
    ASSERT_TRUE(RestoreFirebirdDatabaseFile(folder + "/shop.fbk", file, st.login, log)) << log;
    auto db = st.OpenShared(file);
    EXPECT_EQ(rtl::Variant(1LL), Query(*db, "SELECT COUNT(*) FROM WARES"));
    db->Close();
    EXPECT_FALSE(fs::exists(file + ".restoring"));
}

// A folder below the test's own whose database file path is `length`
// bytes long, made of names of at most 50 bytes.
std::string DeepDatabasePath(const std::string& base, std::size_t length)
{
    const std::string file = "/shop.fdb";
    std::string folder = base;
    // For a base of 20 bytes and a length of 127, the folder must reach 118. The first pass adds a
    // slash and 50 letters (71), the second a slash and 46 (118). The loop condition keeps room
    // from going below zero.
    while (folder.size() + file.size() < length) {
        const std::size_t room = length - file.size() - folder.size() - 1;
        folder += "/" + std::string(std::min<std::size_t>(room == 0 ? 1 : room, 50), 'd');
    }
    // When just one byte was lacking, the loop added two, "/d". The cut then leaves a slash at the
    // end, which the next line turns into a letter to keep the length. The base may be at most
    // length minus 9 bytes, or the cut would shorten the base itself.
    folder.resize(length - file.size());
    if (folder.back() == '/') folder.back() = 'd';
    fs::create_directories(folder);
    return folder + file;
}

TEST_F(FirebirdArchive, DeepFoldersOpenEmbeddedAndThroughTheStationLocalServer)
{
    auto& st = StationServer::Get();
    struct Row {
        const char* name;
        std::size_t length;
        bool throughServer;  // false: the server's name and port make it too long
    } rows[] = {
        {"127 bytes, the longest path the old check let through", 127, true},
        {"128 bytes", 128, true},
        {"255 bytes", 255, true},
        {"256 bytes", 256, true},
        {"a thousand bytes", 1000, true},
        {"the longest path the system opens", 4095, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string file = DeepDatabasePath(TestTmp() + "/deep", r.length);
        ASSERT_EQ(file.size(), r.length);
        {
            auto db = CreateAndOpen(file);
            Exec(*db, "CREATE TABLE WARES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(128))");
            Exec(*db, "INSERT INTO WARES VALUES (1, 'Масло моторное')");
            db->Close();
        }
        // Runs before sharing is switched on, so this opens the file with the embedded engine.
        EXPECT_EQ(rtl::Variant(1LL), Count(file)) << "embedded";
        if (st.problem.empty()) {
            ShareDatabasesThroughLocalServer(st.server);
            // Ends sharing with this block, before the next row creates its database embedded.
            struct TUnshare {
                ~TUnshare() { StopSharingDatabases(); }
            } unshare;
            if (r.throughServer) {
                auto db = st.OpenShared(file);
                EXPECT_EQ(rtl::Variant(1LL), Query(*db, "SELECT COUNT(*) FROM WARES")) << "through the server";
                db->Close();
            } else {
                // The routed path has the server in front: with a four-digit port,
                // "localhost/3056:" adds 15 bytes, so 4095 becomes 4110 and is refused, while 1000
                // becomes 1015 and opens.
                try {
                    st.OpenShared(file);
                    ADD_FAILURE() << "opened through the server";
                } catch (const EDatabaseError& e) {
                    EXPECT_EQ(std::string(e.what()).rfind("Путь к базе данных длиннее 4095 байт: localhost/", 0), 0u)
                        << e.what();
                }
            }
        }
        fs::remove_all(TestTmp() + "/deep");
    }
    // The skip stands at the end so that the embedded checks run even where the server cannot.
    if (!st.problem.empty())
        GTEST_SKIP() << "the server's part: " << st.problem;
}

TEST_F(FirebirdArchive, NoHooksWithoutFirebirdSettings)
{
    // The tests' installation has no Firebird settings file.
    EXPECT_FALSE(InstallationFirebirdBackup());
    EXPECT_FALSE(InstallationFirebirdRestore());
}

// The archive's backup of the shop database runs through the services
// module every Firebird backup of the station goes through: the registered
// service gets the database and the file, its lines reach the archive's
// log, and its failure is the archive's error with the module's line.
TEST_F(FirebirdArchive, TheArchiveBacksUpThroughTheServicesModule)
{
    // Notes each backup file, then either throws or adds a line of its own and hands the work to
    // the real service, so a working round still makes a true backup.
    struct TRecordingService : core::FirebirdBackupService {
        TFirebirdBackupService real;
        std::vector<std::string> files;
        bool fail = false;
        void Backup(rtl::TObject& database, std::string_view backupFile, const LogLine& onLogWrite) override
        {
            // Noted before the throw, so the failing round also counts one call.
            files.emplace_back(backupFile);
            if (fail)
                throw rtl::Exception("сервер недоступен");
            onLogWrite("записано службой");
            real.Backup(database, backupFile, onLogWrite);
        }
    } service;
    core::FirebirdBackupService* const before = core::SetFirebirdBackupService(&service);
    // Declared after service and so destroyed before it: the registration goes back to the earlier
    // service while this one still exists.
    struct TRestore {
        core::FirebirdBackupService* before;
        ~TRestore() { core::SetFirebirdBackupService(before); }
    } restore{before};

    const std::string root = folder_ + "/";
    stationdb::TDemoStation demo = stationdb::BuildDemoStation(root + "station");
    fs::create_directories(root + "temp");
    const TArchivingParams params = ArchiveParams(demo, root);
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the service fails" : "the service works");
        service.fail = fail;
        // Cleared for each round, so the expected size of 1 counts this round's calls alone.
        service.files.clear();
        std::vector<std::string> messages;
        db::TSqliteDeskConnection connection(demo.DbPath, false);
        std::string backupLog;
        const TBackupSources s = Sources(connection, demo, root, backupLog);
        // The rounds use different numbers, 8 and 9, so the failing one does not work on the
        // archive of the one before.
        TDBBackupMaker maker(fail ? 9 : 8, {}, {}, [&](const std::string& text, int) { messages.push_back(text); },
                             true, s);
        maker.SetParams(params);
        maker.Execute();
        ASSERT_EQ(service.files.size(), 1u) << "the archive's one backup went through the module";
        EXPECT_EQ(fs::path(service.files[0]).filename(), "firebird.backup");
        std::string all;
        for (const std::string& m : messages)
            all += m + "\n";
        if (!fail) {
            EXPECT_EQ(maker.ErrorCount(), 0) << all;
            EXPECT_NE(backupLog.find("записано службой"), std::string::npos) << backupLog;
        } else {
            // The service's exception does not leave Execute: it arrives as one counted error, and
            // the messages hold both the archive's own line and the line with the exception's
            // class and text.
            EXPECT_EQ(maker.ErrorCount(), 1) << all;
            EXPECT_NE(all.find("Ошибка создания архивной копии БД Firebird"), std::string::npos) << all;
            EXPECT_NE(all.find("Исключительная ситуация (Exception): сервер недоступен"), std::string::npos) << all;
        }
    }
}

}  // namespace
}  // namespace data::testing

// The station database archiver on a demo station: what an archive holds,
// where it is stored, which old archives go and when, the parameters file,
// the external packer's command and the free-space check.
#include "data/archive/db_backup_maker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/archive/zip_file.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

namespace fs = std::filesystem;
using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

// Collects what the archiver tells through its callbacks. The callbacks hold a reference to it, so
// it has to outlive the maker it is given to.
struct TRun {
    std::vector<std::pair<std::string, int>> messages;
    std::vector<std::string> tablesStarted;
    int tablesFailed = 0;
    // Searches by substring and ignores the message's kind, so a test can name the fixed words of
    // a message and leave out paths and numbers that vary. An empty part would match the first
    // message there is.
    bool Told(const std::string& part) const
    {
        for (const auto& m : messages)
            if (m.first.find(part) != std::string::npos) return true;
        return false;
    }
};

// A demo station in a fresh folder with an open connection to its database. The makers it hands
// out point back into it, so it has to live longer than they do.
struct TStation {
    explicit TStation(const std::string& name)
        : folder(os::testing::FreshTestFolder(name) + "/"), demo(stationdb::BuildDemoStation(folder + "station")),
          connection(demo.DbPath)
    {
        fs::create_directories(folder + "temp");
        // These two files are expected among the archive's entries. The text file below is the
        // counter-example: it lies in the same folder and must not be packed.
        WriteFileBytes(demo.DbFolder + "events", "event file");
        WriteFileBytes(demo.DbFolder + "shift.ini", "[x]\r\n");
        WriteFileBytes(demo.DbFolder + "not_archived.txt", "no");
    }
    // Makes an archiver with no Firebird and no front database hook, so what it packs comes from
    // the station's database and folder alone. The callbacks write into run by reference.
    TDBBackupMaker Maker(std::int32_t relay, TRun& run, bool keepLast = false)
    {
        TBackupSources s;
        // A pointer, not a second connection: the archiver works through the connection this
        // station keeps open.
        s.station = &connection;
        s.dbFolder = demo.DbFolder;
        s.stationFolder = demo.StationFolder;
        s.tempFolder = folder + "temp";
        return TDBBackupMaker(
            relay, [&run](const std::string& t) { run.tablesStarted.push_back(t); },
            [&run](const std::string&, bool ok, const std::string&, int) { run.tablesFailed += ok ? 0 : 1; },
            [&run](const std::string& text, int kind) { run.messages.emplace_back(text, kind); }, keepLast, s);
    }
    // Settings given straight to the maker through SetParams, for tests that do not go through a
    // backup.cfg. Folders may come without a trailing separator; the paths the tests expect are
    // the same either way.
    TArchivingParams Params(std::vector<std::string> folders, int max)
    {
        TArchivingParams p;
        p.stationFolder = demo.StationFolder;
        p.folders = std::move(folders);
        p.maxRelayCount = max;
        // With a limit of 0 the free-space check passes on a drive of any size, so the error
        // counts do not depend on the machine running the tests.
        p.minFreeDriveSpace = 0;
        return p;
    }
    // The order of these three members matters: they are initialised as declared, the demo station
    // is built under folder, and the connection opens the path that demo gives. Destruction runs
    // backwards, so the connection closes first.
    std::string folder;
    stationdb::TDemoStation demo;
    db::TSqliteDeskConnection connection;
};

// Unpacks the whole archive to learn its entry names. The files stay in a folder named after the
// archive plus ".out", and ArchiveContentsAndPlaces opens the station database from there
// afterwards.
std::set<std::string> Entries(const std::string& archive)
{
    std::set<std::string> names;
    TZipFileReader r(archive);
    r.Open();
    const std::string out = archive + ".out";
    std::string name;
    while (r.ExtractNext(out, name)) names.insert(name);
    return names;
}

// Runs one maker twice. The first run checks the entries and each place the archive is stored in;
// the second checks what happens when those places are already taken.
TEST(DBBackupMaker, ArchiveContentsAndPlaces)
{
    TStation st("backup_contents");
    TRun run;
    std::vector<bool> locks;
    // Firebird and the front database through their hooks.
    TBackupSources sources;
    // The sources are filled by hand here because TStation::Maker sets no hooks.
    sources.station = &st.connection;
    sources.dbFolder = st.demo.DbFolder;
    sources.stationFolder = st.demo.StationFolder;
    sources.tempFolder = st.folder + "temp";
    // Records each call, so the test can compare the whole sequence: one lock, then one unlock. A
    // missing unlock or a repeated lock would show up as a different vector.
    sources.firebirdLock = [&](bool locked) { locks.push_back(locked); };
    // The archiver chooses the path and the hook only has to leave a file there. The entry name
    // "firebird.backup" expected below therefore comes from the archiver.
    sources.firebirdBackup = [](const std::string& file, std::string&) {
        WriteFileBytes(file, "gbak output");
        return true;
    };
    // Unlike the Firebird hook, this one is given a folder and picks the file name itself, which
    // is why the entry is called "front.db3".
    sources.frontBackup = [](const std::string& folder) { WriteFileBytes(folder + "/front.db3", "front"); };
    TDBBackupMaker full(12, {}, {}, [&run](const std::string& t, int k) { run.messages.emplace_back(t, k); }, false,
                        sources);
    full.SetParams(st.Params({st.folder + "a", st.folder + "b"}, 3));
    full.Execute();
    EXPECT_EQ(full.Result(), 0);
    EXPECT_EQ(full.ErrorCount(), 0);
    EXPECT_TRUE(full.Done());
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    // The stored path is the folder from the settings, the fixed tree name, the relay number and a
    // file with the number again: relay 12 gives "12/rud_db_12.packed".
    const std::string a = st.folder + "a/__RUD__DB__BACKUP__/12/rud_db_12.packed";
    const std::string b = st.folder + "b/__RUD__DB__BACKUP__/12/rud_db_12.packed";
    ASSERT_TRUE(fs::exists(a));
    ASSERT_TRUE(fs::exists(b));
    EXPECT_EQ(Entries(a),
              (std::set<std::string>{"station.db3", "events", "shift.ini", "firebird.backup", "front.db3"}));
    // Each configured folder gets a byte-for-byte copy of one archive, and so does the station's
    // own backup/cur below. The data is not packed anew for each place.
    EXPECT_EQ(ReadFileBytes(a), ReadFileBytes(b));
    EXPECT_EQ(ReadFileBytes(st.demo.StationFolder + "backup/cur/lastbkp.packed"), ReadFileBytes(a));
    // The station database in it opens with its tables.
    db::TSqliteDeskConnection copy(a + ".out/station.db3", false);
    // Reading rows proves more than the entry's name does: the packed copy is a whole database
    // that SQLite can open and query.
    EXPECT_FALSE(copy.Query("SELECT * FROM \"afscfg\"").Rows.empty());
    EXPECT_TRUE(run.Told("Максимальное число архивов: 3"));
    EXPECT_TRUE(run.Told("Архивная копия БД Firebird успешно создана"));
    EXPECT_TRUE(run.Told("Архивирование успешно завершено."));
    EXPECT_TRUE(fs::is_empty(st.folder + "temp")) << "the working folder is gone";

    // A second run: the one before moves to backup/prev; a taken sub-folder
    // name gains ".1".
    full.Execute();
    // The archive of the first run was in backup/cur; it must be moved, not overwritten, when the
    // second run stores its own there.
    EXPECT_TRUE(fs::exists(st.demo.StationFolder + "backup/prev/lastbkp.packed"));
    // With 12 and 12.1 there are two archives under a limit of 3, so the rotation has no reason to
    // remove the first one.
    EXPECT_TRUE(fs::exists(st.folder + "a/__RUD__DB__BACKUP__/12.1/rud_db_12.packed"));
}

TEST(DBBackupMaker, ResultCodesAndParameters)
{
    TStation st("backup_codes");
    // One settings file and the outcome it must lead to. A null told means that no particular
    // message is looked for.
    struct Case {
        const char* name;
        const char* cfg;  // backup.cfg of the database folder, nullptr none
        int result;
        const char* told;
    } cases[] = {
        {"archiving off", "MaxRelayCount=0\r\n", 4, nullptr},
        {"no limit set: 7", "Path0=%s\r\n", 0, "Максимальное число архивов: 7"},
        {"internal packer without an unpack command", "Path0=%s\r\nIsInternalPack=0\r\nExternalPackCmd=nopack %%A\r\n", 0,
         "Архивирование успешно завершено."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cfg = c.cfg;
        // The folder is put in by a plain replace and not by printf, so "%%A" reaches the file
        // with both percent signs, which is how the packer's placeholder is spelled.
        const std::size_t at = cfg.find("%s");
        if (at != std::string::npos) cfg.replace(at, 2, st.folder + "archives");
        // Overwrites the file of the case before, so no setting carries over from one case to the
        // next.
        WriteFileBytes(st.demo.DbFolder + "backup.cfg", cfg);
        TRun run;
        TDBBackupMaker maker = st.Maker(3, run, true);
        maker.Execute();
        // In the last case the program "nopack" is never needed: a pack command without an unpack
        // command falls back to the internal packer, so the run still ends with 0.
        EXPECT_EQ(maker.Result(), c.result);
        if (c.told) {
            EXPECT_TRUE(run.Told(c.told));
        }
        // Archiving that is switched off is not treated as a failure to report: the code 4 is the
        // only sign of it and no message is sent.
        if (c.result == 4) {
            EXPECT_TRUE(run.messages.empty());
        }
    }
    // No station tables: result 1, not a word.
    db::TSqliteDeskConnection empty(st.folder + "empty.db3");
    // Only the connection is set. The run is expected to stop at the missing tables, before it has
    // any use for the folders.
    TBackupSources s;
    s.station = &empty;
    TRun run;
    TDBBackupMaker maker(1, {}, {}, [&run](const std::string& t, int k) { run.messages.emplace_back(t, k); }, false, s);
    maker.Execute();
    EXPECT_EQ(maker.Result(), 1);
    EXPECT_TRUE(run.messages.empty());
}

// Runs the archiver twice over the same prepared tree with a limit of 3, first with a packer that
// fails and then with the internal one, and compares which folders are left.
TEST(DBBackupMaker, OldArchivesGoOnlyAfterTheNewOneIsStored)
{
    TStation st("backup_rotation");
    const std::string root = st.folder + "arch/__RUD__DB__BACKUP__/";
    // The folders are dated from ten hours ago, one minute apart in the order listed, so "1" is
    // the oldest and the archive made by the test is newer than all of them.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
    int age = 0;
    for (const char* name : {"1", "2", "3", "3.1", "x", "restoring"}) {
        fs::create_directories(root + name);
        // The time is set once the folder exists and nothing is put into it later, since adding a
        // file would make the folder look new again.
        fs::last_write_time(root + name, base + std::chrono::minutes(age++));
    }
    // A failing packer: nothing is stored and nothing is removed.
    {
        TRun run;
        TDBBackupMaker maker = st.Maker(9, run, true);
        TArchivingParams p = st.Params({st.folder + "arch"}, 3);
        // Clearing the flag is not enough: the external packer is used only when both commands are
        // given as well.
        p.internalPack = false;
        p.externalPackCmd = "pack %%A @%%L";
        p.externalUnpackCmd = "unpack %%A";
        maker.SetParams(p);
        // Stands in for the packer process and returns its exit code. Any code but 0 has to count
        // as a failure, and the 2 must turn up in the message.
        maker.SetPackerRun([](const std::vector<std::string>&, int, const std::string&) { return 2; });
        maker.Execute();
        EXPECT_GT(maker.ErrorCount(), 0);
        EXPECT_TRUE(run.Told("Ошибка выполнения архиватора: архиватор вернул код 2"));
        EXPECT_TRUE(run.Told("Архивирование прошло с ошибками."));
        for (const char* name : {"1", "2", "3", "3.1", "x", "restoring"}) EXPECT_TRUE(fs::exists(root + name)) << name;
        // A failed run must leave no folder behind either. If it did, the name 9 would be taken
        // and the good run below would store into "9.1".
        EXPECT_FALSE(fs::exists(root + "9"));
    }
    TRun run;
    TDBBackupMaker maker = st.Maker(9, run, true);
    maker.SetParams(st.Params({st.folder + "arch"}, 3));
    maker.Execute();
    EXPECT_EQ(maker.ErrorCount(), 0);
    std::set<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(root)) left.insert(e.path().filename().string());
    // Five names count as archives after the run: 1, 2, 3, 3.1 and 9. The limit of 3 keeps the
    // newest, 9, 3.1 and 3, so 1 and 2 go. The names "x" and "restoring" are no archive numbers,
    // so they are neither counted nor removed.
    EXPECT_EQ(left, (std::set<std::string>{"3", "3.1", "9", "x", "restoring"}));
    EXPECT_TRUE(run.Told("Удаляется архив " + root + "1"));
}

// Runs with a replaced packer call that keeps the argument list it was given. The blanks in the
// working folder's name show whether a path survives as one argument.
TEST(DBBackupMaker, ExternalPackerGetsSeparateArguments)
{
    TStation st("backup_external");
    fs::create_directories(st.folder + "temp with blank");
    TBackupSources s;
    s.station = &st.connection;
    s.stationFolder = st.demo.StationFolder;
    s.tempFolder = st.folder + "temp with blank";
    TRun run;
    TDBBackupMaker maker(5, {}, {}, [&run](const std::string& t, int k) { run.messages.emplace_back(t, k); }, true, s);
    TArchivingParams p = st.Params({st.folder + "arch"}, 3);
    p.internalPack = false;
    // The command has eight words once split: "7z", "a", the archive, the list, ";", "rm", "-rf"
    // and "~". The quotes group a word and are not passed on.
    p.externalPackCmd = "7z a \"%%A.7z\" @%%L ; rm -rf ~";
    p.externalUnpackCmd = "7z x %%A";
    maker.SetParams(p);
    std::vector<std::string> seen;
    std::string listed;
    maker.SetPackerRun([&](const std::vector<std::string>& command, int timeout, const std::string&) {
        seen = command;
        EXPECT_GT(timeout, 0);
        // The list has to be read here, while the packer is supposed to be running, because the
        // archiver deletes it afterwards. The first character is the "@" of the command and not
        // part of the path.
        listed = ReadFileBytes(command[3].substr(1));
        // The packer: one archive in the working folder.
        WriteFileBytes(command[2], "packed");
        return 0;
    });
    maker.Execute();
    // An ASSERT, because the lines below index into the vector.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], "7z");
    // The archive placeholder is a path without an ending, inside a numbered sub-folder of the
    // working folder. The ".7z" expected next is the command's own.
    const std::string work = st.folder + "temp with blank/bcktmp.0/lastbkp";
    EXPECT_EQ(seen[2], work + ".7z");
    EXPECT_EQ(seen[3], "@" + st.folder + "temp with blank/files0.lst");
    EXPECT_EQ(seen[4], ";") << "the rest are words for the packer, never for a shell";
    // The list names one file a line with CR LF line ends.
    EXPECT_NE(listed.find("station.db3\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(st.folder + "temp with blank/files0.lst")) << "the list goes";
    // The packer's ending is dropped: what it wrote as "lastbkp.7z" is stored as
    // "rud_db_5.packed", with its contents unchanged.
    EXPECT_EQ(ReadFileBytes(st.folder + "arch/__RUD__DB__BACKUP__/5/rud_db_5.packed"), "packed");
}

// A packer that cannot start gives the system's text on a line of its
// own; a failure that is no exception at all still ends the packing with a
// message instead of leaving the archiver.
TEST(DBBackupMaker, PackerFailuresAreToldByKind)
{
    // The message is compared as a whole and together with its kind, so a changed wording or a
    // failure told under another kind fails the case.
    struct TCase {
        const char* name;
        bool realRunner;  // the packer run the maker has by default
        std::string told;
        int kind;
    } cases[] = {
        {"packer missing", true,
         "Ошибка при упаковке: Не удалось вызвать архиватор по команде /nonexistent/packer: " + os::SysErrorMessage(ENOENT) +
             " (" + std::to_string(ENOENT) + ")\r\n       ошибка Win32: " + os::SysErrorMessage(ENOENT),
         6},
        {"not an exception", false, "При архивации возникла неизвестная ошибка", 7},
    };
    for (const TCase& c : cases) {
        // Each case gets a station folder of its own, so the check that nothing was stored cannot
        // be upset by the other case.
        TStation st(std::string("backup_packer_") + (c.realRunner ? "missing" : "unknown"));
        TRun run;
        TDBBackupMaker maker = st.Maker(4, run);
        TArchivingParams p = st.Params({st.folder + "arch"}, 3);
        p.internalPack = false;
        p.externalPackCmd = "/nonexistent/packer %%A @%%L";
        p.externalUnpackCmd = "unpack %%A";
        maker.SetParams(p);
        // Throwing an int gets past handlers for exception classes, and only a catch-all takes it.
        // That it is 7, like the kind expected for this case, is without meaning.
        if (!c.realRunner)
            maker.SetPackerRun([](const std::vector<std::string>&, int, const std::string&) -> int { throw 7; });
        maker.Execute();
        EXPECT_GT(maker.ErrorCount(), 0) << c.name;
        // Looks for an exact pair of text and kind, which Told cannot do because it matches parts
        // and ignores the kind.
        bool found = false;
        for (const auto& m : run.messages)
            found = found || (m.first == c.told && m.second == c.kind);
        EXPECT_TRUE(found) << c.name;
        EXPECT_FALSE(run.Told("ОШИБКА: Не удалось вызвать")) << c.name << ": not told as any other failure";
        EXPECT_TRUE(run.Told("Архивирование прошло с ошибками.")) << c.name;
        EXPECT_FALSE(fs::exists(st.folder + "arch/__RUD__DB__BACKUP__/4")) << c.name;
    }
}

// Too little space adds an error and changes the closing message, but it does not stop the archive
// from being stored.
TEST(DBBackupMaker, FreeSpaceShortIsAnErrorButTheArchiveIsStored)
{
    TStation st("backup_space");
    TRun run;
    TDBBackupMaker maker = st.Maker(4, run, true);
    TArchivingParams p = st.Params({st.folder + "arch"}, 3);
    // The value still fits a signed 32-bit number, but turned into bytes it is around 2 * 10^15,
    // so the comparison has to be done in 64 bits.
    p.minFreeDriveSpace = 2000000000;  // MB: more than any test drive
    maker.SetParams(p);
    maker.Execute();
    EXPECT_EQ(maker.ErrorCount(), 1);
    EXPECT_TRUE(run.Told("Недостаточно свободного места на диске: "));
    // The figures around these words depend on the drive, so only the fixed text is checked.
    EXPECT_TRUE(run.Told(" байт свободно при лимите в "));
    EXPECT_TRUE(run.Told("Архивирование прошло с ошибками."));
    EXPECT_TRUE(fs::exists(st.folder + "arch/__RUD__DB__BACKUP__/4/rud_db_4.packed"));
}

// MakeLastArchive stores only under the station's backup folder. It needs no archive folders and
// makes no tree of relay numbers.
TEST(DBBackupMaker, LastArchiveOfTheWorkstation)
{
    TStation st("backup_last");
    // The order fills all three places: the first pass stores into cur, the second moves that
    // archive to prev and stores a new one, and the third, at exit, stores into atexit.
    for (bool atExit : {false, false, true}) {
        TRun run;
        TDBBackupMaker maker = st.Maker(2, run);
        maker.SetParams(st.Params({}, 3));
        maker.MakeLastArchive(atExit);
        EXPECT_EQ(maker.ErrorCount(), 0);
        EXPECT_TRUE(maker.Done());
    }
    for (const char* f : {"cur", "prev", "atexit"})
        EXPECT_TRUE(Entries(st.demo.StationFolder + "backup/" + f + "/lastbkp.packed").count("station.db3")) << f;
    EXPECT_FALSE(fs::exists(st.demo.StationFolder + "backup/__RUD__DB__BACKUP__"));
}

// Follows one set of settings through each place Load looks in: nothing at all, the program's
// folder, the data folder, and last the registry.
TEST(ArchivingParams, FileRegistryAndDefaults)
{
    const std::string dir = os::testing::FreshTestFolder("archiving_params") + "/";
    // Points the registry at files in the test's folder, so Save and Load do not touch the user's
    // real settings.
    os::SetRegistryFolders(dir + "user", dir + "machine");
    TArchivingParams p;
    p.dataFolder = dir + "data";
    p.programFolder = dir + "program";
    p.stationFolder = dir + "station";
    fs::create_directories(p.dataFolder);
    fs::create_directories(p.programFolder);
    // False means that no stored settings were found, yet the object is usable: the defaults
    // checked below are filled in.
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(p.folders, (std::vector<std::string>{dir + "station/backup/"}));
    EXPECT_EQ(p.maxRelayCount, 7);
    EXPECT_EQ(p.minFreeDriveSpace, 32);

    // The program's folder when the data folder has none; keys ignore case.
    WriteFileBytes(p.programFolder + "/backup.cfg", "path7=/x\r\nPATH1=/y/\r\nmaxrelaycount=abc\r\nIsInternalPack=0\r\n");
    ASSERT_TRUE(p.Load());
    // The folders keep the order of the lines, so path7 comes before PATH1, and the number in the
    // key does not sort them. "/x" gains its separator while "/y/" does not get a second one.
    EXPECT_EQ(p.folders, (std::vector<std::string>{"/x/", "/y/"}));
    // A value that cannot be read gives -1 and not the default 7, which applies when there are no
    // stored settings.
    EXPECT_EQ(p.maxRelayCount, -1) << "not a number";
    // The flag is kept as it was read. Whether the internal packer is used is decided separately,
    // from the flag and the two commands.
    EXPECT_FALSE(p.internalPack);
    EXPECT_TRUE(p.UsesInternalPacker()) << "no external commands";

    p.externalPackCmd = "zip -@ %%A < %%L";
    // Save writes both the file in the data folder and the registry copy; the two are read back
    // one after the other below.
    p.Save();
    TArchivingParams back;
    back.dataFolder = p.dataFolder;
    // This object has no program folder set, so the settings can only have come from the file Save
    // wrote into the data folder.
    ASSERT_TRUE(back.LoadFromFile());
    EXPECT_EQ(back.folders, p.folders);
    EXPECT_EQ(back.externalPackCmd, p.externalPackCmd);
    // The registry copy answers when no file is there.
    fs::remove(p.dataFolder + "/backup.cfg");
    // A file is preferred to the registry, so both have to be gone before Load gets that far.
    fs::remove(p.programFolder + "/backup.cfg");
    TArchivingParams reg;
    reg.dataFolder = p.dataFolder;
    ASSERT_TRUE(reg.Load());
    EXPECT_EQ(reg.folders, p.folders);
    EXPECT_EQ(reg.externalPackCmd, p.externalPackCmd);
    // Ends the redirection, so that tests run later in the same process do not work in this test's
    // folder.
    os::SetRegistryFolders({}, {});
}

// backup.cfg files no program of ours wrote: each reads to what it says
// and writes back to settings that read the same.
TEST(ArchivingParams, MalformedFilesReadAndWriteBackTheSame)
{
    // A file's text and the settings it must read to. In the two numbers -1 stands for a key that
    // is absent or has no usable value.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> folders;
        std::int32_t maxRelayCount, minFreeDriveSpace;
        bool internalPack;
        std::string packCmd;
    };
    // A lone CR ends a line, and a line without "=" gives nothing. 99999999999 does not fit 32
    // bits and reads as -1, while -2147483648 just fits and is kept; it is written as a
    // subtraction because the literal 2147483648 is no int. The zero-byte text needs its length of
    // 11, or the string would end at the zero.
    const std::vector<Case> cases = {
        {"nothing", "", {}, -1, -1, true, ""},
        {"no line breaks at all, a cut last line", "Path0=/a\rPath", {"/a/"}, -1, -1, true, ""},
        {"blank folders are no folders", "Path0=   \nPath1=\nPathX= /b \n", {"/b/"}, -1, -1, true, ""},
        {"numbers out of range or no numbers", "MaxRelayCount=99999999999\nMinFreeDriveSpace=-2147483648\n", {}, -1,
         -2147483647 - 1, true, ""},
        {"a flag that is no number keeps the internal packer", "IsInternalPack=no\n", {}, -1, -1, true, ""},
        {"an equals sign inside a value, keys in any case", "EXTERNALPACKCMD = a=b %%A \n", {}, -1, -1, true,
         "a=b %%A"},
        {"a zero byte in a folder", std::string("Path0=/x\0y\n", 11), {std::string("/x\0y/", 5)}, -1, -1, true, ""},
    };
    const std::string dir = os::testing::FreshTestFolder("archiving_malformed") + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArchivingParams p;
        p.dataFolder = dir + "data";
        p.programFolder = dir + "program";
        fs::create_directories(p.programFolder);
        // The data folder's file from the case before would be read in preference to the
        // program's, hiding the text under test. On the first pass there is none, which remove
        // accepts.
        fs::remove(p.dataFolder + "/backup.cfg");
        WriteFileBytes(p.programFolder + "/backup.cfg", c.text);
        ASSERT_TRUE(p.LoadFromFile());
        EXPECT_EQ(p.folders, c.folders);
        EXPECT_EQ(p.maxRelayCount, c.maxRelayCount);
        EXPECT_EQ(p.minFreeDriveSpace, c.minFreeDriveSpace);
        EXPECT_EQ(p.internalPack, c.internalPack);
        EXPECT_EQ(p.externalPackCmd, c.packCmd);
        fs::create_directories(p.dataFolder);
        p.SaveToFile();
        // Reads only what SaveToFile wrote to the data folder, having no program folder to fall
        // back on.
        TArchivingParams back;
        back.dataFolder = p.dataFolder;
        ASSERT_TRUE(back.LoadFromFile());
        EXPECT_EQ(back.folders, p.folders);
        EXPECT_EQ(back.maxRelayCount, p.maxRelayCount);
        EXPECT_EQ(back.minFreeDriveSpace, p.minFreeDriveSpace);
        EXPECT_EQ(back.internalPack, p.internalPack);
        EXPECT_EQ(back.externalPackCmd, p.externalPackCmd);
    }
}

// Tries the archiver's small helpers directly, each with its edge cases.
TEST(ArchivingHelpers, Table)
{
    // Commas are set in groups of three from the right, so seven digits give "1,234,567"; two
    // digits and an empty string stay as they are.
    struct {
        const char* in;
        const char* out;
    } sep[] = {{"123456", "123,456"}, {"12", "12"}, {"1234567", "1,234,567"}, {"", ""}};
    for (const auto& r : sep) EXPECT_EQ(Separate1000(r.in), r.out) << r.in;
    // An archive folder is a number above zero, optionally followed by one dot and another number
    // above zero. The rotation test relies on this: names that fail here are left alone there.
    struct {
        const char* name;
        bool archive;
    } dirs[] = {{"1", true}, {"3.1", true}, {"0", false}, {"x", false}, {"restoring", false}, {"1.2.3", false},
                {"1.", false}, {".1", false}, {"-1", false}, {"3.0", false}};
    for (const auto& r : dirs) EXPECT_EQ(TDBBackupMaker::IsBackupDir(r.name), r.archive) << r.name;
    std::string text;
    // 2 is the answer when the space cannot be found out, with the reason put into text; 0 means
    // there is enough.
    EXPECT_EQ(IsEnoughSpace("/no/such/folder/here", 1, text), 2);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(IsEnoughSpace("/", 0, text), 0);
    // The command is split into words before the placeholders are filled in, so the blank in "/t
    // b/a" does not start a new argument.
    EXPECT_EQ(PackerCommand("rar a \"%%A x\" -n@%%L", "/t b/a", "/t b/l"),
              (std::vector<std::string>{"rar", "a", "/t b/a x", "-n@/t b/l"}));
    // The exit code is handed back as it is, so 1 is a result for the caller to judge. Only a
    // program that cannot be started throws.
    EXPECT_EQ(RunPacker({"true"}, 10), 0);
    EXPECT_EQ(RunPacker({"false"}, 10), 1);
    EXPECT_THROW(RunPacker({"/no/such/packer"}, 10), rtl::Exception);
}

}  // namespace
}  // namespace data

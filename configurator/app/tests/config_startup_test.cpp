/*
 * Checks the decisions the configurator makes while starting: its log limit and program folder,
 * whether the database folder is usable, whether to restore it, which error text to show, and
 * whether the run may edit. The plain conversions are driven by tables of cases. The folder checks
 * work on real directories with an SQLite database, and MakeStationDb builds the valid one that
 * both the state cases and the restore cases start from. PrepareDbDir gets its question, restore
 * and error box as callbacks, so a case can script the answers and count the calls. The instance
 * cases fork, because the lock has to be seen from another process.
 */
#include "configurator/app/config_startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "core/base/system/program_instance.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/db/db_error.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "data/modules/tests/dbm_test_env.h"

namespace configurator {
namespace {

TEST(ConfigLogSize, Cases)
{
    // Blanks around the number are allowed, but the rest must be a positive whole number that
    // fits, otherwise the size is 32. "12MB" is thus not read as 12, and "99999999999", too large
    // for a 32-bit int, does not wrap to some other size.
    const struct {
        const char* name;
        const char* value;
        int mb;
    } cases[] = {
        {"absent", "", 32},         {"eight", "8", 8},          {"blanks around", " 16 ", 16},
        {"not a number", "abc", 32}, {"negative", "-5", 32},     {"zero", "0", 32},
        {"mixed", "12MB", 32},       {"too many digits", "99999999999", 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigLogSizeMb(c.value), c.mb) << c.name;
    // Widened before the multiplication, so the product is not computed in int: 8 * 1048576 =
    // 8388608 bytes.
    EXPECT_EQ(static_cast<long long>(ConfigLogSizeMb("8")) * 1048576, 8388608LL) << "the limit of config.log";
}

TEST(ConfigProgramFolder, Cases)
{
    // A non-empty appDir wins over the program's own folder. Either way the result ends in exactly
    // one slash, since callers can then append file names directly.
    struct Case {
        const char* name;
        const char* appDir;
        const char* programFolder;
        const char* folder;
    } cases[] = {
        {"the installation -AppDir names", "/srv/station", "/build/bin/", "/srv/station/"},
        {"its slash kept", "/srv/station/", "/build/bin/", "/srv/station/"},
        {"without the switch the program's folder", "", "/opt/nirtek/bin/", "/opt/nirtek/bin/"},
        {"a program folder without its slash", "", "/opt/nirtek/bin", "/opt/nirtek/bin/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfigProgramFolder(c.appDir, c.programFolder), c.folder);
    }
}

// A station database folder as a station has it: the marker and a
// database made from the schema.
void MakeStationDb(const std::string& dir)
{
    // The folder must exist before the two files are written into it.
    os::ForceFolders(dir);
    // The marker is empty: its presence is what counts, not its content.
    data::testing::WriteTestFile(dir + "afscfg.db", "");
    // The connection is local, so the database is closed on return. The cases below rely on that
    // when they overwrite, cut or read station.db3 right afterwards.
    db::TSqliteDeskConnection c(dir + "station.db3");
    data::stationdb::CreateStationSchema(c);
}

TEST(ConfigDbDir, StateAndTexts)
{
    const std::string root = os::testing::FreshTestFolder("config_db_dir");
    // Only the path is made up here; the folder is never created.
    const std::string missing = root + "/missing/";
    // Makes the folder, lets make fill it and returns its path. The path ends in a slash because
    // the fillers join file names to it directly.
    const auto folder = [&](const char* name, const std::function<void(const std::string&)>& make) {
        const std::string dir = root + "/" + name + "/";
        os::ForceFolders(dir);
        make(dir);
        return dir;
    };
    const std::string valid = folder("valid", MakeStationDb);
    // Left empty, so it has neither the marker nor a database.
    const std::string damaged = folder("damaged", [](const std::string&) {});
    // A database overwritten with garbage kept its marker and was once
    // taken for a station: the restore was never offered.
    const std::string garbage = folder("garbage", [](const std::string& dir) {
        MakeStationDb(dir);
        // The bytes come from a fixed formula, so each run writes the same file. It starts with 13
        // and 252 (7932 & 0xFF), which is not the text an SQLite file begins with.
        std::string junk(64 * 1024, '\0');
        for (std::size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
        data::testing::WriteTestFile(dir + "station.db3", junk);
    });
    const std::string cut = folder("cut", [](const std::string& dir) {
        MakeStationDb(dir);
        std::ifstream in(dir + "station.db3", std::ios::binary);
        // 100 bytes is the length of the SQLite file header. The header stays intact while the
        // pages behind it are gone, so a check of the header alone would take this file for a
        // database.
        std::string head(100, '\0');
        // The head has to be read before the same file is written again with nothing else in it.
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        data::testing::WriteTestFile(dir + "station.db3", head);
    });
    const std::string noDb = folder("no_database", [](const std::string& dir) {
        data::testing::WriteTestFile(dir + "afscfg.db", "");
    });
    // The database itself is good here; without the marker the folder still counts as damaged.
    const std::string noMarker = folder("no_marker", [](const std::string& dir) {
        MakeStationDb(dir);
        std::remove((dir + "afscfg.db").c_str());
    });
    // The first text is the question offering a restore, the second the message that ends the run.
    const auto damagedTexts = [](const std::string& dir) {
        return std::pair<std::string, std::string>{
            "КАТАЛОГ БАЗЫ ДАННЫХ \"" + dir + "\" ПОВРЕЖДЕН. ПРОИЗВЕСТИ ВОССТАНОВЛЕНИЕ?",
            "КАТАЛОГ БАЗЫ ДАННЫХ \"" + dir + "\" ПОВРЕЖДЕН. ПРОДОЛЖЕНИЕ РАБОТЫ НЕВОЗМОЖНО"};
    };
    const struct {
        const char* name;
        std::string folder;
        TDbDirState state;
        std::string question;
        std::string end;
    } cases[] = {
        {"a station folder", valid, TDbDirState::Valid, "", ""},
        {"a folder without the marker", damaged, TDbDirState::Damaged, damagedTexts(damaged).first,
         damagedTexts(damaged).second},
        {"the database overwritten with garbage", garbage, TDbDirState::Damaged, damagedTexts(garbage).first,
         damagedTexts(garbage).second},
        {"the database cut after its header", cut, TDbDirState::Damaged, damagedTexts(cut).first,
         damagedTexts(cut).second},
        {"the marker without a database", noDb, TDbDirState::Damaged, damagedTexts(noDb).first,
         damagedTexts(noDb).second},
        {"a database without the marker", noMarker, TDbDirState::Damaged, damagedTexts(noMarker).first,
         damagedTexts(noMarker).second},
        {"no folder", missing, TDbDirState::Missing,
         "КАТАЛОГ БАЗЫ ДАННЫХ \"" + missing + "\" ОТСУТСТВУЕТ. ПРОИЗВЕСТИ ВОССТАНОВЛЕНИЕ?",
         "КАТАЛОГ БАЗЫ ДАННЫХ \"" + missing + "\" ОТСУТСТВУЕТ. ПРОДОЛЖЕНИЕ РАБОТЫ НЕВОЗМОЖНО"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DbDirState(c.folder), c.state);
        // A valid folder is neither asked about nor reported, so it has no texts to compare.
        if (c.state == TDbDirState::Valid)
            continue;
        EXPECT_EQ(RestoreQuestion(c.folder, c.state), c.question);
        EXPECT_EQ(CannotContinueText(c.folder, c.state), c.end);
    }
}

// The folder before the start: Damaged is one that exists but is empty, Missing one that was not
// created.
enum class Folder { Valid, Damaged, Missing };
// What the scripted restore does when called. Nothing stands for a restore window closed without
// restoring.
enum class RestoreDoes { Nothing, MakesTheFolder, Throws };

TEST(ConfigStartDb, RestorePath)
{
    const struct {
        const char* name;
        Folder folder;
        // The restore was requested by the switch, which skips the question and applies even to a
        // valid folder.
        bool restoreSwitch;
        bool answerYes;
        bool windowExists;
        RestoreDoes restore;
        bool asked;
        // Whether the restore was called, not whether it succeeded: it is true for the restore
        // that throws as well.
        bool restored;
        // What PrepareDbDir must return. After a restore this depends on the folder as it then is,
        // so a restore that made nothing ends the run.
        bool goesOn;
    } cases[] = {
        {"valid folder, no switch", Folder::Valid, false, false, true, RestoreDoes::Nothing, false, false, true},
        {"switch over a valid folder: restore without asking, then start", Folder::Valid, true, false, true,
         RestoreDoes::Nothing, false, true, true},
        {"damaged folder, No", Folder::Damaged, false, false, true, RestoreDoes::MakesTheFolder, true, false, false},
        {"missing folder, No", Folder::Missing, false, false, true, RestoreDoes::MakesTheFolder, true, false, false},
        {"missing folder, Yes, restored", Folder::Missing, false, true, true, RestoreDoes::MakesTheFolder, true, true,
         true},
        {"damaged folder, Yes, restored", Folder::Damaged, false, true, true, RestoreDoes::MakesTheFolder, true, true,
         true},
        {"missing folder, Yes, restore closed without restoring", Folder::Missing, false, true, true,
         RestoreDoes::Nothing, true, true, false},
        {"switch over a missing folder: no question, restored", Folder::Missing, true, false, true,
         RestoreDoes::MakesTheFolder, false, true, true},
        {"no restore window in this build: Yes still ends", Folder::Missing, false, true, false,
         RestoreDoes::MakesTheFolder, true, false, false},
        {"the restore fails: the caller ends the program", Folder::Missing, true, false, true, RestoreDoes::Throws,
         false, true, false},
    };
    // Gives each case a root folder of its own, so a station made by one restore cannot turn up in
    // the next case.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = os::testing::FreshTestFolder("config_start_db_" + std::to_string(n++));
        const std::string dir = root + "/db/";
        if (c.folder != Folder::Missing)
            os::ForceFolders(dir);
        if (c.folder == Folder::Valid)
            MakeStationDb(dir);
        std::vector<std::string> questions, errors;
        int restores = 0;
        TStartDbServices services;
        services.Confirm = [&](const std::string& q) {
            questions.push_back(q);
            return c.answerYes;
        };
        // A build without the window is expressed by leaving this callback empty. The user is
        // still asked, but Yes then leads to the closing message.
        if (c.windowExists)
            services.RestoreFromBackup = [&] {
                // Counted before the throw, so a failed restore still counts as one call.
                ++restores;
                if (c.restore == RestoreDoes::Throws)
                    throw std::runtime_error("архив поврежден");
                if (c.restore == RestoreDoes::MakesTheFolder)
                    MakeStationDb(dir);
            };
        services.ShowBigError = [&](const std::string& t) { errors.push_back(t); };
        // Taken before the call because a restore changes the folder, while the question has to
        // describe what was found at first.
        const TDbDirState before = DbDirState(dir);
        // Stays false when PrepareDbDir throws, which matches goesOn in that case.
        bool goesOn = false;
        if (c.restore == RestoreDoes::Throws) {
            EXPECT_THROW(PrepareDbDir(dir, c.restoreSwitch, services), std::runtime_error);
        } else {
            goesOn = PrepareDbDir(dir, c.restoreSwitch, services);
        }
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(restores, c.restored ? 1 : 0);
        // Must stop the case on a mismatch, since questions[0] is read next.
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions[0], RestoreQuestion(dir, before));
        }
        // An exception passes through PrepareDbDir without an error box; showing it is left to the
        // caller.
        if (c.goesOn || c.restore == RestoreDoes::Throws) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            // The state is read again here, since the closing text describes the folder as it is
            // at the end.
            EXPECT_EQ(errors[0], CannotContinueText(dir, DbDirState(dir)));
        }
    }
}

TEST(ConfigErrorTexts, DesktopEngineCodes)
{
    // Codes 9729 to 9737 have texts of their own, which replace the engine's message. Other codes
    // show the number in hexadecimal with the message behind it: 9728 is $2600.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {9729, "Данные в ключевом столбце не должны повторяться"},
        {9730, "Введенние значение меньше минимального"},
        {9731, "Введенние значение больше максимального"},
        {9732, "Требуется ввести значение"},
        {9733, "Отсутствует ключевое поле"},
        {9734, "Нельзя изменять или удалять поле"},
        {9735, "Выберите значение из списка"},
        {9736, "Выберите значение из списка"},
        {9737, "Не отктыта связанная таблица"},
        {9728, "Ошибка базы данных $2600: сбой"},
        {0x1234, "Ошибка базы данных $1234: сбой"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbEngineErrorText(c.code, "сбой"), c.text) << c.code;
    // The same mapping is reached through the exception, by its code. A database error without an
    // engine code keeps its own message.
    EXPECT_EQ(ApplicationErrorText(db::EDBEngineError("сбой", 9735)), "Выберите значение из списка");
    EXPECT_EQ(ApplicationErrorText(db::EDatabaseError("своё сообщение")), "своё сообщение");
}

TEST(ExtractSqlTableNames, Cases)
{
    using Names = std::vector<std::string>;
    // Words inside quoted literals are not keywords. In 'it''s from Z' the doubled quote does not
    // end the literal, so Z is skipped and only Q is found. An unclosed literal runs to the end of
    // the text, so nothing after it is named.
    const struct {
        const char* name;
        const char* sql;
        Names tables;
    } cases[] = {
        {"select from two tables", "select * from Pumps, Tanks where PumpNo = 1", {"Pumps", "Tanks"}},
        {"update", "update RudCfg set Flags = 1", {"RudCfg"}},
        {"insert from a select names the target only", "insert into Wares select * from X", {"Wares"}},
        {"double-quoted name", "delete from \"Wkst\" where WSID = 1", {"Wkst"}},
        {"keyword inside a literal", "select 'from x' from Y", {"Y"}},
        {"no table", "select 1", {}},
        {"literal in an update", "update A set x = 'from B'", {"A"}},
        {"doubled quote inside a literal", "select 'it''s from Z' from Q", {"Q"}},
        {"join chain", "select * from A join B on A.x = B.x", {"A", "B"}},
        {"empty text", "", {}},
        {"unclosed literal", "select 'from A", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractSqlTableNames(c.sql), c.tables) << c.name;
}

// 1 when a station program started now (a process of its own) finds the
// instance mutex held, as forecourt's start-up check does.
int StationProgramFindsItHeld(const std::string& name, const std::string& folder)
{
    // The second holder has to be a real process, as a station program would be.
    const pid_t pid = fork();
    if (pid == 0) {
        core::TInstanceMutex forecourt([&] { return name; }, folder);
        // Open gives true when another holder has the mutex, hence 1. _exit ends the child without
        // running the destructors and exit handlers copied from the test process.
        _exit(forecourt.Open() ? 1 : 0);
    }
    int status = 0;
    // A failed fork or wait, or a child ended by a signal, gives -1, which matches neither
    // expected answer.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// An editing run keeps the station's instance mutex until it ends, so a
// workstation program started meanwhile finds it held and ends with its
// "already running" message; a run that finds it held goes view-only.
TEST(ConfigInstance, EditingRunHoldsTheLockForItsWholeRun)
{
    const std::string folder = os::testing::FreshTestFolder("config_instance");
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    const std::string name = core::MakeMuxName("/opt/azs/", core::kForecourtMuxFile, "", "a", "a");
    // Declared outside the block below, so the mutex object is still alive when the lock is
    // checked for the last time. It is the end of TConfigInstance that must release it.
    core::TInstanceMutex configMux([&] { return name; }, folder);
    {
        TConfigInstance config(configMux);
        // Acquire returns true when another program already runs, so false is the success that
        // allows editing.
        ASSERT_FALSE(config.Acquire()) << configMux.ErrorText();
        EXPECT_TRUE(config.Holds());
        EXPECT_EQ(StationProgramFindsItHeld(name, folder), 1) << "forecourt started meanwhile refuses";
        // Asked twice to show that the first refused attempt, and the end of its process, did not
        // release the lock held here.
        EXPECT_EQ(StationProgramFindsItHeld(name, folder), 1) << "and so does the next one";
        EXPECT_TRUE(config.Holds());
    }
    EXPECT_EQ(StationProgramFindsItHeld(name, folder), 0) << "free once the configurator ended";
    EXPECT_NE(std::string(core::kAlreadyRunningText).find("Работает Конфигуратор"), std::string::npos);
}

TEST(ConfigInstance, ViewOnlyRunHoldsNothing)
{
    const std::string folder = os::testing::FreshTestFolder("config_instance_view");
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    const std::string name = core::MakeMuxName("/opt/azs/", core::kForecourtMuxFile, "", "a", "a");
    // fromChild carries the word that the mutex is held, toChild the word to end.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The station program: holds the mutex until told to end.
        core::TInstanceMutex forecourt([&] { return name; }, folder);
        // 'y' only if the child really took the mutex; otherwise the parent stops at its check
        // instead of testing against a free lock.
        const char ready = forecourt.Open() ? 'n' : 'y';
        (void)!write(fromChild[1], &ready, 1);
        char c;
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char ready = 0;
    // Waits for the child's byte, so the mutex is already held when the viewer tries it. Without
    // this the two processes would race for the lock.
    ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    core::TInstanceMutex configMux([&] { return name; }, folder);
    TConfigInstance viewer(configMux);
    EXPECT_TRUE(viewer.Acquire()) << "a configurator started while the station program runs";
    EXPECT_TRUE(viewer.OtherProgramRuns());
    EXPECT_FALSE(viewer.Holds());
    // The refused attempt left nothing open, so the viewer has nothing to release when it ends.
    EXPECT_EQ(configMux.OpenCount(), 0);
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    // Collects the child so that it does not outlive the case.
    waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace configurator

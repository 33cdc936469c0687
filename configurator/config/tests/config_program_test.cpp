// The program itself on a demo station, offscreen: it reaches its main
// window holding the station, a workstation program started meanwhile
// refuses with its message, and SIGTERM closes the window cleanly.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/system/program_instance.h"
#include "data/db/station_demo.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade_seed.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/firebird_root.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_demo.h"
#include "data/tradedb/trade_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"

#define NR_CONFIG_PROGRAM (::nr_testing::BuildPath("NR_CONFIG_PROGRAM"))

extern char** environ;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits (bounded, a real process) until the file holds the text.
bool Appears(const std::string& file, const std::string& text)
{
    for (int i = 0; i < 600; ++i) {
        if (ReadFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Starts a program on the station folder, offscreen, stderr into err.
pid_t Start(const std::string& program, const std::string& stationFolder, const std::string& err,
            const std::vector<std::string>& switches = {})
{
    const std::string data = stationFolder + "data";
    std::vector<std::string> args{program, "-AppDir", stationFolder, "-DataDir", data, "-DbDir", data + "/db"};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

TEST(ConfigProgram, ReachesTheMainWindowHoldingTheStationAndClosesCleanly)
{
    const std::string dir = os::testing::FreshTestFolder("config_program") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    // A station of an earlier build: the workstations table is added at
    // the start, and the log says so.
    {
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("DROP TABLE \"wkst\"");
    }
    const std::string log = station.StationFolder + "data/logs/config.log";
    const std::string err = dir + "config.err";
    const pid_t config = Start(NR_CONFIG_PROGRAM, station.StationFolder, err);
    ASSERT_GT(config, 0);
    ASSERT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("В базу данных станции добавлено: wkst"), std::string::npos) << text;
    EXPECT_NE(text.find("Модуль работы с магазином проинициализирован для работы с БД Paradox"), std::string::npos)
        << "without Firebird settings the shop storage opens on the station's tables\n"
        << text;
    EXPECT_NE(ReadFile(err).find("Смена не закрыта"), std::string::npos) << "the open shift's warning, answered";

    const std::string ferr = dir + "forecourt.err";
    const pid_t forecourt = Start(NR_FORECOURT_PROGRAM, station.StationFolder, ferr, {"headless"});
    ASSERT_GT(forecourt, 0);
    EXPECT_EQ(Wait(forecourt), 1) << ReadFile(ferr);
    EXPECT_NE(ReadFile(ferr).find(core::kAlreadyRunningText), std::string::npos) << ReadFile(ferr);

    kill(config, SIGTERM);
    EXPECT_EQ(Wait(config), 0) << ReadFile(err);
    EXPECT_TRUE(Appears(log, "Завершение работы"));
    db::TSqliteDeskConnection c(station.DbPath);
    EXPECT_FALSE(c.Query("SELECT \"LastConfigEntry\" FROM \"afscfg\"").Rows.at(0).at(0).IsNull())
        << "the editing run marked its entry";
}

// A station whose database is at an old version: the configurator brings
// it to the current one, keeping the station's rows, and opens on it.
TEST(ConfigProgram, UpgradesAnOldStationDatabaseAndOpens)
{
    const std::string dir = os::testing::FreshTestFolder("config_program_old") + "/";
    const std::string folder = dir + "station/";
    data::stationdb::BuildOldDemoStation(folder, 150);
    const std::string log = folder + "data/logs/config.log";
    const std::string err = dir + "config.err";
    const pid_t config = Start(NR_CONFIG_PROGRAM, folder, err);
    ASSERT_GT(config, 0);
    ASSERT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("Обновление структуры базы данных Paradox с 150 на 260"), std::string::npos);
    kill(config, SIGTERM);
    EXPECT_EQ(Wait(config), 0) << ReadFile(err);
    db::TSqliteDeskConnection c(folder + "data/db/station.db3");
    EXPECT_EQ(data::stationdb::GetPxDbVer(c), 260);
    EXPECT_EQ(c.Query("SELECT 1 FROM pumps").Rows.size(), 6u) << "the station's rows stay";
}

// With the workstation program running, the configurator only shows the
// configuration: it says so, writes no log of its own and changes nothing.
TEST(ConfigProgram, ViewOnlyWhileTheWorkstationProgramRuns)
{
    const std::string dir = os::testing::FreshTestFolder("config_program_view") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    const std::string data = station.StationFolder + "data";
    const std::string ferr = dir + "forecourt.err";
    const pid_t forecourt = Start(NR_FORECOURT_PROGRAM, station.StationFolder, ferr, {"headless"});
    ASSERT_GT(forecourt, 0);
    ASSERT_TRUE(Appears(data + "/logs/forecourt.log", "Готов к работе")) << ReadFile(ferr);
    // What the workstation program keeps in its scratch folder.
    const std::string forecourtScratch = data + "/tmp/ATmp/_db/work.tmp";
    std::filesystem::create_directories(data + "/tmp/ATmp/_db");
    std::ofstream(forecourtScratch) << "in use";

    const std::string err = dir + "config.err";
    const pid_t config = Start(NR_CONFIG_PROGRAM, station.StationFolder, err);
    ASSERT_GT(config, 0);
    EXPECT_TRUE(Appears(err, "Возможен только просмотр конфигурации")) << ReadFile(err);
    kill(config, SIGTERM);
    // The signal may come while the warning is still up (a loaded machine)
    // or once the main window is open: either end is a clean one.
    const int ended = Wait(config);
    const bool beforeMainWindow =
        ReadFile(err).find("Получен сигнал завершения до открытия главного окна") != std::string::npos;
    EXPECT_EQ(ended, beforeMainWindow ? 1 : 0) << ReadFile(err);
    EXPECT_EQ(ReadFile(err).find("Смена не закрыта"), std::string::npos) << "no shift inspection when viewing";
    EXPECT_FALSE(std::ifstream(data + "/logs/config.log").good()) << "no log while the station program runs";
    EXPECT_TRUE(std::filesystem::exists(forecourtScratch)) << "the running program's scratch folder is left alone";
    kill(forecourt, SIGTERM);
    EXPECT_EQ(Wait(forecourt), 0) << ReadFile(ferr);
    db::TSqliteDeskConnection c(station.DbPath);
    EXPECT_TRUE(c.Query("SELECT \"LastConfigEntry\" FROM \"afscfg\"").Rows.at(0).at(0).IsNull())
        << "nothing written while viewing";
}

// The switch `restore` runs the restore step even over a usable folder,
// without asking, and the start then goes on to the main window.
TEST(ConfigProgram, RestoreSwitchOverAUsableFolder)
{
    for (const char* restoreSwitch : {"-RESTORE"}) {
        SCOPED_TRACE(restoreSwitch);
        const std::string dir = os::testing::FreshTestFolder("config_program_restore") + "/";
        const auto station = data::stationdb::BuildDemoStation(dir + "station", {});
        const std::string log = station.StationFolder + "data/logs/config.log";
        const std::string err = dir + "config.err";
        const pid_t config = Start(NR_CONFIG_PROGRAM, station.StationFolder, err, {restoreSwitch});
        ASSERT_GT(config, 0);
        EXPECT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
        EXPECT_NE(ReadFile(log).find("Окно восстановления из архива не показано: нет экрана"), std::string::npos);
        EXPECT_EQ(ReadFile(err).find("ПРОИЗВЕСТИ ВОССТАНОВЛЕНИЕ?"), std::string::npos) << "nothing asked";
        kill(config, SIGTERM);
        EXPECT_EQ(Wait(config), 0) << ReadFile(err);
    }
}

// Without a usable station database folder the start asks about a
// restore and, with no restore to run, ends with exit code 0.
TEST(ConfigProgram, NoStationDatabaseFolder)
{
    enum class Folder { Missing, Empty, Garbage };
    const struct {
        const char* name;
        Folder folder;
        const char* state;
    } cases[] = {{"missing folder", Folder::Missing, "ОТСУТСТВУЕТ"},
                 {"folder without the database", Folder::Empty, "ПОВРЕЖДЕН"},
                 // The marker stays beside a database overwritten with
                 // garbage: it was once taken for a station, and the start
                 // failed later with no restore offered.
                 {"a station's database overwritten with garbage", Folder::Garbage, "ПОВРЕЖДЕН"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("config_program_nodb") + "/";
        std::filesystem::create_directories(dir + "station/data");
        if (c.folder == Folder::Empty)
            std::filesystem::create_directories(dir + "station/data/db");
        if (c.folder == Folder::Garbage) {
            const auto station = data::stationdb::BuildDemoStation(dir + "station", {});
            std::ofstream junk(station.DbPath, std::ios::binary | std::ios::trunc);
            for (int i = 0; i < 65536; ++i)
                junk.put(static_cast<char>((i * 7919 + 13) & 0xFF));
        }
        const std::string err = dir + "config.err";
        const pid_t config = Start(NR_CONFIG_PROGRAM, dir + "station/", err);
        ASSERT_GT(config, 0);
        EXPECT_EQ(Wait(config), 0) << ReadFile(err);
        const std::string db = "КАТАЛОГ БАЗЫ ДАННЫХ \"" + dir + "station/data/db/\" " + c.state;
        EXPECT_NE(ReadFile(err).find(db + ". ПРОИЗВЕСТИ ВОССТАНОВЛЕНИЕ?"), std::string::npos) << ReadFile(err);
        EXPECT_NE(ReadFile(err).find(db + ". ПРОДОЛЖЕНИЕ РАБОТЫ НЕВОЗМОЖНО"), std::string::npos) << ReadFile(err);
    }
}

// The installation's shop database on Firebird, made by isql-fb with the
// embedded engine of our root before the configurator starts; the
// configurator shares it through the station's local server its settings
// place (a free port of the test's, a password of its own), through which
// it is read back. The server is stopped with the case.
class TShopDatabase {
public:
    explicit TShopDatabase(const std::string& dir) : dir_(dir)
    {
        const char* tmp = std::getenv("NR_TEST_TMP");
        root_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fbroot";
        // Our root for this process and the programs it starts.
        data::PrepareFirebirdRoot(root_);
        file_ = dir + "shop.fdb";
        settings_ = dir + "trade.ini";
        server_.root = dir + "fbserver";
        server_.port = os::testing::FreeLocalPort();
        login_.password = data::tradedb::NewFirebirdPassword();
        std::ofstream(settings_) << "DBPath=" << file_ << "\nUser=" << login_.user << "\nPassword=" << login_.password
                                 << "\nServerPort=" << server_.port << "\n";
        ::chmod(settings_.c_str(), 0600);
    }
    ~TShopDatabase() { data::StopLocalFirebirdServer(server_); }
    bool Available() const { return !data::FindIsqlProgram().empty() && !data::FindFirebirdServerProgram().empty(); }
    // Runs the script, "CONNECT" or "CREATE DATABASE" first; its output.
    std::string Isql(const std::string& script, const std::string& name)
    {
        const std::string log = dir_ + name;
        const pid_t pid = data::SpawnWithFirebirdRoot({data::FindIsqlProgram(), "-q", "-b", "-user", "SYSDBA"}, root_,
                                                      log, &script);
        Wait(pid);
        return ReadFile(log);
    }
    void Make(const std::string& damage)
    {
        std::string script = "SET SQL DIALECT 3;\nCREATE DATABASE '" + file_ + "' DEFAULT CHARACTER SET WIN1251;\n";
        for (const std::string& sql : data::tradedb::BaseTradeSchema()) script += sql + ";\n";
        Isql(script + damage + "COMMIT;\n", "make.out");
    }
    // Through the server (started when the configurator ended before it).
    std::string Version()
    {
        data::EnsureLocalFirebirdServer(server_, login_);
        return Isql("CONNECT '" + data::LocalServerDatabasePath(file_, server_.port) + "' USER '" + login_.user +
                        "' PASSWORD '" + login_.password +
                        "';\nSET LIST ON;\nSELECT 'V=' || fire_db_ver AS V FROM tradeConfig;\n",
                    "read.out");
    }
    const std::string& Settings() const { return settings_; }

private:
    std::string dir_, root_, file_, settings_;
    data::LocalFirebirdServer server_;
    data::FirebirdLogin login_;
};

// A station whose shop database is at version 0: the configurator upgrades
// it right after the station database and opens; a trade upgrade that stops
// ends the start with its reason, the station database upgrade kept.
TEST(ConfigProgram, UpgradesTheShopDatabaseAfterTheStationDatabase)
{
    const struct {
        const char* name;
        const char* damage;
        bool opens;
        const char* version;
        const char* said;
    } rows[] = {
        {"version 0 becomes 104", "", true, "V=104\n", " Обновление структуры БД Firebird с версии 0 до версии 104"},
        {"a step that fails stops the start", "DROP TABLE WareStatByRelay;\n", false, "V=7\n",
         "Обновление структуры БД Firebird остановлено на шаге 8 (версия БД 7)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = os::testing::FreshTestFolder("config_program_shop") + "/";
        TShopDatabase shop(dir);
        if (!shop.Available()) GTEST_SKIP() << "нет isql-fb или сервера Firebird (пакеты firebird3.0-utils, firebird3.0-server)";
        shop.Make(row.damage);
        const std::string folder = dir + "station/";
        data::stationdb::BuildOldDemoStation(folder, 150);
        const std::string log = folder + "data/logs/config.log";
        const std::string err = dir + "config.err";
        const pid_t config = Start(NR_CONFIG_PROGRAM, folder, err, {"-ini", shop.Settings()});
        ASSERT_GT(config, 0);
        if (row.opens) {
            ASSERT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
            kill(config, SIGTERM);
            EXPECT_EQ(Wait(config), 0) << ReadFile(err);
            EXPECT_NE(ReadFile(log).find(row.said), std::string::npos) << ReadFile(log);
            EXPECT_NE(ReadFile(log).find("Модуль работы с магазином проинициализирован для работы с БД Firebird"),
                      std::string::npos)
                << "the installation's settings open the shop storage on its trade database\n"
                << ReadFile(log);
        } else {
            EXPECT_EQ(Wait(config), 1) << ReadFile(err);
            EXPECT_NE(ReadFile(err).find(row.said), std::string::npos) << ReadFile(err) << ReadFile(log);
        }
        EXPECT_NE(shop.Version().find(row.version), std::string::npos) << shop.Version();
        db::TSqliteDeskConnection c(folder + "data/db/station.db3");
        EXPECT_EQ(data::stationdb::GetPxDbVer(c), 260) << "the station database upgrade stays";
    }
}

}  // namespace

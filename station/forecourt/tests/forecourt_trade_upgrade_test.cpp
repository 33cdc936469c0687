// The trade database upgrade at the workstation's start, as a process: a
// station at an old version whose shop storage is a Firebird trade database
// at an old version of its own, reached through the station's local server.
// The workstation's start-up (a child of this test running the program's
// start-up routine over the station folder) upgrades the station database
// and then the trade database its Firebird settings name, made here from
// the base schema. A failure stops the start with its reason and keeps the
// station database upgrade.
//
// The test process itself never loads the Firebird client: it makes and
// reads back the trade database with isql-fb through the same server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade.h"
#include "data/db/station_upgrade_seed.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/program_startup.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

using namespace forecourt_testing;
namespace sdb = data::stationdb;

// ---- Children ----

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// What every child does first: our Firebird root, then the station's
// local server of the test for every database on this computer.
void ShareThroughTheTestsServer()
{
    data::testing::EnsureFirebirdRoot();
    data::LocalFirebirdServer server;
    server.root = std::getenv("NR_TRADE_SERVER_ROOT");
    server.port = static_cast<std::uint16_t>(std::atoi(std::getenv("NR_TRADE_SERVER_PORT")));
    data::ShareDatabasesThroughLocalServer(server);
}

TEST(ForecourtTradeUpgradeChild, Main)
{
    if (!std::getenv("NR_TRADE_STATION")) GTEST_SKIP() << "runs only as the workstation the trade upgrade test starts";
    ShareThroughTheTestsServer();
    // The workstation's start-up over the station folder, as the program
    // runs it; what it logs goes to stderr, where the test reads the reason
    // of a stop.
    core::SetOnLogLine([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    const std::string folder = std::getenv("NR_TRADE_STATION");
    // The installation's Firebird settings name the trade database.
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db", "-ini", std::getenv("NR_TRADE_SETTINGS")});
    core::InitRudPath(true, false);
    db::TSqliteDeskConnection connection(sdb::StationDbPath(core::RudDbDir()), false);
    station::UpgradeStationDbOrHalt(connection);
    Say("started");
}

// ---- The test ----

struct TChild {
    int code = -1;
    std::string said;  // its descriptor 3
    std::string err;   // its stderr and stdout
};

// The workstation's start-up in a child over the station folder, with the
// installation's Firebird settings naming the trade database.
TChild RunProgram(const std::string& folder, const std::string& tradeDb, const std::string& dir)
{
    const auto& st = data::testing::StationServer::Get();
    const std::string settings = dir + "/trade.ini";
    {
        std::ofstream out(settings, std::ios::trunc);
        out << "DBPath=" << tradeDb << "\nUser=" << st.login.user << "\nPassword=" << st.login.password << "\n";
    }
    ::chmod(settings.c_str(), 0600);
    const std::vector<std::string> env{"NR_TRADE_STATION=" + folder, "NR_TRADE_SERVER_ROOT=" + st.server.root,
                                       "NR_TRADE_SERVER_PORT=" + std::to_string(st.server.port),
                                       "NR_TRADE_SETTINGS=" + settings,
                                       // The Firebird client's allocations outlive the process's
                                       // leak check, which then crashes.
                                       "ASAN_OPTIONS=detect_leaks=0"};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const std::string out = dir + "/program.out", err = dir + "/program.err";
    const pid_t pid =
        Spawn({"/proc/self/exe", "--gtest_filter=ForecourtTradeUpgradeChild.Main"}, env, out, err, fds[1]);
    ::close(fds[1]);
    TChild child;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) child.said.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    child.code = pid > 0 ? Wait(pid) : -1;
    child.err = ReadFile(err) + ReadFile(out);
    return child;
}

// isql-fb through the test's station server, the script (login included)
// through a pipe; its output.
std::string Isql(const std::string& script, const std::string& log)
{
    const auto& st = data::testing::StationServer::Get();
    std::filesystem::remove(log);
    const pid_t pid = data::SpawnWithFirebirdRoot({data::FindIsqlProgram(), "-q", "-b"}, st.server.root, log, &script);
    int status = 0;
    if (pid <= 0 || !data::testing::WaitChild(pid, 60000, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "isql-fb: " << ReadFile(log);
    return ReadFile(log);
}

std::string Login()
{
    const auto& st = data::testing::StationServer::Get();
    return " USER '" + st.login.user + "' PASSWORD '" + st.login.password + "'";
}

std::string Url(const std::string& file)
{
    return data::LocalServerDatabasePath(file, data::testing::StationServer::Get().server.port);
}

TEST(ForecourtTradeUpgrade, FollowsTheStationUpgradeAndItsFailureStopsTheStart)
{
    auto& st = data::testing::StationServer::Get();
    if (!st.problem.empty()) GTEST_SKIP() << st.problem;
    data::EnsureLocalFirebirdServer(st.server, st.login);
    const struct {
        const char* name;
        const char* damage;  // a statement that spoils the base schema, or empty
        int exitCode;
        const char* said;
        int tradeVersion;  // the trade database's version afterwards
        const char* logged;  // in the program's output
    } rows[] = {
        {"a shop database at version 0 is upgraded right after the station's", "", 0, "started\n",
         data::tradedb::kTradeDbVersion, " Обновление структуры БД Firebird с версии 0 до версии 104"},
        {"a failing trade upgrade stops the start with its reason", "DROP TABLE WareStatByRelay;\n", 1, "", 7,
         "АВАРИЙНЫЙ ВЫХОД. ПРИЧИНА: Обновление структуры БД Firebird остановлено на шаге 8 (версия БД 7)"},
    };
    // The old station is made once and copied for each case; each trade
    // database is made from the base schema and read back after its start.
    // Short trade database paths: the server's path must stay under 128
    // bytes.
    const std::string made = os::testing::FreshTestFolder("forecourt_trade_upgrade_made");
    sdb::BuildOldDemoStation(made + "/station/", 259);
    std::string schema;
    for (const std::string& sql : data::tradedb::BaseTradeSchema()) schema += sql + ";\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = os::testing::FreshTestFolder("forecourt_trade_upgrade");
        const std::string folder = dir + "/station/";
        std::filesystem::copy(made + "/station", folder, std::filesystem::copy_options::recursive);
        const std::string tradeDb = data::testing::TestTmp() + "/trade-" + std::to_string(&row - rows) + ".fdb";
        std::filesystem::remove(tradeDb);
        std::filesystem::remove(tradeDb + ".upgrade.lock");
        Isql("SET SQL DIALECT 3;\nCREATE DATABASE '" + Url(tradeDb) + "'" + Login() +
                 " DEFAULT CHARACTER SET WIN1251;\n" + schema + row.damage + "COMMIT;\n",
             dir + "/make.out");
        ASSERT_TRUE(std::filesystem::exists(tradeDb));

        const TChild program = RunProgram(folder, tradeDb, dir);
        EXPECT_EQ(program.code, row.exitCode) << program.err;
        EXPECT_EQ(program.said, row.said) << program.err;
        EXPECT_NE(program.err.find(row.logged), std::string::npos) << program.err;
        db::TSqliteDeskConnection station(folder + "data/db/station.db3");
        EXPECT_EQ(sdb::GetPxDbVer(station), sdb::kStationDbVersion) << "the station database upgrade stays";
        EXPECT_EQ(station.Query("SELECT 1 FROM pumps").Rows.size(), 6u) << "and the station's rows";
        const std::string version = Isql("CONNECT '" + Url(tradeDb) + "'" + Login() +
                                             ";\nSET LIST ON;\nSELECT 'V=' || fire_db_ver AS V FROM tradeConfig;\n",
                                         dir + "/read.out");
        EXPECT_NE(version.find("V=" + std::to_string(row.tradeVersion) + "\n"), std::string::npos) << version;
    }
}

}  // namespace

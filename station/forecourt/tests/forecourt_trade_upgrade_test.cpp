// The trade database upgrade at the workstation's start, as a process: a
// station at an old version whose shop storage is a Firebird trade database
// at an old version of its own, reached through the station's local server.
// The workstation's start-up (a child of this test running the program's
// start-up routine over the station folder) upgrades the station database
// and then runs the trade upgrade: a stand-in here until the warehouse's
// upgrader lands, which reports what it found and brings the trade version
// up, or fails. A failure stops the start with its message and keeps the
// station database upgrade.
//
// The test process itself never loads the Firebird client: it makes and
// reads back the trade database with isql-fb through the same server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The trade database's own version as the stand-in keeps it, and the
// version the test makes it at.
constexpr int kOldTradeVersion = 12;
constexpr int kNewTradeVersion = 13;

// ---- Children ----

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// What every child does first: our Firebird root, then the station's
// local server of the test for every database on this computer.
data::FirebirdLogin ShareThroughTheTestsServer()
{
    data::testing::EnsureFirebirdRoot();
    data::LocalFirebirdServer server;
    server.root = std::getenv("NR_TRADE_SERVER_ROOT");
    server.port = static_cast<std::uint16_t>(std::atoi(std::getenv("NR_TRADE_SERVER_PORT")));
    data::ShareDatabasesThroughLocalServer(server);
    return data::ReadFirebirdSettings(std::getenv("NR_TRADE_SETTINGS"));
}

std::unique_ptr<data::TibcDatabase> OpenTradeDb(const data::FirebirdLogin& login)
{
    auto db = std::make_unique<data::TibcDatabase>();
    db->ConnectParams().SetPath(data::SharedDatabasePath(std::getenv("NR_TRADE_DB")));
    db->ConnectParams().SetCharacterSet("WIN1251");
    data::ApplyFirebirdLogin(*db, login);
    db->Open();
    return db;
}

void ExecTrade(data::TibcDatabase& db, const std::string& sql)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

// The stand-in for the warehouse's trade upgrade: it says which station
// version it ran after and which trade version it found, then either brings
// the trade version up or fails with the reason it was given.
class TStandInTradeUpgrade final : public sdb::ITradeDbUpgrade {
public:
    TStandInTradeUpgrade(db::IDeskConnection& station, data::FirebirdLogin login, std::string failure)
        : station_(station), login_(std::move(login)), failure_(std::move(failure))
    {
    }
    // The station's shop storage is the trade database.
    bool ShopStorageEnabled() override { return true; }
    void Upgrade() override
    {
        auto trade = OpenTradeDb(login_);
        const int found = rtl::VarToInt(data::testing::QueryValue(*trade, "SELECT VER FROM TRADE_DB_VERSION"));
        Say("ran " + std::to_string(sdb::GetPxDbVer(station_)) + " " + std::to_string(found));
        if (!failure_.empty()) throw rtl::Exception(failure_);
        ExecTrade(*trade, "UPDATE TRADE_DB_VERSION SET VER = " + std::to_string(kNewTradeVersion));
    }

private:
    db::IDeskConnection& station_;
    data::FirebirdLogin login_;
    std::string failure_;
};

TEST(ForecourtTradeUpgradeChild, Main)
{
    if (!std::getenv("NR_TRADE_STATION")) GTEST_SKIP() << "runs only as the workstation the trade upgrade test starts";
    const data::FirebirdLogin login = ShareThroughTheTestsServer();
    // The workstation's start-up over the station folder, as the program
    // runs it; what it logs goes to stderr, where the test reads the reason
    // of a stop.
    core::SetOnLogLine([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    const std::string folder = std::getenv("NR_TRADE_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db"});
    core::InitRudPath(true, false);
    db::TSqliteDeskConnection connection(sdb::StationDbPath(core::RudDbDir()), false);
    TStandInTradeUpgrade trade(connection, login, std::getenv("NR_TRADE_FAILURE"));
    sdb::SetTradeDbUpgrade(&trade);
    station::UpgradeStationDbOrHalt(connection);
    sdb::SetTradeDbUpgrade(nullptr);
    Say("started");
}

// ---- The test ----

struct TChild {
    int code = -1;
    std::string said;  // its descriptor 3
    std::string err;   // its stderr and stdout
};

// The workstation's start-up in a child over the station folder, with the
// trade database and the failure its stand-in is given.
TChild RunProgram(const std::string& folder, const std::string& tradeDb, const std::string& failure,
                  const std::string& dir)
{
    const auto& st = data::testing::StationServer::Get();
    const std::vector<std::string> env{"NR_TRADE_STATION=" + folder, "NR_TRADE_DB=" + tradeDb,
                                       "NR_TRADE_FAILURE=" + failure, "NR_TRADE_SERVER_ROOT=" + st.server.root,
                                       "NR_TRADE_SERVER_PORT=" + std::to_string(st.server.port),
                                       "NR_TRADE_SETTINGS=" + st.settingsFile,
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
        const char* failure;
        int exitCode;
        std::string said;  // what the stand-in reported, then the start
        int tradeVersion;  // the trade database's version afterwards
    } rows[] = {
        {"the trade upgrade runs right after the station's", "", 0,
         "ran 260 " + std::to_string(kOldTradeVersion) + "\nstarted\n", kNewTradeVersion},
        {"a failing trade upgrade stops the start with its message", "Таблица WARES занята другой программой", 1,
         "ran 260 " + std::to_string(kOldTradeVersion) + "\n", kOldTradeVersion},
    };
    // The old station and the old trade database are made once and copied
    // for each case; each trade database is read back after its start. Short
    // trade database paths: the server's path must stay under 128 bytes.
    const std::string made = os::testing::FreshTestFolder("forecourt_trade_upgrade_made");
    sdb::BuildOldDemoStation(made + "/station/", 259);
    const std::string madeTrade = data::testing::TestTmp() + "/trade-made.fdb";
    std::filesystem::remove(madeTrade);
    Isql("SET SQL DIALECT 3;\nCREATE DATABASE '" + Url(madeTrade) + "'" + Login() +
             " DEFAULT CHARACTER SET WIN1251;\nCREATE TABLE TRADE_DB_VERSION (VER INTEGER);\n"
             "INSERT INTO TRADE_DB_VERSION (VER) VALUES (" +
             std::to_string(kOldTradeVersion) + ");\nCOMMIT;\n",
         made + "/make.out");
    ASSERT_TRUE(std::filesystem::exists(madeTrade));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = os::testing::FreshTestFolder("forecourt_trade_upgrade");
        const std::string folder = dir + "/station/";
        std::filesystem::copy(made + "/station", folder, std::filesystem::copy_options::recursive);
        const std::string tradeDb = data::testing::TestTmp() + "/trade-" + std::to_string(&row - rows) + ".fdb";
        std::filesystem::copy_file(madeTrade, tradeDb, std::filesystem::copy_options::overwrite_existing);

        const TChild program = RunProgram(folder, tradeDb, row.failure, dir);
        EXPECT_EQ(program.code, row.exitCode) << program.err;
        EXPECT_EQ(program.said, row.said) << program.err;
        if (*row.failure) {
            EXPECT_NE(program.err.find(std::string("АВАРИЙНЫЙ ВЫХОД. ПРИЧИНА: ") + row.failure), std::string::npos)
                << program.err;
        }
        db::TSqliteDeskConnection station(folder + "data/db/station.db3");
        EXPECT_EQ(sdb::GetPxDbVer(station), sdb::kStationDbVersion) << "the station database upgrade stays";
        EXPECT_EQ(station.Query("SELECT 1 FROM pumps").Rows.size(), 6u) << "and the station's rows";
        const std::string version = Isql("CONNECT '" + Url(tradeDb) + "'" + Login() +
                                             ";\nSET LIST ON;\nSELECT 'V=' || VER AS V FROM TRADE_DB_VERSION;\n",
                                         dir + "/read.out");
        EXPECT_NE(version.find("V=" + std::to_string(row.tradeVersion) + "\n"), std::string::npos) << version;
    }
}

}  // namespace

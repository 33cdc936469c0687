// skladarFB as the station's local store (-WorkAsLocalStore, offscreen) and
// the operator workstation as its main computer (headless), both as
// processes on a demo station with its trade database on the station's
// local server:
// - started while the main computer is down, the local store waits for it:
//   its first attempt fails once its time is up, it pauses and tries again
//   until the main computer, started meanwhile, takes it to its main
//   window; its answer port listens where the ports file says;
// - the main computer killed and started again while the local store runs:
//   the store makes its link anew by itself and follows the station's shift,
//   which the restarted main computer closes and opens by itself (a station
//   that runs unattended), without a ware operation of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/firebird/fb_local_server.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/datetime.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

using namespace forecourt_testing;

const std::vector<std::string> kNoLeakCheck{"ASAN_OPTIONS=detect_leaks=0"};

// A demo station as scripts/run makes it (with POS1, its station key and
// its trade database; the maker registers this computer as the local
// store's workstation), on ports of its own: the link on loopback only.
struct TLocalStoreStation {
    std::string dir, station, storeLog, mainLog;
    int base = 0;
    data::LocalFirebirdServer server;
    std::optional<data::TLocalFirebirdServerStop> stopped;

    // folder: short, as the server's database paths must stay under 128 bytes.
    void Make(const std::string& folder)
    {
        dir = os::testing::FreshTestFolder(folder);
        station = dir + "/st/";
        {
            const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1"}, {}, dir + "/maker.out");
            ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
        }
        const std::uint16_t serverPort = os::testing::FreeLocalPort();
        ASSERT_GT(serverPort, 0);
        std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
        base = os::testing::FreeLocalPorts(5);
        ASSERT_GT(base, 0);
        std::ofstream(station + "RudPorts.ini") << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\n"
                                                << "SqliteServerPort=" << base + 4 << "\n";
        server.root = station + "fbserver";
        server.port = serverPort;
        stopped.emplace(server);
        const pid_t pid =
            Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1", "-trade"}, kNoLeakCheck, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
        storeLog = station + "data/logs/skladarFB.log";
        mainLog = station + "data/logs/forecourt.log";
    }
    pid_t StartStore() const
    {
        return Spawn({NR_SKLADAR_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                      station + "data/db", "-WorkAsLocalStore"},
                     {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"}, {}, dir + "/store.err");
    }
    pid_t StartMain() const
    {
        return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                      station + "data/db", "headless"},
                     kNoLeakCheck, {}, dir + "/main.err");
    }
    std::string Listening() const { return "Сервер связи станции: порт " + std::to_string(base); }
    std::string Logs() const
    {
        return "\n--- store\n" + ReadFile(storeLog) + ReadFile(dir + "/store.err") + "\n--- main\n" + ReadFile(mainLog) +
               ReadFile(dir + "/main.err");
    }
};

struct TKilled {
    pid_t pid = -1;
    ~TKilled()
    {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0) Wait(pid);
    }
};

TEST(LocalStoreLink, StartedBeforeItsMainComputerItWaitsForIt)
{
    if (data::FindFirebirdServerProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server)";
    TLocalStoreStation s;
    ASSERT_NO_FATAL_FAILURE(s.Make("lsfirst"));
    TKilled store{s.StartStore()};
    ASSERT_GT(store.pid, 0);
    const std::string attempt =
        "Соединение с АЗС-сервером на компьютере 127.0.0.1, порт " + std::to_string(s.base) + " (попытка №";
    ASSERT_TRUE(Appears(s.storeLog, attempt + "1)")) << s.Logs();
    // The attempt's time (30 s) passes without a main computer; the store
    // neither ends nor stops trying.
    ASSERT_TRUE(Appears(s.storeLog, "Пауза...")) << s.Logs();
    EXPECT_NE(ReadFile(s.storeLog).find("ОШИБКА: "), std::string::npos) << s.Logs();
    EXPECT_EQ(ReadFile(s.storeLog).find("Не удалось соединиться за заданное время (30000)\n"), std::string::npos)
        << "no end of the start on the first failure" << s.Logs();
    TKilled main{s.StartMain()};
    ASSERT_GT(main.pid, 0);
    ASSERT_TRUE(Appears(s.mainLog, s.Listening())) << s.Logs();
    ASSERT_TRUE(Appears(s.storeLog, "Главное окно открыто")) << s.Logs();
    const std::string log = ReadFile(s.storeLog);
    EXPECT_NE(log.find(attempt + "2)"), std::string::npos) << s.Logs();
    EXPECT_LT(log.find(attempt + "2)"), log.find("Клиент подключен к главному компьютеру")) << s.Logs();
    EXPECT_NE(log.find("Состояние смены станции: Смена открыта"), std::string::npos) << s.Logs();
    // The local store's answer port (base + 2), bound as the main
    // computer's server is.
    EXPECT_EQ(ListeningAddresses(s.base + 2), std::vector<std::string>{"127.0.0.1"}) << s.Logs();
    EXPECT_EQ(ListeningAddresses(s.base), std::vector<std::string>{"127.0.0.1"}) << s.Logs();
    ASSERT_EQ(::kill(store.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(store.pid), 0) << s.Logs();
    store.pid = -1;
    ASSERT_EQ(::kill(main.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(main.pid), 0) << s.Logs();
    main.pid = -1;
}

TEST(LocalStoreLink, ItFollowsTheShiftAcrossItsMainComputersRestart)
{
    if (data::FindFirebirdServerProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server)";
    TLocalStoreStation s;
    ASSERT_NO_FATAL_FAILURE(s.Make("lsrestart"));
    TKilled main{s.StartMain()};
    ASSERT_GT(main.pid, 0);
    ASSERT_TRUE(Appears(s.mainLog, s.Listening())) << s.Logs();
    TKilled store{s.StartStore()};
    ASSERT_GT(store.pid, 0);
    ASSERT_TRUE(Appears(s.storeLog, "Главное окно открыто")) << s.Logs();
    ASSERT_TRUE(Appears(s.storeLog, "Состояние смены станции: Смена открыта")) << s.Logs();

    // The main computer's program dies.
    ASSERT_EQ(::kill(main.pid, SIGKILL), 0);
    Wait(main.pid);
    main.pid = -1;
    ASSERT_TRUE(Appears(s.storeLog, "Связь с главным компьютером потеряна")) << s.Logs();
    // Started again, it runs the station by itself: the shift it finds, two
    // hours old with a length of one, is closed and the next one opened.
    {
        db::TSqliteDeskConnection c(s.station + "data/db/station.db3");
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 4, \"RelayDurationMinutes\" = 60");
        c.Exec("UPDATE \"Relay\" SET \"StartTime\" = ? WHERE \"WSID\" = 0",
               {db::TDeskTable::ToStored(db::TFieldType::ftDateTime,
                                         rtl::Variant(rtl::TDateTime(rtl::Now().Value() - 2.0 / 24)))});
    }
    const std::size_t from = FileSizeNow(s.storeLog);
    main.pid = s.StartMain();
    ASSERT_GT(main.pid, 0);
    ASSERT_TRUE(Appears(s.mainLog, s.Listening(), 2)) << s.Logs();
    ASSERT_EQ(FirstToAppear(s.storeLog, {"Связь с главным компьютером восстановлена"}, from), 0) << s.Logs();
    // No ware operation of the store's: the shift's records came over the
    // link made anew (or were read again with it).
    ASSERT_EQ(FirstToAppear(s.storeLog, {"Состояние смены станции: Смена закрыта"}, from), 0) << s.Logs();
    const std::string log = ReadFile(s.storeLog);
    const std::size_t closed = log.find("Состояние смены станции: Смена закрыта", from);
    ASSERT_EQ(FirstToAppear(s.storeLog, {"Состояние смены станции: Смена открыта"}, closed), 0)
        << "the next shift followed too" << s.Logs();
    EXPECT_EQ(log.find("Смена была закрыта", from), std::string::npos) << s.Logs();

    ASSERT_EQ(::kill(store.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(store.pid), 0) << s.Logs();
    store.pid = -1;
    ASSERT_EQ(::kill(main.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(main.pid), 0) << s.Logs();
    main.pid = -1;
}

}  // namespace

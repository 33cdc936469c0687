// The windowed program where two of its threads could wait for each other,
// or its main thread for a workstation that stopped answering:
// - the main workstation gets its stop signal while POS1 is connected and
//   a secondary's requests keep coming, each answered through the main
//   thread: it ends, its link server's stop serving the request that
//   waits there;
// - a workstation whose bank terminal has no set-up shows the terminal's
//   error box, nobody answers it, and the stop signal ends the program;
// - POS1 is stopped (SIGSTOP) while the main workstation's final cash
//   remainder exchange goes to it: meanwhile the main workstation takes a
//   new connection, answers its requests and sends it the pumps' states,
//   and its stop signal ends it without waiting out the exchange.
// The main workstation runs windowed offscreen (its boxes answer
// themselves) and headless, the one with the terminal's box on the
// minimal platform (its box waits); POS1 is the program too, headless; the
// other secondaries are link clients of this test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/link/nw_link_frame.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/forecourt/tests/test_display.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"
#include "station/link/pump_controller_remote.h"

namespace stop_waits {

using namespace forecourt_testing;

const std::string kKey(32, 'W');

// The exit code within the bound, or -1 (the process is killed then).
int WaitAtMost(pid_t pid, std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    return -1;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A demo station whose workstations table has POS1, with the station key;
// the main workstation on free loopback ports.
struct TStationUnderTest {
    std::string dir;
    data::stationdb::TDemoStation station;
    int port = 0;
    std::string mainLog, pos1Log;
    pid_t mainPid = -1, pos1Pid = -1;

    explicit TStationUnderTest(const char* name, bool withPos1 = true)
    {
        dir = os::testing::FreshTestFolder(name) + "/";
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(dir + "station", options);
        if (withPos1) {
            db::TSqliteDeskConnection db(station.DbPath);
            db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
        }
        const std::string keyPath = station.StationFolder + "station.key";
        std::ofstream(keyPath, std::ios::binary) << kKey;
        chmod(keyPath.c_str(), 0640);
        std::ofstream(station.StationFolder + "afspath.ini")
            << "RudPath=" << station.StationFolder << "\nMainComputer=127.0.0.1\n";
        mainLog = station.StationFolder + "data/logs/forecourt.log";
        pos1Log = station.StationFolder + "pos1/logs/aws/forecourt.log";
    }
    ~TStationUnderTest()
    {
        for (pid_t pid : {pos1Pid, mainPid})
            if (pid > 0) {
                ::kill(pid, SIGCONT);
                ::kill(pid, SIGKILL);
                Wait(pid);
            }
    }
    // The link's four ports and the SQLite server's, from base.
    void WritePorts(int base)
    {
        port = base;
        std::ofstream(station.StationFolder + "RudPorts.ini")
            << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\nSqliteServerPort=" << base + 4 << "\n";
    }
    // platform: the Qt platform of the windowed run; empty: headless.
    void StartMain(const std::string& platform, std::vector<std::string> switches = {})
    {
        const std::string data = station.StationFolder + "data";
        std::vector<std::string> args{NR_FORECOURT_PROGRAM, "-AppDir", station.StationFolder, "-DataDir", data,
                                      "-DbDir", data + "/db"};
        if (platform.empty())
            args.push_back("headless");
        args.insert(args.end(), switches.begin(), switches.end());
        std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0"};
        if (!platform.empty())
            env.push_back("QT_QPA_PLATFORM=" + platform);
        mainPid = StartOnFreePorts(
                      5, mainLog, [this](int base) { WritePorts(base); },
                      [&] { return Spawn(args, env, {}, dir + "main.err"); },
                      [](int base) { return "Сервер связи станции: порт " + std::to_string(base); })
                      .pid;
    }
    void StartPos1()
    {
        const std::string folder = station.StationFolder;
        pos1Pid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                         folder + "data/db", "headless", "aux", "-wsname", "POS1"},
                        {"ASAN_OPTIONS=detect_leaks=0"}, {}, dir + "pos1.err");
    }
    std::string Logs() const
    {
        return "\n--- main\n" + ReadFile(mainLog) + ReadFile(dir + "main.err") + "\n--- POS1\n" + ReadFile(pos1Log) +
               ReadFile(dir + "pos1.err");
    }
};

class TPeerWindow : public station::IClientLinkHandlers {};

// A thread of the test that waits on the main workstation: joined when the
// test ends; when it still waits then (a check failed), the main
// workstation is killed first, so that it does not wait for ever.
class TWaitingThread {
public:
    TWaitingThread(TStationUnderTest& s, std::function<void()> body)
        : s_(s), thread_([this, body = std::move(body)] {
              body();
              done_ = true;
          })
    {
    }
    ~TWaitingThread() { Join(); }
    void Join()
    {
        if (!thread_.joinable())
            return;
        if (!done_ && s_.mainPid > 0) {
            ::kill(s_.mainPid, SIGKILL);
            Wait(s_.mainPid);
            s_.mainPid = -1;
        }
        thread_.join();
    }

private:
    TStationUnderTest& s_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A secondary of this test's own: a shop (its answer port the third) or
// the local store (the second), beside POS1 (the first).
struct TPeer {
    rtl::HeadlessDispatcher dispatcher;
    TPeerWindow window;
    std::unique_ptr<station::TRudClient> client;
    station::TPumpControllerRemote pump1;

    TPeer(int basePort, std::uint8_t type)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        station::TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = static_cast<std::uint16_t>(basePort);
        c.AnswerBindAddress = "127.0.0.1";
        c.AnswerPort = static_cast<std::uint16_t>(basePort + (type == station::kWkstShop ? 3 : 2));
        c.WorkstationType = type;
        c.Key = kKey;
        c.ConnectMs = 5000;
        c.FailurePauseMs = 500;
        // A main workstation that lets nobody in fails the test, not its run.
        c.Cancelled = [giveUp] { return std::chrono::steady_clock::now() > giveUp; };
        client = std::make_unique<station::TRudClient>(c, window, dispatcher);
        pump1.Init(1, client.get());
        client->AddPump(&pump1);
    }
    ~TPeer()
    {
        pump1.Init(1, nullptr);
        client.reset();
    }
    // Serves this peer's dispatcher until done, bounded.
    bool Serve(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1500; ++i)
            if (dispatcher.WaitUntil(done, 20))
                return true;
        return false;
    }
};

// The main workstation's two runs and the lines its end writes.
struct TRun {
    const char* name;
    std::string platform;  // empty: headless
    std::vector<std::string> endLines;
};
const std::vector<TRun>& Runs()
{
    static const std::vector<TRun> runs = {
        {"windowed",
         "offscreen",
         {"Остановка сервера рабочих мест", "Завершение работы комплекса проведено успешно",
          "Сервер связи станции остановлен"}},
        {"headless", "", {"Завершение работы", "Сервер связи станции остановлен"}},
    };
    return runs;
}

TEST(ForecourtStopWaits, TheMainEndsOnItsSignalWhileASecondarysRequestWaitsForItsMainThread)
{
    for (const TRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        TStationUnderTest s((std::string("forecourt_stop_requests_") + run.name).c_str());
        s.StartMain(run.platform);
        ASSERT_GT(s.mainPid, 0) << s.Logs();
        ASSERT_TRUE(Appears(s.mainLog, "Готов к работе")) << s.Logs();
        s.StartPos1();
        ASSERT_GT(s.pos1Pid, 0);
        ASSERT_TRUE(Appears(s.mainLog, "Подключен клиент 1")) << s.Logs();

        TPeer shop(s.port, station::kWkstShop);
        ASSERT_NE(shop.client->ConnectToMainComputer(), 0) << s.Logs();
        // Requests the main thread answers, one after another, until the
        // link goes: at the stop one of them is nearly always waiting there.
        std::atomic<int> answered{0};
        TWaitingThread asking(s, [&] {
            try {
                for (;;) {
                    shop.client->GetOutputBlockStatus();
                    ++answered;
                }
            } catch (const std::exception&) {
                // The main workstation went.
            }
        });
        for (int i = 0; i < 600 && answered < 20; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_GE(answered.load(), 20) << s.Logs();

        const std::size_t from = FileSizeNow(s.mainLog);
        ASSERT_EQ(::kill(s.mainPid, SIGTERM), 0);
        const int code = WaitAtMost(s.mainPid, std::chrono::seconds(60));
        s.mainPid = -1;
        asking.Join();
        EXPECT_EQ(code, 0) << "the main workstation hung at its end" << s.Logs();
        const std::string end = ReadFile(s.mainLog).substr(from);
        for (const std::string& line : run.endLines)
            EXPECT_NE(end.find(line), std::string::npos) << line << "\n" << end;
    }
}

TEST(ForecourtStopWaits, TheSignalEndsTheProgramThoughACardTerminalsErrorBoxIsOpen)
{
    TStationUnderTest s("forecourt_stop_terminal_box", false);
    {
        // The bank terminal just added in the configurator, never set up.
        db::TSqliteDeskConnection db(s.station.DbPath);
        db.Exec("INSERT INTO \"CardTerms\" (\"TermName\", \"UserTermName\", \"WSID\", \"TurnedOn\", \"EcrSection\") "
                "VALUES ('СБЕРКАРТ', 'Банк', 0, 1, 1)",
                {});
    }
    const std::string err = s.dir + "main.err";
    s.WritePorts(os::testing::FreeLocalPorts(5));
    // Boxes on a display of its own wait for answers; only the test
    // build's warning gets one.
    const TTestDisplay screen(s.dir + "xvfb.log");
    ASSERT_GT(screen.display.pid, 0) << ReadFile(s.dir + "xvfb.log");
    const std::string data = s.station.StationFolder + "data";
    s.mainPid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", s.station.StationFolder, "-DataDir", data, "-DbDir",
                       data + "/db"},
                      // The system's D-Bus library keeps what the X11 client had it allocate.
                      {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(screen.display.number),
                       "ASAN_OPTIONS=detect_leaks=0"},
                      {}, err);
    ASSERT_GT(s.mainPid, 0);
    if (TestBuild()) {
        ASSERT_TRUE(AnswerTestBuildWarning(err, screen.display.number)) << s.Logs();
    }
    // The box says why and waits for an answer nobody gives.
    ASSERT_TRUE(Appears(err, "Ошибка картридера Банк: Терминал не настроен")) << s.Logs();
    ASSERT_TRUE(Appears(s.mainLog, "Главное окно открыто")) << s.Logs();

    const std::size_t from = FileSizeNow(s.mainLog);
    ASSERT_EQ(::kill(s.mainPid, SIGTERM), 0);
    const int code = WaitAtMost(s.mainPid, std::chrono::seconds(60));
    s.mainPid = -1;
    EXPECT_EQ(code, 0) << "the program hung at its end with the box open" << s.Logs();
    const std::string end = ReadFile(s.mainLog).substr(from);
    EXPECT_NE(end.find("Завершение процессов внешних терминалов"), std::string::npos) << end;
    EXPECT_NE(end.find("Завершение работы комплекса проведено успешно"), std::string::npos) << end;
}

TEST(ForecourtStopWaits, AFrozenSecondaryHoldsNeitherTheMainWorkstationNorTheOthers)
{
    for (const TRun& run : Runs()) {
        SCOPED_TRACE(run.name);
        TStationUnderTest s((std::string("forecourt_frozen_pos1_") + run.name).c_str());
        // The link's traces show when the exchange with POS1 has gone out.
        s.StartMain(run.platform, {"NwkLog"});
        ASSERT_GT(s.mainPid, 0) << s.Logs();
        ASSERT_TRUE(Appears(s.mainLog, "Готов к работе")) << s.Logs();
        s.StartPos1();
        ASSERT_GT(s.pos1Pid, 0);
        ASSERT_TRUE(Appears(s.mainLog, "Подключен клиент 1")) << s.Logs();

        TPeer shop(s.port, station::kWkstShop);
        const std::uint8_t shopWsid = shop.client->ConnectToMainComputer();
        ASSERT_NE(shopWsid, 0) << s.Logs();
        shop.client->NotifyReady();
        ASSERT_TRUE(Appears(s.mainLog, "Подключен клиент " + std::to_string(shopWsid))) << s.Logs();

        ASSERT_EQ(::kill(s.pos1Pid, SIGSTOP), 0);
        const std::string trace = s.station.StationFolder + "data/logs/nwk-r.log";
        const std::string exchange = "tx ncDataExchange(arUpdateFinalCashRemainder";
        const int before = Count(ReadFile(trace), exchange);
        // The shop's report statistics: the main workstation brings the
        // other workstations' final cash remainders up to date, POS1's
        // first.
        TWaitingThread report(s, [&] {
            try {
                shop.client->UpdateFinalCashRemainder();
            } catch (const std::exception&) {
                // The main workstation ended meanwhile.
            }
        });
        bool sent = false;
        for (int i = 0; i < 600 && !sent; ++i) {
            sent = Count(ReadFile(trace), exchange) > before;
            if (!sent)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(sent) << "the exchange with POS1 went out\n" << ReadFile(trace) << s.Logs();

        // Meanwhile a new workstation is let in, its requests are answered
        // by the main thread, and the link's tick sends it the pumps'
        // states.
        {
            TPeer store(s.port, station::kWkstLocalStore);
            std::uint8_t storeWsid = 0;
            try {
                storeWsid = store.client->ConnectToMainComputer();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the main workstation let nobody in: " << e.what() << s.Logs();
            }
            ASSERT_NE(storeWsid, 0);
            store.client->NotifyReady();
            EXPECT_TRUE(Appears(s.mainLog, "Подключен клиент " + std::to_string(storeWsid))) << s.Logs();
            std::atomic<int> blocked{-1};
            TWaitingThread answer(s, [&] {
                try {
                    blocked = store.client->GetOutputBlockStatus() ? 1 : 0;
                } catch (const std::exception&) {
                }
                store.dispatcher.Wake();
            });
            EXPECT_TRUE(store.Serve([&] { return blocked >= 0; })) << "the main thread answered nothing" << s.Logs();
            EXPECT_EQ(blocked, 0);
            pumps::PumpStatus status;
            EXPECT_TRUE(store.Serve([&] { return store.pump1.GetStatus(status) == pumps::psIdle; }))
                << "the pumps' states did not come" << s.Logs();
            store.client->Disconnect();
        }

        // The stop signal while the exchange with POS1 still waits ends
        // the main workstation now, not after the exchange's time-out.
        const std::size_t from = FileSizeNow(s.mainLog);
        ASSERT_EQ(::kill(s.mainPid, SIGTERM), 0);
        const int code = WaitAtMost(s.mainPid, std::chrono::seconds(60));
        s.mainPid = -1;
        report.Join();
        EXPECT_EQ(code, 0) << s.Logs();
        const std::string end = ReadFile(s.mainLog).substr(from);
        for (const std::string& line : run.endLines)
            EXPECT_NE(end.find(line), std::string::npos) << line << "\n" << end;
    }
}

}  // namespace stop_waits

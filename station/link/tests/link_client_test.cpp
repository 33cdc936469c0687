// A secondary workstation's client against the station link server in one
// process over loopback: it connects with the station key, takes the
// server's keyed back-connection on its answer port, follows a pump through
// its remote controller, and asks the main workstation what only it knows.
// The test's thread is both workstations' main thread.
#include "station/link/link_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/link/link_server.h"

namespace {

using namespace core;
using namespace pumps;
using namespace station;

const std::string kKey(32, 'K');

std::string StateRecord(std::uint8_t pump, std::uint8_t state, std::int32_t owner = -1)
{
    PumpStateRec rec;
    rec.head.number = pump;
    rec.head.status.state = state;
    rec.head.status.owner = owner;
    const auto bytes = PumpStateRecBytes(rec);
    return std::string(bytes.begin(), bytes.end());
}

class Lines {
public:
    rtl::UiDispatcher* wake = nullptr;
    void Add(std::string s)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            lines_.push_back(std::move(s));
        }
        if (wake) wake->Wake();
    }
    bool Has(const std::string& s)
    {
        std::lock_guard<std::mutex> g(m_);
        for (const auto& l : lines_)
            if (l == s) return true;
        return false;
    }
    std::size_t Count(const std::string& prefix)
    {
        std::lock_guard<std::mutex> g(m_);
        std::size_t n = 0;
        for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0;
        return n;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

class MainWindow : public ILinkHandlers {
public:
    Lines lines;
    std::string DataExchange(std::uint8_t, const std::string& request) override
    {
        // A tank capture answered without a word counts as captured.
        return {};
    }
    std::optional<std::string> PumpRequest(std::uint8_t wsid, const std::string& record) override
    {
        lines.Add("request " + std::to_string(wsid) + " l:" + std::to_string(record.size()) + " code " +
                  std::to_string(static_cast<int>(record[2])));
        return StateRecord(2, psStarting, wsid);
    }
    std::string SystemState() override { return "state"; }
    std::string ProgramFolder() override { return folder; }
    std::string folder;
    bool OutputBlocked() override { return true; }
    void SelectPump(std::uint8_t wsid, std::int32_t value) override
    {
        lines.Add("select " + std::to_string(wsid) + " " + std::to_string(value));
    }
    void ClientConnected(std::uint8_t wsid, std::uint8_t version) override
    {
        lines.Add("connected " + std::to_string(wsid) + " " + std::to_string(version));
    }
};

class SecondaryWindow : public IClientLinkHandlers {
public:
    Lines lines;
    void Notification(std::uint32_t r) override { lines.Add("notify " + std::to_string(r)); }
    void SyncTime(double t) override
    {
        lastTime = t;
        lines.Add("time");
    }
    std::atomic<double> lastTime{0};
    void LockWorkstation(const std::string& text) override { lines.Add("lock " + text); }
    void ServerConnected() override { lines.Add("server connected"); }
    void LinkLost(const std::string& message) override { lines.Add("lost"); }
    std::string DataExchange(const std::string& request) override
    {
        lines.Add("exchange " + std::to_string(request.empty() ? -1 : static_cast<unsigned char>(request[0])));
        if (onExchange) onExchange();
        return "answer";
    }
    std::function<void()> onExchange;
};

bool Pump(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i)
        if (d.WaitUntil(done, 20)) return true;
    return false;
}

struct TwoWorkstations {
    rtl::HeadlessDispatcher dispatcher;
    MainWindow mainWindow;
    SecondaryWindow secondaryWindow;
    std::unique_ptr<TRudServer> server;
    std::unique_ptr<TRudClient> client;
    TPumpControllerRemote pump2;

    explicit TwoWorkstations(core::TLinkLimits clientLimits = {},
                             const std::function<void(TRudClientSettings&)>& tweak = {})
    {
        mainWindow.lines.wake = &dispatcher;
        secondaryWindow.lines.wake = &dispatcher;
        TRudServerSettings s;
        s.BindAddress = "127.0.0.1";
        s.Key = kKey;
        s.Workstations = {{1, "POS1", 0}, {2, "POS2", 0}};
        s.AnswerPort = [this](std::uint8_t, std::uint8_t) { return client->AnswerPort(); };
        s.Now = [] { return 45000.25; };
        server = std::make_unique<TRudServer>(s, mainWindow, dispatcher);
        port = server->Start();
        serverSettings = s;
        serverSettings.Port = port;
        TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = port;
        c.AnswerBindAddress = "127.0.0.1";
        c.Key = kKey;
        c.Limits = clientLimits;
        if (tweak) tweak(c);
        client = std::make_unique<TRudClient>(c, secondaryWindow, dispatcher);
        pump2.Init(2, client.get());
        client->AddPump(&pump2);
    }
    // The server first: its answer threads call AnswerPort on the client
    // until they are stopped, so the client must outlive them.
    ~TwoWorkstations()
    {
        server->Stop();
        client.reset();
    }
    // The main workstation up again on its port.
    void RestartServer()
    {
        server->Stop();
        server = std::make_unique<TRudServer>(serverSettings, mainWindow, dispatcher);
        server->Start();
    }
    std::uint16_t port = 0;
    TRudServerSettings serverSettings;
    template <class F>
    auto Serve(F&& work)
    {
        auto result = std::async(std::launch::async, [this, w = std::forward<F>(work)]() mutable {
            struct WakeAtEnd {
                rtl::HeadlessDispatcher& d;
                ~WakeAtEnd() { d.Wake(); }
            } wake{dispatcher};
            return w();
        });
        Pump(dispatcher, [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return result.get();
    }
    void Ready()
    {
        ASSERT_EQ(client->ConnectToMainComputer(), 3);
        EXPECT_EQ(Serve([&] { return client->GetStats(); }), "state");
        ASSERT_TRUE(Pump(dispatcher, [&] { return mainWindow.lines.Has("connected 3 16"); }));
    }
};

TEST(LinkClient, FollowsAPumpAndItsRequests)
{
    TwoWorkstations w;
    w.Ready();
    // The main workstation's pump states reach the remote controller.
    w.server->BroadcastPumpStates({StateRecord(2, psIdle)});
    ASSERT_TRUE(Pump(w.dispatcher, [&] {
        PumpStatus s;
        return w.pump2.GetStatus(s) == psIdle;
    }));
    // A start travels as a request record and its answer is the new state.
    w.Serve([&] {
        w.pump2.PostStart(3, PumpDose::OfVolume(Millilitres(20000)));
        w.pump2.WaitRequest();
        return 0;
    });
    EXPECT_TRUE(w.mainWindow.lines.Has("request 3 l:29 code 2"));
    PumpStatus status;
    EXPECT_EQ(w.pump2.GetStatus(status), psStarting);
    EXPECT_TRUE(w.pump2.IsFueling());
}

TEST(LinkClient, RemoteOperations)
{
    TwoWorkstations w;
    w.Ready();
    EXPECT_TRUE(w.Serve([&] { return w.client->CaptureTank(1, 3); }));
    EXPECT_TRUE(w.Serve([&] { return w.client->GetOutputBlockStatus(); }));

    // A pump another workstation holds is not selected from here.
    const std::string held = StateRecord(2, psIdle, 1);
    w.pump2.SetStatus(held.data(), held.size());
    w.Serve([&] {
        w.client->SelectPump(2, 0);
        return 0;
    });
    const std::string free = StateRecord(2, psIdle);
    w.pump2.SetStatus(free.data(), free.size());
    w.Serve([&] {
        w.client->SelectPump(2, 1);
        return 0;
    });
    ASSERT_TRUE(Pump(w.dispatcher, [&] { return w.mainWindow.lines.Has("select 3 258"); }));
    EXPECT_EQ(w.mainWindow.lines.Count("select"), 1u);
}

// The main thread takes the main workstation's clock a second after it
// came: the clock it is given has moved on by that second, so taking it
// does not set this computer a second back.
TEST(LinkClient, AClockTakenLateHasMovedOn)
{
    TwoWorkstations w;
    w.Ready();
    ASSERT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has("time"); }));
    const std::size_t before = w.secondaryWindow.lines.Count("time");
    w.server->SyncClientsTime();
    // The message is here and waits: this thread serves nothing for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Count("time") > before; }));
    const double late = (w.secondaryWindow.lastTime.load() - 45000.25) * 86400;
    EXPECT_GE(late, 0.5) << "seconds the clock moved on";
    EXPECT_LT(late, 60.0);
}

TEST(LinkClient, BroadcastsArriveOverTheBackConnection)
{
    TwoWorkstations w;
    w.Ready();
    EXPECT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has("time"); }));
    // The main workstation's clock, moved on by at most the time the
    // message waited here.
    EXPECT_GE(w.secondaryWindow.lastTime.load(), 45000.25);
    EXPECT_LT(w.secondaryWindow.lastTime.load(), 45000.25 + 60.0 / 86400);
    w.server->NotifyPricesUpdated();
    w.server->NotifyEmergencyStop(0);
    w.server->LockWorkstations("закрытие смены");
    EXPECT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has("notify 6"); }));
    EXPECT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has("notify 14"); }));
    EXPECT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has("lock закрытие смены"); }));
}

// The main workstation's exchanges with a client from its main thread: the
// thread keeps serving while it waits (here the secondary's handler runs on
// it), and an exchange whose answer does not come in its time-out is given
// up. The final cash remainder broadcast goes to every client but the
// origin.
TEST(LinkClient, TheMainThreadsExchangesServeWhileTheyWaitAndGiveUpAfterTheirTimeOut)
{
    TwoWorkstations w;
    w.Ready();
    const std::string finalCash = "exchange " + std::to_string(arUpdateFinalCashRemainder);
    w.server->BroadcastFinalCashRemainder(3);
    w.server->BroadcastFinalCashRemainder(0);
    ASSERT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has(finalCash); }));
    EXPECT_EQ(w.secondaryWindow.lines.Count("exchange"), 1u) << "not to the origin";

    // The secondary's handler asks the main workstation's server again while
    // the first exchange is still out: the second waits behind it and is
    // given up after its time-out, then the first gets its answer.
    std::string nested;
    w.secondaryWindow.onExchange = [&] {
        w.secondaryWindow.onExchange = nullptr;
        try {
            w.server->ExchangeWithClient(3, std::string(1, static_cast<char>(arGetAdminFlag)), 100);
            nested = "answered";
        } catch (const std::exception& e) {
            nested = e.what();
        }
    };
    const auto answer = w.server->ExchangeWithClient(3, std::string(1, static_cast<char>(arGetAdminFlag)), 5000);
    EXPECT_EQ(nested, "Не пришел ответ по сети");
    EXPECT_EQ(answer.value_or("none"), "answer");
    // Nothing for a workstation that is not connected.
    EXPECT_FALSE(w.server->ExchangeWithClient(7, std::string(1, static_cast<char>(arGetAdminFlag)), 100));
}

// The main workstation's back-connection breaks (here: a frame longer than
// this workstation takes): the secondary says so in its program log, under
// its own tag, instead of losing the pushes without a word.
TEST(LinkClient, AFailedBackConnectionIsLogged)
{
    std::mutex linesLock;
    std::vector<std::string> logged;
    const core::LogLineHook previous = core::SetOnLogLine([&](const std::string& line) {
        std::lock_guard<std::mutex> g(linesLock);
        logged.push_back(line);
    });
    {
        core::TLinkLimits limits;
        limits.MaxPayload = 64;
        TwoWorkstations w(limits);
        w.Ready();
        w.server->SendToOthers(arDataEventNotification, std::string(1000, 'x'), 0xFF);
        const auto failure = [&] {
            std::lock_guard<std::mutex> g(linesLock);
            for (const std::string& line : logged)
                if (line.find(" NWCLT] Ошибка при работе с сервером: invalid length received: ") != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(Pump(w.dispatcher, failure));
    }
    core::SetOnLogLine(previous);
}

// The program log's lines while it lives.
class ProgramLog {
public:
    ProgramLog()
    {
        level_ = core::GetLogLevel();
        core::SetLogLevel(core::kLogLevelExtraLog);
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> g(lock_);
            lines_.push_back(line);
        });
    }
    ~ProgramLog()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    // The lines holding the text, in order.
    std::vector<std::string> With(const std::string& text)
    {
        std::lock_guard<std::mutex> g(lock_);
        std::vector<std::string> found;
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    core::LogLineHook previous_;
    int level_ = 0;
};

// A secondary started before its main workstation: the first attempt
// fails, the status window shows at once with the fault and waits, the
// next attempt finds the main workstation up and the window goes; the
// connection is logged with the protocol version.
TEST(LinkClient, AttemptsGoOnUntilTheMainWorkstationAnswers)
{
    ProgramLog log;
    std::vector<std::string> status;
    core::TConnectionStatus window;
    std::vector<std::string> shownLines;
    window.Changed = [&] {
        if (window.Shown()) shownLines = window.Lines();
    };
    TwoWorkstations* fixture = nullptr;
    bool restarted = false;
    TwoWorkstations w({}, [&](TRudClientSettings& c) {
        c.ConnectMs = 2000;
        c.FailurePauseMs = 300;
        c.Status = [&](const std::string& line) { status.push_back(line); };
        c.Window = &window;
        // The main workstation comes up while the client pauses.
        c.Cancelled = [&] {
            if (!restarted && !status.empty() && status.back() == "Пауза...") {
                restarted = true;
                fixture->RestartServer();
            }
            return false;
        };
    });
    fixture = &w;
    w.server->Stop();
    ASSERT_EQ(w.client->ConnectToMainComputer(), 3);
    const std::string port = std::to_string(w.port);
    ASSERT_EQ(status.size(), 5u);
    EXPECT_EQ(status[0], "Соединение с компьютером 127.0.0.1");
    EXPECT_EQ(status[1], "Соединение с компьютером 127.0.0.1, порт " + port + " (попытка №1)");
    EXPECT_EQ(status[2].rfind("ОШИБКА: ", 0), 0u) << status[2];
    EXPECT_EQ(status[3], "Пауза...");
    EXPECT_EQ(status[4], "Соединение с компьютером 127.0.0.1, порт " + port + " (попытка №2)");
    EXPECT_EQ(shownLines, status) << "the window showed every line";
    EXPECT_FALSE(window.Active());
    EXPECT_FALSE(window.Shown()) << "the window goes once connected";
    const auto connected = log.With("Произошло подсоединение к главному компьютеру (версия протокола: 16)");
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_NE(connected[0].find("NW/CLT"), std::string::npos) << connected[0];
    EXPECT_EQ(w.Serve([&] { return w.client->GetStats(); }), "state");
}

// A wait given up (a stop signal in the program) ends the attempts with
// the silent abort the start-up ends on; no host means the main
// workstation is still being looked for.
TEST(LinkClient, AWaitGivenUpEndsTheAttempts)
{
    struct Row {
        const char* name;
        std::string host;
        const char* first;
    } rows[] = {
        {"a host", "127.0.0.1", "Соединение с компьютером 127.0.0.1"},
        {"no host found", "", "Поиск основного компьютера..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> status;
        TwoWorkstations w({}, [&](TRudClientSettings& c) {
            c.Host = row.host;
            c.ConnectMs = 2000;
            c.FailurePauseMs = 600000;
            c.Status = [&](const std::string& line) { status.push_back(line); };
            c.Cancelled = [&] { return !status.empty() && status.back() == "Пауза..."; };
        });
        w.server->Stop();
        try {
            w.client->ConnectToMainComputer();
            ADD_FAILURE() << "connected";
        } catch (const rtl::EAbort& e) {
            EXPECT_STREQ(e.what(), "Соединие с главным рабочим местом отменено");
        }
        ASSERT_EQ(status.size(), 4u);
        EXPECT_EQ(status[0], row.first);
        EXPECT_EQ(status[2].rfind("ОШИБКА: ", 0), 0u) << status[2];
        EXPECT_EQ(status[3], "Пауза...");
    }
}

// This workstation's program folder must be the main workstation's, case
// and a closing slash aside; another one ends the connection with the
// text the start-up halts on.
TEST(LinkClient, TheProgramFolderMustBeTheMainWorkstations)
{
    struct Row {
        const char* local;
        const char* server;
        std::string text;
    } rows[] = {
        {"/opt/азс", "/OPT/АЗС/", ""},
        {"/opt/azs/", "/opt/azs", ""},
        {"/opt/azs2", "/opt/azs",
         "Локальный путь ПО \"/opt/azs2\" не совпадает с путем ПО на главном компьютере \"/opt/azs\""},
        {"/opt/azs", "",
         "Локальный путь ПО \"/opt/azs\" не совпадает с путем ПО на главном компьютере \"\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.local);
        EXPECT_EQ(RudPathMismatchText(row.local, row.server), row.text);
        TwoWorkstations w({}, [&](TRudClientSettings& c) { c.LocalRudPath = row.local; });
        w.mainWindow.folder = row.server;
        if (row.text.empty()) {
            EXPECT_EQ(w.Serve([&] { return w.client->ConnectToMainComputer(); }), 3);
        } else {
            try {
                w.Serve([&] { return w.client->ConnectToMainComputer(); });
                ADD_FAILURE() << "connected";
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(std::string(e.what()), row.text);
            }
        }
    }
}

TEST(LinkClient, ADisconnectIsLogged)
{
    ProgramLog log;
    TwoWorkstations w;
    w.Ready();
    w.client->Disconnect();
    const auto lines = log.With(" NWCLT] ");
    std::vector<std::string> told;
    for (const std::string& line : lines)
        for (const char* text : {"Разрыв связи с главным компьютером", "Связь с главным компьютером разорвана"})
            if (line.find(text) != std::string::npos) told.push_back(text);
    EXPECT_EQ(told, (std::vector<std::string>{"Разрыв связи с главным компьютером",
                                              "Связь с главным компьютером разорвана"}));
}

TEST(LinkClient, LostLinkResetsThePumps)
{
    TwoWorkstations w;
    w.Ready();
    const std::string output = StateRecord(2, psOutput);
    w.pump2.SetStatus(output.data(), output.size());
    w.server->Stop();
    // The next request finds the link gone.
    EXPECT_THROW(w.Serve([&] {
        w.client->EmergencyStop();
        w.client->EmergencyStop();
        return w.client->GetAdminFlag();
    }),
                 std::exception);
    EXPECT_TRUE(Pump(w.dispatcher, [&] { return w.secondaryWindow.lines.Has("lost"); }));
    PumpStatus status;
    EXPECT_EQ(w.pump2.GetStatus(status), psLinkLoss);
    EXPECT_TRUE(w.pump2.IsFueling());
}

}  // namespace

namespace {

class RecordingWindow : public MainWindow {
public:
    void RecordEvent(std::uint8_t wsid, const std::string& record) override
    {
        lines.Add("record " + std::to_string(wsid) + " " + record);
    }
};

TEST(LinkClient, SpooledRecordsArriveOnce)
{
    const std::filesystem::path dir = os::testing::FreshTestFolder("link_spool");
    const std::string path = (dir / "records.spool").string();
    const std::string copy = (dir / "copy.spool").string();
    {
        // A record written while the link is down waits in the spool.
        TRecordSpool spool(path);
        spool.Append("before");
    }
    // The files as a process killed before the acknowledgement left them.
    std::filesystem::copy_file(path, copy);
    std::filesystem::copy_file(path + ".ack", copy + ".ack");

    TwoWorkstations w;
    RecordingWindow window;
    window.lines.wake = &w.dispatcher;
    // A server of its own that hands records to this window.
    TRudClient* target = nullptr;
    TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = kKey;
    s.Workstations = {{1, "POS1", 0}, {2, "POS2", 0}};
    s.AnswerPort = [&](std::uint8_t, std::uint8_t) { return target->AnswerPort(); };
    TRudServer server(s, window, w.dispatcher);
    const auto port = server.Start();
    TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = port;
    c.AnswerBindAddress = "127.0.0.1";
    c.Key = kKey;
    TRudClient client(c, w.secondaryWindow, w.dispatcher);
    target = &client;
    TRecordSpool spool(path);
    client.SetSpool(&spool);
    ASSERT_NE(client.ConnectToMainComputer(), 0);
    w.Serve([&] { return client.GetStats(); });
    EXPECT_TRUE(window.lines.Has("record 3 before"));
    w.Serve([&] {
        client.RecordEvent("after", 5);
        return 0;
    });
    EXPECT_TRUE(window.lines.Has("record 3 after"));
    EXPECT_EQ(spool.Pending(), 0u);

    // The same spool opened from the copy still holds "before" as
    // undelivered: sent again, it is acknowledged and not stored twice.
    TRecordSpool restarted(copy);
    client.SetSpool(&restarted);
    w.Serve([&] {
        client.DeliverSpool();
        return 0;
    });
    EXPECT_EQ(restarted.Pending(), 0u);
    EXPECT_EQ(window.lines.Count("record 3 before"), 1u);
    client.Disconnect();
    server.Stop();
}

}  // namespace

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

TEST(LinkClientKill, KilledMainLosesNothingAcknowledged)
{
    const char* helper = std::getenv("NR_LINK_PEER_HELPER");
    ASSERT_NE(helper, nullptr);
    const std::filesystem::path dir = os::testing::FreshTestFolder("link_main_kill");
    const std::string records = (dir / "stored.txt").string();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* args[] = {const_cast<char*>(helper), const_cast<char*>("main"), const_cast<char*>(kKey.c_str()),
                    const_cast<char*>(records.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, helper, &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string line;
    char c;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipeFds[0]);
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;

    rtl::HeadlessDispatcher dispatcher;
    SecondaryWindow window;
    window.lines.wake = &dispatcher;
    TRudClientSettings settings;
    settings.Host = "127.0.0.1";
    settings.ServerPort = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
    settings.AnswerBindAddress = "127.0.0.1";
    settings.Key = kKey;
    TRudClient client(settings, window, dispatcher);
    TPumpControllerRemote pump;
    pump.Init(2, &client);
    client.AddPump(&pump);
    TRecordSpool spool((dir / "records.spool").string());
    client.SetSpool(&spool);
    const auto wsid = client.ConnectToMainComputer();
    client.RecordEvent("sale", 4);
    // Acknowledged means stored: the record is in the main's file before
    // the main dies.
    EXPECT_EQ(spool.Pending(), 0u);
    const std::string output = StateRecord(2, psOutput);
    pump.SetStatus(output.data(), output.size());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::ifstream in(records);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored, std::to_string(wsid) + " sale\n");

    // Written before anything here noticed the main's death: the record is
    // safe in the spool, so its write does not fail for the link's sake.
    EXPECT_NO_THROW(client.RecordEvent("after", 5));
    EXPECT_EQ(spool.Pending(), 1u);

    // What is written after the main died stays in the spool.
    EXPECT_THROW(
        {
            for (int i = 0; i < 50; ++i) client.EmergencyStop();
        },
        std::exception);
    client.RecordEvent("later", 5);
    EXPECT_EQ(spool.Pending(), 2u);
    EXPECT_TRUE(Pump(dispatcher, [&] { return window.lines.Has("lost"); }));
    PumpStatus status;
    EXPECT_EQ(pump.GetStatus(status), psLinkLoss);
}

}  // namespace

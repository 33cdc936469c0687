// The connecting side's attempts against a scripted server on loopback:
// each connection the server takes plays the next step of its script
// (busy, refused, taken), and a server that is not up yet comes up while
// the client pauses. Every row runs twice: from the main thread of a
// dispatcher (the attempt on a worker, the windows served) and from a
// thread without one. The status window's state is looked at through
// TConnectionStatus, whose own rules are tabled first.
#include "core/link/link_connect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/tcp_channel.h"
#include "platform/os/tests/free_ports.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

using namespace core;

// Client and scripted server use this same 32-byte key, so the proof holds and the script alone
// decides how a connection ends.
const std::string kKey(32, 'K');

TEST(ConnectionStatus, TheWindowsRules)
{
    struct Row {
        const char* name;
        // The steps run after Begin(1000, ...), so the half second before the window shows is
        // counted from 1000, whatever waits start later. The expected range and position are read
        // once the steps are done.
        std::function<void(TConnectionStatus&)> steps;
        bool shown;
        std::int64_t start, end, position;
        std::vector<std::string> lines;
    } rows[] = {
        {"quick: hidden before half a second",
         [](TConnectionStatus& s) {
             // 1500 is exactly 500 past the Begin at 1000 and the window still stays hidden; the
             // next row shows that 501 is enough. The position moves to 1500 all the same, so a
             // hidden window keeps its bar current.
             s.StartWaiting(1000, 31000);
             s.Tick(1500);
         },
         false,
         1000,
         31000,
         1500,
         {"Соединение с компьютером main"}},
        {"slow: shown past half a second, the bar at now",
         [](TConnectionStatus& s) {
             s.StartWaiting(1000, 31000);
             s.Tick(1501);
             s.AddLine("ОШИБКА: x");
         },
         true,
         1000,
         31000,
         1501,
         {"Соединение с компьютером main", "ОШИБКА: x"}},
        {"a failed attempt shows it at once",
         [](TConnectionStatus& s) {
             // No wait has started, so the tick at 1100 moves nothing: range and position stay at
             // the 1000 given to Begin. Only 100 have passed, hence the window is up solely
             // because of ShowNow.
             s.Tick(1100);
             s.ShowNow();
         },
         true,
         1000,
         1000,
         1000,
         {"Соединение с компьютером main"}},
        {"the bar stops at the end of its wait",
         [](TConnectionStatus& s) {
             // The tick at 9000 lies past the end of the wait, so the position is held at 7000. It
             // is also 8000 past Begin, which is why the window is shown.
             s.StartWaiting(2000, 7000);
             s.Tick(9000);
         },
         true,
         2000,
         7000,
         7000,
         {"Соединение с компьютером main"}},
        {"between waits the bar stands",
         [](TConnectionStatus& s) {
             s.StartWaiting(2000, 7000);
             s.Tick(3000);
             // EndWaiting keeps the range 2000 to 7000 and the position 3000 reached by the last
             // tick; the tick at 4000 would otherwise have moved it to 4000.
             s.EndWaiting();
             s.Tick(4000);
         },
         true,
         2000,
         7000,
         3000,
         {"Соединение с компьютером main"}},
        {"ended: hidden, its lines gone, later lines dropped",
         [](TConnectionStatus& s) {
             // This tick is 4000 past Begin, long enough to show the window, so the hidden state
             // expected below comes from End. The later tick must not bring it back, and the range
             // falls back to 1000 on both sides.
             s.Tick(5000);
             s.End();
             s.AddLine("late");
             s.Tick(6000);
         },
         false,
         1000,
         1000,
         1000,
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TConnectionStatus s;
        int changes = 0;
        // Hooked up before Begin, so that no change from the first call on is missed. Rows that
        // stay hidden leave the count unchecked.
        s.Changed = [&] { ++changes; };
        s.Begin(1000, "Соединение с компьютером main");
        r.steps(s);
        EXPECT_EQ(s.Shown(), r.shown);
        EXPECT_EQ(s.RangeStart(), r.start);
        EXPECT_EQ(s.RangeEnd(), r.end);
        EXPECT_EQ(s.Position(), r.position);
        EXPECT_EQ(s.Lines(), r.lines);
        if (r.shown) {
            EXPECT_GT(changes, 0) << "a shown window is told";
        }
    }
    // The window's button gives the connection up; the next one starts
    // anew.
    TConnectionStatus s;
    s.Begin(0, "first");
    // The cancelled state lasts until the next Begin clears it; a status reused without Begin
    // would still read as given up.
    s.Cancel();
    EXPECT_TRUE(s.Cancelled());
    s.Begin(10, "again");
    EXPECT_FALSE(s.Cancelled());
}

// The accepted side of a taken connection: it only welcomes.
class Welcomes : public TAnswerThread {
public:
    using TAnswerThread::TAnswerThread;
    // Stops the thread while the overrides of this class still exist. During the base destructor
    // virtual calls no longer reach them, so a class derived from TAnswerThread here needs its own
    // Stop.
    ~Welcomes() override { Stop(); }

protected:
    std::string LogSource() const override { return "TEST"; }
    void DoDataExchange(const std::string&) override { SendAnswer({}); }
    void HandleException(const std::exception&) override { Terminate(); }
};

// A server on a port of its own whose connections play a script: "busy",
// "refuse:<reason>", "take". It listens from Up() on.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::string> script) : script_(std::move(script))
    {
        // The port is chosen at construction but opened only by Up(), so a test can give the
        // client an address where nobody listens yet.
        port_ = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(1));
    }
    ~ScriptedServer()
    {
        // The order matters: the flag ends the serving loop, the join waits for it, and only then
        // may answers_ be cleared, because the serving thread fills that list without a lock. A
        // server that was not brought up has no thread to join.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        answers_.clear();
    }
    std::uint16_t Port() const { return port_; }
    void Up()
    {
        // Call it once per server: assigning a new std::thread over one that is still joinable
        // ends the process. The socket is opened before the thread starts, so a client may connect
        // as soon as this returns.
        listener_.Open(port_, 5, "127.0.0.1");
        thread_ = std::thread([this] { Serve(); });
    }
    int Taken() const { return taken_; }

private:
    void Serve()
    {
        while (!stop_) {
            // The wait is short so that stop_ is looked at about every 50 ms; without a time limit
            // the destructor's join could hang on a server nobody connects to.
            auto channel = listener_.AcceptChannel(50);
            if (!channel) continue;
            // Connections past the end of the script are taken. The count goes up before the
            // handshake, so a client that breaks off still uses up its step: after {"busy",
            // "take"} the third connection gets "take" by default.
            const std::string step = taken_ < static_cast<int>(script_.size()) ? script_[taken_] : "take";
            ++taken_;
            try {
                TLinkAcceptor acceptor(std::move(channel), kKey, 5000);
                const TLinkHello hello = acceptor.ReadHello();
                if (step == "busy") {
                    // The busy answer is one bare byte in place of the proof, sent after the hello
                    // was read. The channel is taken out of the acceptor first because the byte is
                    // written on it directly.
                    auto raw = acceptor.TakeChannel();
                    const char busy = static_cast<char>(kLinkBusy);
                    raw->Write(&busy, 1, 0);
                    raw->CloseGracefully(100);
                } else if (step.rfind("refuse:", 0) == 0) {
                    // "refuse:" is seven characters long, so the rest is the reason; "refuse:"
                    // alone gives an empty one, which is how the row without a reason is played.
                    acceptor.Refuse(step.substr(7));
                } else if (acceptor.Prove(hello)) {
                    auto answers = std::make_unique<Welcomes>(acceptor.TakeChannel(), acceptor.Seal());
                    // A client asking with WSID 0 is given 9, the number the attempts test looks
                    // for. It is set before Start, so the answer thread has it from its first
                    // step.
                    answers->PeerWsid = hello.Wsid ? hello.Wsid : 9;
                    answers->Start();
                    // Kept until the server is destroyed; otherwise the answer thread would be
                    // stopped at the end of this step and the connection just taken would go with
                    // it.
                    answers_.push_back(std::move(answers));
                }
            } catch (const std::exception&) {
                // The client broke off: the next connection plays on.
            }
        }
    }

    std::vector<std::string> script_;
    std::uint16_t port_ = 0;
    TServerSocket listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> taken_{0};
    std::vector<std::unique_ptr<Welcomes>> answers_;
};

struct Outcome {
    std::vector<std::string> lines;
    bool connected = false;
    bool aborted = false;
    std::string fault;
    std::uint8_t wsid = 0;
    bool windowShown = false;
    // Starts as true so that a run which did not get as far as reading the status fails the check
    // that the window is gone.
    bool windowActiveAfter = true;
};

// One connection by the row's settings; from the test thread as a
// dispatcher's main thread, or from a thread of its own without one.
// cancelWhen: asked with the lines so far while the connection waits; true
// gives it up, through the window's button when byWindow, else as a stop
// signal does.
Outcome Connect(TLinkConnectSettings s, bool serving, ScriptedServer& server, bool upAtPause,
                const std::function<bool(const std::vector<std::string>&)>& cancelWhen = {}, bool byWindow = false)
{
    Outcome out;
    TConnectionStatus status;
    // Latches: once the window has been seen shown at a change, the outcome keeps it, even though
    // the window is hidden again by the end.
    status.Changed = [&] { out.windowShown = out.windowShown || status.Shown(); };
    s.Status = &status;
    s.Host = "127.0.0.1";
    s.Port = server.Port();
    s.Key = kKey;
    // Guards out.lines, which Lines appends to and Cancelled reads, whatever threads they are
    // called on. Both callbacks hold it while they call on: Lines into server.Up(), Cancelled into
    // status.Cancel(). Neither Up() nor the Changed handler takes it, and they must stay that way
    // or the test would lock itself out.
    std::mutex m;
    s.Lines = [&](const std::string& line) {
        std::lock_guard<std::mutex> g(m);
        out.lines.push_back(line);
        if (upAtPause && line == "Пауза...") {
            // Cleared at the first pause, since a later pause would call Up() a second time.
            upAtPause = false;
            server.Up();
        }
    };
    if (cancelWhen)
        s.Cancelled = [&] {
            std::lock_guard<std::mutex> g(m);
            if (!cancelWhen(out.lines)) return false;
            // For the window's button the callback sets the state on the status and still answers
            // false, so the connection can only be given up through the status. A stop signal is
            // the plain true.
            if (!byWindow) return true;
            status.Cancel();
            return false;
        };
    const auto run = [&] {
        TNetworkRequestor requestor;
        std::uint8_t wsid = 0;
        try {
            ConnectToServer(requestor, s, wsid);
            // Asked before Disconnect, which ends the very connection in question. EAbort is
            // caught apart from other faults below, so that a refusal or a cancellation can be
            // told from an attempt that failed.
            out.connected = requestor.Connected();
            out.wsid = wsid;
            requestor.Disconnect();
        } catch (const rtl::EAbort& e) {
            out.aborted = true;
            out.fault = e.what();
        } catch (const std::exception& e) {
            out.fault = e.what();
        }
        out.windowActiveAfter = status.Active();
    };
    if (serving) {
        rtl::HeadlessDispatcher dispatcher;
        // The run lambda holds the settings by reference, so the dispatcher set here is the one it
        // connects with. The other branch leaves it unset and joins its thread before the outcome
        // is read.
        s.Dispatcher = &dispatcher;
        run();
    } else {
        std::thread t(run);
        t.join();
    }
    return out;
}

TEST(LinkConnect, AttemptsByWhatTheServerSays)
{
    struct Row {
        const char* name;
        std::vector<std::string> script;
        bool upAtFirstPause;  // nobody listens until the client pauses
        // With 0 a further attempt follows a busy or failed one; with 1 the first such attempt
        // raises its error and no pause line comes.
        int maxAttempts;
        std::vector<std::string> lines;  // after the first line; "ERR" for a fault's line
        bool connected, aborted;
        std::string fault;
        // True just for the rows with an "ERR" line. A busy answer or a refusal leaves the window
        // hidden, and the 50 ms pauses are well short of the half second that would show it.
        bool windowShown;
    } rows[] = {
        {"taken at once", {"take"}, false, 0, {"A1"}, true, false, "", false},
        {"busy, then taken",
         {"busy", "take"},
         false,
         0,
         {"A1", "Сервер занят. Пауза...", "Пауза...", "A2"},
         true,
         false,
         "",
         false},
        {"refused with its reason",
         {"refuse:рабочее место занято"},
         false,
         0,
         {"A1"},
         false,
         true,
         "Соединение отвергнуто главным рабочим местом (рабочее место занято)",
         false},
        {"refused without a reason",
         {"refuse:"},
         false,
         0,
         {"A1"},
         false,
         true,
         "Соединение отвергнуто главным рабочим местом",
         false},
        {"not up yet: the fault, a pause, then taken",
         {"take"},
         true,
         0,
         {"A1", "ERR", "Пауза...", "A2"},
         true,
         false,
         "",
         true},
        {"one attempt only: its fault raises", {"take"}, true, 1, {"A1", "ERR"}, false, false, "", true},
        {"one attempt only: busy raises",
         {"busy"},
         false,
         1,
         {"A1", "Сервер занят. Пауза..."},
         false,
         false,
         kServerBusyText,
         false},
    };
    for (const bool serving : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (serving ? ", main thread" : ", no dispatcher"));
            ScriptedServer server(r.script);
            // In the row with one attempt and upAtFirstPause the pause does not come, so the
            // server stays down and the attempt's own fault is what is raised.
            if (!r.upAtFirstPause) server.Up();
            TLinkConnectSettings s;
            s.ConnectMs = 800;
            s.BusyPauseMs = 50;
            s.FailurePauseMs = 50;
            s.MaxAttempts = r.maxAttempts;
            const Outcome out = Connect(s, serving, server, r.upAtFirstPause);
            std::vector<std::string> expected{"Соединение с компьютером 127.0.0.1"};
            const std::string port = std::to_string(server.Port());
            for (const std::string& l : r.lines) {
                // The short form keeps the port out of the table, as it is known only now: "A2"
                // becomes the line with the server's port and attempt number 2, the digit taken by
                // substr(1).
                if (l == "A1" || l == "A2")
                    expected.push_back("Соединение с компьютером 127.0.0.1, порт " + port + " (попытка №" +
                                       l.substr(1) + ")");
                else
                    expected.push_back(l);
            }
            // An assertion, not an expectation, because the loop below indexes out.lines by the
            // expected size.
            ASSERT_EQ(out.lines.size(), expected.size()) << ::testing::PrintToString(out.lines);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // Only the prefix of a fault's line is compared; the rest of its text is left
                // open. In the same way an empty fault in the table means that the text is not
                // checked.
                if (expected[i] == "ERR")
                    EXPECT_EQ(out.lines[i].rfind("ОШИБКА: ", 0), 0u) << out.lines[i];
                else
                    EXPECT_EQ(out.lines[i], expected[i]);
            }
            EXPECT_EQ(out.connected, r.connected) << out.fault;
            EXPECT_EQ(out.aborted, r.aborted) << out.fault;
            if (!r.fault.empty()) {
                EXPECT_EQ(out.fault, r.fault);
            }
            if (r.connected) {
                EXPECT_EQ(out.wsid, 9) << "the welcome's WSID taken";
            }
            EXPECT_EQ(out.windowShown, r.windowShown);
            EXPECT_FALSE(out.windowActiveAfter) << "the window goes at the end";
        }
    }
}

// A connection given up: by the window's button or a stop signal while a
// pause runs, or while an attempt still waits for a server that never
// answers; the attempt is abandoned, not waited out.
TEST(LinkConnect, GivenUpWhileWaiting)
{
    struct Row {
        const char* name;
        std::function<bool(const std::vector<std::string>&)> cancelWhen;
    } rows[] = {
        {"during the pause", [](const std::vector<std::string>& l) { return !l.empty() && l.back() == "Пауза..."; }},
        {"during the attempt",
         [](const std::vector<std::string>& l) {
             return !l.empty() && l.back().find("(попытка №1)") != std::string::npos;
         }},
    };
    for (const bool serving : {true, false}) {
        for (const bool byWindow : {true, false}) {
            for (const Row& r : rows) {
                SCOPED_TRACE(std::string(r.name) + (serving ? ", main thread" : ", no dispatcher") +
                             (byWindow ? ", the window's button" : ", a stop signal"));
                ScriptedServer nobody({});
                TLinkConnectSettings s;
                // Both limits are twice the ten seconds allowed below, so finishing in time shows
                // that the wait was abandoned.
                s.ConnectMs = 20000;
                s.FailurePauseMs = 20000;
                // For this row the attempt must end soon, or the pause line the cancellation waits
                // for would not be reached in time; the pause itself keeps its 20 seconds.
                if (std::string(r.name) == "during the pause") s.ConnectMs = 300;
                const auto began = std::chrono::steady_clock::now();
                const Outcome out = Connect(s, serving, nobody, false, r.cancelWhen, byWindow);
                const auto took = std::chrono::steady_clock::now() - began;
                EXPECT_TRUE(out.aborted);
                EXPECT_EQ(out.fault, kConnectCancelledText);
                EXPECT_FALSE(out.connected);
                EXPECT_LT(took, std::chrono::seconds(10)) << "given up, not waited out";
            }
        }
    }
}

}  // namespace

// The station link server over real loopback sockets: who is admitted and
// with which WSID, the refusals on the wire, the command set's answers, the
// posted requests, the accept loop that a silent peer does not hold, and
// the keyed back-connection that carries the broadcasts. The test's own
// thread is the main thread: it serves the dispatcher while a worker waits
// for the server's answer.
#include "station/link/link_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/base/tests/fake_clock.h"
#include "core/channels/tcp_channel.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/tests/watchdog.h"

namespace {

using namespace core;
using namespace station;

const std::string kKey(32, 'K');

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Notes lines from any thread; waits for them from the test thread while
// the dispatcher keeps serving.
class Notes {
public:
    void Add(std::string line)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            lines_.push_back(std::move(line));
        }
        if (wake) wake->Wake();
    }
    // Woken when a line comes, so that its WaitUntil looks again.
    rtl::UiDispatcher* wake = nullptr;
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> g(m_);
        return lines_;
    }
    bool Has(const std::string& line)
    {
        for (const auto& l : Lines())
            if (l == line) return true;
        return false;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

class FakeWindow : public ILinkHandlers {
public:
    Notes notes;
    std::string DataExchange(std::uint8_t wsid, const std::string& request) override
    {
        return "x" + std::to_string(wsid) + request;
    }
    std::optional<std::string> PumpState(std::int32_t pump) override
    {
        if (pump != 3) return std::nullopt;
        return std::string("rec3");
    }
    std::optional<std::string> CapturePump(std::uint8_t wsid, std::int32_t pump) override
    {
        notes.Add("capture " + std::to_string(wsid) + " " + std::to_string(pump));
        return pump == 3 ? std::optional<std::string>("rec3") : std::nullopt;
    }
    std::string ProgramFolder() override { return "/opt/азс"; }
    bool OutputBlocked() override { return true; }
    std::optional<std::uint8_t> SetValve(std::uint16_t valve, std::uint8_t state) override
    {
        return static_cast<std::uint8_t>(valve + state);
    }
    void Notification(std::uint8_t wsid, std::uint32_t r) override
    {
        notes.Add("notify " + std::to_string(wsid) + " " + std::to_string(r));
    }
    void SelectPump(std::uint8_t wsid, std::int32_t value) override
    {
        notes.Add("select " + std::to_string(wsid) + " " + std::to_string(value));
    }
    void ClientConnected(std::uint8_t wsid, std::uint8_t version) override
    {
        notes.Add("connected " + std::to_string(wsid) + " " + std::to_string(version));
    }
    void ClientDisconnected(std::uint8_t wsid) override { notes.Add("disconnected " + std::to_string(wsid)); }
    void ClientLinkLost(std::uint8_t wsid) override { notes.Add("lost " + std::to_string(wsid)); }
    void ReleaseCaptures(std::uint8_t wsid) override { notes.Add("release " + std::to_string(wsid)); }
    void Log(const std::string& line) override { notes.Add("log " + line); }
};

// A secondary workstation's answer port: takes one keyed connection and
// notes the commands that come over it.
class AnswerPort {
public:
    class Answers : public TAnswerThread {
    public:
        Answers(std::unique_ptr<TComChannel> c, TLinkSeal s, Notes& n, const std::function<void()>& hold)
            : TAnswerThread(std::move(c), std::move(s)), n_(n), hold_(hold)
        {
        }
        ~Answers() override { Stop(); }

    protected:
        std::string LogSource() const override { return "NW/CLT"; }
        void DoDataExchange(const std::string& p) override
        {
            n_.Add("exchange " + std::to_string(static_cast<int>(p[0])));
            if (hold_) hold_();
            SendAnswer({});
        }
        void HandleException(const std::exception&) override {}
        void HandleRequest(const TLinkFrame& r) override
        {
            if (r.Command == ncNotificationOrAsyncRequest)
                n_.Add("notify " + std::to_string(static_cast<int>(r.Payload[0])));
            else if (r.Command == ncDataFromPeer)
                n_.Add("data " + std::to_string(static_cast<int>(r.Payload[0])) + " l:" + std::to_string(r.Payload.size()));
            else if (r.Command != ncDataExchange && r.Command != ncPing)
                n_.Add(CommandName(r.Command));
            TAnswerThread::HandleRequest(r);
        }

    private:
        Notes& n_;
        const std::function<void()>& hold_;
    };

    explicit AnswerPort(std::string key = kKey) : key_(std::move(key))
    {
        port = server_.Open(0, 5, "127.0.0.1");
        thread_ = std::thread([this] {
            auto channel = server_.AcceptChannel(20000);
            if (!channel) return;
            try {
                TLinkAcceptor acceptor(std::move(channel), key_, 5000);
                const auto hello = acceptor.ReadHello();
                if (!acceptor.RefuseUnfitHello(hello).empty() || !acceptor.Prove(hello)) return;
                answers = std::make_unique<Answers>(acceptor.TakeChannel(), acceptor.Seal(), notes, holdExchange);
                answers->PeerWsid = 4;
                answers->Start();
            } catch (const std::exception& e) {
                notes.Add(std::string("port fault: ") + e.what());
            }
        });
    }
    ~AnswerPort()
    {
        server_.Close();
        if (thread_.joinable()) thread_.join();
    }
    Notes notes;
    std::uint16_t port = 0;
    // Runs before an exchange's answer goes out: a client slow to answer.
    std::function<void()> holdExchange;
    std::unique_ptr<Answers> answers;

private:
    std::string key_;
    TServerSocket server_;
    std::thread thread_;
};

// Serves the dispatcher until done() holds, in short rounds so that a wake
// that came before a round began is not waited out.
bool Pump(rtl::UiDispatcher& d, const std::function<bool()>& done, int rounds = 1000)
{
    for (int i = 0; i < rounds; ++i)
        if (d.WaitUntil(done, 20)) return true;
    return false;
}

struct ServerFixture {
    // The process's dispatcher, as the program's: the server's threads
    // end through it.
    rtl::testing::ScopedDispatcher installed;
    rtl::HeadlessDispatcher& dispatcher;
    FakeWindow window;
    // The lines of the server's two traces.
    Notes answerTrace, requestTrace;
    std::unique_ptr<TRudServer> server;
    std::uint16_t port = 0;
    std::uint16_t answerPort = 0;
    // The answer port of a workstation type, where it is not answerPort.
    std::map<std::uint8_t, std::uint16_t> answerPortOfType;

    explicit ServerFixture(std::vector<TWsInfo> rows = {{1, "POS1", 0}, {2, "POS2", 0}}, std::int32_t handshakeMs = 5000,
                           rtl::HeadlessDispatcher::Clock clock = {})
        : installed(std::move(clock)), dispatcher(*installed.operator->())
    {
        TRudServerSettings s;
        s.BindAddress = "127.0.0.1";
        s.Key = kKey;
        s.HandshakeMs = handshakeMs;
        s.Workstations = std::move(rows);
        s.ComputerName = "MAIN";
        s.AnswerPort = [this](std::uint8_t type, std::uint8_t) {
            const auto it = answerPortOfType.find(type);
            return it == answerPortOfType.end() ? answerPort : it->second;
        };
        s.Now = [] { return 45000.25; };
        s.AnswerTrace = [this](const std::string& line) { answerTrace.Add(line); };
        s.RequestTrace = [this](const std::string& line) { requestTrace.Add(line); };
        window.notes.wake = &dispatcher;
        server = std::make_unique<TRudServer>(s, window, dispatcher);
        port = server->Start();
    }
    ~ServerFixture() { server->Stop(); }

    // Runs work on a worker while this thread serves the dispatcher.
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
    // Serves the dispatcher until the window noted the line.
    bool WaitNote(const std::string& line)
    {
        return Pump(dispatcher, [&] { return window.notes.Has(line); });
    }

    std::unique_ptr<TNetworkRequestor> Connect(std::uint8_t wsid, std::uint8_t type = 0,
                                               TLinkOpenResult* result = nullptr)
    {
        auto requestor = std::make_unique<TNetworkRequestor>();
        auto socket = std::make_unique<TClientSocket>();
        socket->connect("127.0.0.1", port, 5000);
        const auto open = requestor->Open(std::move(socket), wsid, type, kKey, 5000);
        if (result) *result = open;
        return requestor;
    }
};

TEST(LinkServerAdmission, WsidsAndRefusals)
{
    std::vector<TWsInfo> full;
    for (int n = 1; n <= 255; ++n) full.push_back({static_cast<std::uint8_t>(n), "PC", 0});
    struct Case {
        const char* name;
        std::vector<TWsInfo> rows;
        std::uint8_t helloWsid;
        int power;
        const char* deny;
        std::uint8_t wsid;
        std::string refusal;
    } cases[] = {
        {"WSID 0 gets the lowest free number", {{1, "A", 0}, {2, "B", 0}, {4, "C", 0}}, 0, 0, nullptr, 3, ""},
        {"WSID 0 with no free number gets 0", full, 0, 0, nullptr, 0, ""},
        {"own WSID kept", {{1, "A", 0}}, 9, 0, nullptr, 9, ""},
        {"low power refused", {}, 1, 2, nullptr, 1, "пониженное состояние электропитания сервера"},
        {"power state 3 refused", {}, 1, 3, nullptr, 1, "пониженное состояние электропитания сервера"},
        {"denied connections", {}, 1, 0, "закрытие смены", 1, "новые соединения запрещены (закрытие смены)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::HeadlessDispatcher dispatcher;
        FakeWindow window;
        TRudServerSettings s;
        s.Workstations = c.rows;
        TRudServer server(s, window, dispatcher);
        server.SetPowerState(c.power);
        if (c.deny) server.DenyConnections(c.deny);
        TLinkHello hello;
        hello.Wsid = c.helloWsid;
        const auto admission = server.Admit(hello, "10.0.0.2");
        EXPECT_EQ(admission.Wsid, c.wsid);
        EXPECT_EQ(admission.Refusal, c.refusal);
    }
}

TEST(LinkServerAdmission, RefusalsOnTheWire)
{
    ServerFixture f;
    // An unkeyed peer of the old version gets the refusal byte and reason.
    TClientSocket raw;
    raw.connect("127.0.0.1", f.port, 5000);
    raw.Write(B({15, 0, 0, 0}).data(), 4, 0);
    const std::string expected = EncodeRefusal(VersionRefusalReason(15));
    std::string got(expected.size(), '\0');
    std::int32_t n = 0;
    while (n < static_cast<std::int32_t>(got.size())) {
        const auto r = raw.Read(got.data() + n, static_cast<std::int32_t>(got.size()) - n, 5000);
        if (r <= 0) break;
        n += r;
    }
    EXPECT_EQ(got, expected);

    f.server->DenyConnections("обновление");
    TLinkOpenResult result;
    f.Connect(5, 0, &result);
    EXPECT_EQ(result.Outcome, TLinkOpenResult::Rejected);
    EXPECT_EQ(result.Reason, "новые соединения запрещены (обновление)");
    f.server->AllowConnections();
    f.Connect(5, 0, &result);
    EXPECT_EQ(result.Outcome, TLinkOpenResult::Accepted);
}

TEST(LinkServerAdmission, SilentPeerDoesNotHoldTheAcceptLoop)
{
    // The handshake deadline is far away: only a listener that hands the
    // handshake off lets the second client in while the first says nothing.
    ServerFixture f({}, 60000);
    TClientSocket silent;
    ASSERT_TRUE(silent.connect("127.0.0.1", f.port, 5000));
    TLinkOpenResult result;
    auto client = f.Serve([&] { return f.Connect(3, 0, &result); });
    EXPECT_EQ(result.Outcome, TLinkOpenResult::Accepted);
    EXPECT_TRUE(f.Serve([&] { return client->Ping(); }));
}

// A socket from 127.0.0.1 that connects and says nothing, as a flood of
// half-open connections does.
class SilentSocket {
public:
    explicit SilentSocket(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~SilentSocket() { ::close(fd_); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool Connected() const { return connected_; }
    // Whether the server has ended the connection, waiting up to waitMs.
    bool ClosedByServer(int waitMs)
    {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, waitMs) <= 0) return false;
        char byte;
        return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::size_t LinesStarting(FakeWindow& window, const std::string& prefix)
{
    std::size_t n = 0;
    for (const auto& line : window.notes.Lines()) n += line.rfind(prefix, 0) == 0;
    return n;
}

// Regression: sixteen half-open connections, no key needed, used to take
// every handshake slot; each new client was refused at accept (two log
// lines each) and no workstation got in. Now nobody is refused at accept:
// beside twenty silent sockets from one address twenty workstations from
// the same address get in, a silent handshake past its grace time gives
// its slot to a newer connection of its address, and the log keeps a few
// lines an interval for the address and sums up the rest.
TEST(LinkServerFlood, SilentSocketsLockNobodyOut)
{
    core::testing::FakeClock clock;
    // The silent peers' handshakes would run for a minute.
    ServerFixture f({}, 60000);
    constexpr std::size_t kSilent = 20, kGood = 20;
    std::vector<std::unique_ptr<SilentSocket>> silent;
    for (std::size_t i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<SilentSocket>(f.port));
        ASSERT_TRUE(silent.back()->Connected());
    }
    ASSERT_TRUE(Pump(f.dispatcher, [&] { return f.server->UnprovedHandshakes() == kSilent; }));

    // Twenty workstations at once, from the same address as the flood.
    const std::vector<TLinkOpenResult::Kind> outcomes = f.Serve([&] {
        std::vector<std::future<TLinkOpenResult::Kind>> opening;
        for (std::size_t i = 0; i < kGood; ++i)
            opening.push_back(std::async(std::launch::async, [&f, i] {
                TLinkOpenResult result;
                auto client = f.Connect(static_cast<std::uint8_t>(10 + i), 0, &result);
                return result.Outcome;
            }));
        std::vector<TLinkOpenResult::Kind> got;
        for (auto& o : opening) got.push_back(o.get());
        return got;
    });
    for (std::size_t i = 0; i < kGood; ++i)
        EXPECT_EQ(outcomes[i], TLinkOpenResult::Accepted) << "workstation " << i;
    EXPECT_EQ(f.server->HandshakesEvicted(), 0u) << "young handshakes keep their slots";
    EXPECT_EQ(LinesStarting(f.window, "log ошибка при обработке входящего соединения: слишком много"), 0u);

    // Past the grace time the address's oldest silent handshake gives way
    // to the next connection from it; the others keep theirs.
    clock.AdvanceMs(f.server->Settings().Handshakes.GraceMs);
    SilentSocket newer(f.port);
    ASSERT_TRUE(newer.Connected());
    EXPECT_TRUE(silent[0]->ClosedByServer(10000)) << "the oldest unproved handshake gave way";
    EXPECT_FALSE(silent[1]->ClosedByServer(0));
    EXPECT_EQ(f.server->HandshakesEvicted(), 1u);
    // A proved client still gets in.
    TLinkOpenResult late;
    auto lateClient = f.Serve([&] { return f.Connect(40, 0, &late); });
    EXPECT_EQ(late.Outcome, TLinkOpenResult::Accepted);

    // The log: a few lines for the address, the rest summed up once the
    // interval is over, and one line for the eviction.
    const std::size_t perInterval = f.server->Settings().PeerLinesPerInterval;
    EXPECT_EQ(LinesStarting(f.window, "log Входящее соединение [127.0.0.1]"), perInterval)
        << kSilent + kGood + 2 << " connections came";
    EXPECT_EQ(LinesStarting(f.window, "log Слишком много незавершённых соединений от [127.0.0.1]: 1 из них"), 1u);
    clock.AdvanceMs(f.server->Settings().PeerLinesIntervalMs);
    // Left out: the other incoming lines, and the ends of the handshakes
    // that broke (the evicted one) by the time the interval closed.
    const std::string summary = "log Слишком много входящих соединений от [127.0.0.1]: за 10 с не записано сообщений о них: ";
    std::size_t held = 0;
    EXPECT_TRUE(Pump(f.dispatcher, [&] {
        for (const auto& line : f.window.notes.Lines())
            if (line.rfind(summary, 0) == 0) held = std::stoul(line.substr(summary.size()));
        return held > 0;
    })) << summary;
    const std::size_t heldIncoming = kSilent + kGood + 2 - perInterval;
    EXPECT_GE(held, heldIncoming);
    EXPECT_LE(held, heldIncoming + 3);
}

// Past the bound on unproved handshakes (their threads and descriptors) the
// oldest gives way whatever its age; a proved client still gets in, and a
// flood of connections that come and go keeps the log to a few lines an
// interval.
TEST(LinkServerFlood, TheHardBoundEvictsTheOldestAndTheLogStaysBounded)
{
    core::testing::FakeClock clock;
    rtl::HeadlessDispatcher dispatcher;
    FakeWindow window;
    TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = kKey;
    s.HandshakeMs = 60000;
    s.Handshakes.MaxThreads = 12;
    s.AnswerPort = [](std::uint8_t, std::uint8_t) { return std::uint16_t{0}; };
    window.notes.wake = &dispatcher;
    TRudServer server(s, window, dispatcher);
    const std::uint16_t port = server.Start();
    std::vector<std::unique_ptr<SilentSocket>> silent;
    for (int i = 0; i < 12; ++i) silent.push_back(std::make_unique<SilentSocket>(port));
    ASSERT_TRUE(Pump(dispatcher, [&] { return server.UnprovedHandshakes() == 12; }));
    // Each newer connection takes the oldest one's slot at once.
    std::vector<std::unique_ptr<SilentSocket>> churn;
    for (int i = 0; i < 200; ++i) {
        churn.push_back(std::make_unique<SilentSocket>(port));
        ASSERT_TRUE(churn.back()->Connected());
    }
    ASSERT_TRUE(Pump(dispatcher, [&] { return server.HandshakesEvicted() >= 200; }));
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(silent[static_cast<std::size_t>(i)]->ClosedByServer(10000)) << i;
    EXPECT_LE(server.UnprovedHandshakes(), 12u);
    auto requestor = std::make_unique<TNetworkRequestor>();
    auto socket = std::make_unique<TClientSocket>();
    socket->connect("127.0.0.1", port, 5000);
    std::uint8_t wsid = 7;
    const auto open = requestor->Open(std::move(socket), wsid, 0, kKey, 5000);
    EXPECT_EQ(open.Outcome, TLinkOpenResult::Accepted);
    requestor.reset();
    server.Stop();
    // 213 connections: ten lines of them, one eviction line, and at the stop
    // the sums of what was left out.
    std::size_t incoming = 0, connectionLines = 0;
    for (const auto& line : window.notes.Lines()) {
        incoming += line.rfind("log Входящее соединение", 0) == 0;
        connectionLines += line.rfind("log Входящее соединение", 0) == 0 ||
                           line.rfind("log ошибка при обработке входящего соединения", 0) == 0 ||
                           line.rfind("log Отказ в соединении", 0) == 0;
    }
    EXPECT_EQ(incoming, s.PeerLinesPerInterval);
    EXPECT_EQ(connectionLines, s.PeerLinesPerInterval) << "one line a connection no more";
    EXPECT_TRUE(window.notes.Has("log Слишком много незавершённых соединений от [127.0.0.1]: 1 из них уступили место новым"));
    bool summed = false;
    for (const auto& line : window.notes.Lines())
        summed |= line.rfind("log Слишком много входящих соединений от [127.0.0.1]: за 10 с не записано сообщений о них: ", 0) == 0;
    EXPECT_TRUE(summed);
    EXPECT_TRUE(window.notes.Has("log Ещё " + std::to_string(server.HandshakesEvicted() - 1) +
                                 " незавершённых соединений уступили место новым"));
}

TEST(LinkServerAdmission, RepeatedConnectionIsDropped)
{
    ServerFixture f;
    TLinkOpenResult first, second;
    auto a = f.Connect(6, 0, &first);
    ASSERT_EQ(first.Outcome, TLinkOpenResult::Accepted);
    EXPECT_THROW(f.Connect(6, 0, &second), rtl::Exception);
    EXPECT_TRUE(f.Serve([&] { return a->Ping(); }));
    EXPECT_EQ(f.server->AnswerThreadCount(), 1u);
}

TEST(LinkServerCommands, Answers)
{
    ServerFixture f;
    auto client = f.Connect(4);
    struct Case {
        const char* name;
        TNetworkCommand command;
        std::string payload;
        std::string answer;
    } cases[] = {
        {"versions", ncGetDbverAndDsver, "", B({0x04, 0x01, 0, 0, 0x8C, 0, 0, 0})},
        {"lock events", ncLockEvents, "", B({0x06})},
        {"output block", ncGetOutputBlockStatus, "", B({1})},
        {"known pump state", ncGetPumpState, B({3}), "rec3"},
        {"unknown pump state", ncGetPumpState, B({9}), B({0})},
        {"capture known pump", ncCapturePump, B({3}), "rec3"},
        {"capture unknown pump", ncCapturePump, B({8}), B({0})},
        {"program folder", ncGetRudPath, "", EncodeStreamString(rtl::codec::FromUtf8("/opt/азс"))},
        {"valve", ncSetClapanStatus, B({5, 0, 1}), B({6})},
        {"exchange through the window", ncDataExchange, B({arGetAdminFlag}), "x4" + B({arGetAdminFlag})},
        {"ware operation without the storage", ncDataExchange, B({arShopExchangeEx, seePerformOp, 1, 0, 0, 0}),
         WareOperationFailure(seePerformOp, kWaresNotInitialized)},
        {"ware sale lock without the storage", ncDataExchange, B({arShopExchangeEx, seeLockWareSells, 1, 0, 0, 0, 0}),
         B({0}) + EncodeStreamString(rtl::codec::FromUtf8(kWaresNotInitialized))},
        {"ware unlock without the storage", ncDataExchange, B({arShopExchangeEx, seeUnlockWareOps}), B({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = f.Serve([&] {
            client->SendRequest(c.command, c.payload);
            return client->ReceiveAnswerStream(5000).value_or("");
        });
        EXPECT_EQ(answer, c.answer);
    }
    EXPECT_TRUE(f.window.notes.Has("capture 4 3"));
}

TEST(LinkServerCommands, WareFailureBytes)
{
    // ok false, the text in code page 1251 with its length, no lines, not
    // for want of stock.
    const std::string text = rtl::codec::FromUtf8(kWaresNotInitialized);
    EXPECT_EQ(WareOperationFailure(seePerformOp, kWaresNotInitialized),
              B({0, static_cast<int>(text.size())}) + text + B({0, 0, 0, 0, 0}));
    EXPECT_EQ(text.size(), 46u);
}

TEST(LinkServerCommands, PostedRequests)
{
    ServerFixture f;
    auto client = f.Connect(4);
    client->SendRequest(ncSelectPump, B({3}));
    client->SendRequest(ncSelectPump, B({3, 1}));
    client->SendRequest(ncSelectPump, "");
    client->SendNotification(arEmergencyStop);
    ASSERT_TRUE(f.WaitNote("notify 4 14"));
    // Requests of one connection are handled in order: both selections came
    // before the notification and the empty one never comes.
    std::vector<std::string> selects;
    for (const auto& l : f.window.notes.Lines())
        if (l.rfind("select", 0) == 0) selects.push_back(l);
    EXPECT_EQ(selects, (std::vector<std::string>{"select 4 3", "select 4 259"}));
}

TEST(LinkServerClients, KeyedBackConnectionCarriesBroadcasts)
{
    ServerFixture f;
    AnswerPort port;
    port.notes.wake = &f.dispatcher;
    f.answerPort = port.port;
    auto client = f.Connect(4);
    auto other = f.Connect(5);
    client->NotifyReady();
    ASSERT_TRUE(f.WaitNote("connected 4 16"));
    ASSERT_TRUE(port.answers != nullptr);
    EXPECT_TRUE(Pump(f.dispatcher, [&] { return port.notes.Has("ncSyncTime"); }));

    // The origin is left out: the first notification reaches nobody there.
    f.server->NotifyTankLimits(4);
    f.server->NotifyPricesUpdated();
    EXPECT_TRUE(Pump(f.dispatcher, [&] { return port.notes.Has("notify 6"); }));
    EXPECT_FALSE(port.notes.Has("notify 7"));

    const std::string record = "event";
    f.server->SendDataFromPeer(record.data(), record.size(), 2);
    EXPECT_TRUE(Pump(f.dispatcher, [&] { return port.notes.Has("data 4 l:7"); }));

    // A changed table reaches every client but its origin, by its name.
    const std::string table = "data " + std::to_string(static_cast<int>(core::arUpdateTable)) +
                              " l:" + std::to_string(1 + core::EncodeStreamString("Wares").size());
    f.server->NotifyTableUpdated("Wares", 4);
    f.server->NotifyTableUpdated("Wares", 0);
    EXPECT_TRUE(Pump(f.dispatcher, [&] { return port.notes.Has(table); }));
    int tables = 0;
    for (const auto& l : port.notes.Lines())
        tables += l == table;
    EXPECT_EQ(tables, 1) << "not to its origin";

    f.server->BroadcastPumpStates({"a", "b"});
    f.server->BroadcastPumpStates({"a", "c"});
    EXPECT_TRUE(Pump(f.dispatcher, 
        [&] {
            int n = 0;
            for (const auto& l : port.notes.Lines()) n += l == "ncPumpState";
            return n == 3;
        }));
    EXPECT_TRUE(f.Serve([&] { return f.server->IsWorkstationConnected(4); }));
    EXPECT_EQ(f.server->ClientType(4), 0);

    client->Disconnect();
    EXPECT_TRUE(f.WaitNote("disconnected 4"));
    EXPECT_FALSE(f.Serve([&] { return f.server->IsWorkstationConnected(4); }));
}

// The server's traces hold the lines of all its clients: each line begins
// with the client id of its connection, the back-connection's with that of
// the client it serves.
TEST(LinkServerClients, TraceLinesBeginWithTheirConnectionsClientId)
{
    ServerFixture f;
    AnswerPort port;
    port.notes.wake = &f.dispatcher;
    f.answerPort = port.port;
    auto client = f.Connect(4);
    auto other = f.Connect(5);
    client->NotifyReady();
    ASSERT_TRUE(f.WaitNote("connected 4 16"));
    EXPECT_TRUE(f.Serve([&] { return client->Ping() && other->Ping(); }));
    EXPECT_TRUE(Pump(f.dispatcher, [&] { return !f.requestTrace.Lines().empty(); }));
    const auto idOf = [](const std::string& line) -> std::string {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) return {};
        for (std::size_t i = 0; i < colon; ++i)
            if (line[i] < '0' || line[i] > '9') return {};
        return line.substr(0, colon);
    };
    std::set<std::string> answerIds, requestIds;
    for (const std::string& line : f.answerTrace.Lines()) {
        EXPECT_FALSE(idOf(line).empty()) << line;
        answerIds.insert(idOf(line));
    }
    for (const std::string& line : f.requestTrace.Lines()) {
        EXPECT_FALSE(idOf(line).empty()) << line;
        requestIds.insert(idOf(line));
    }
    EXPECT_EQ(answerIds.size(), 2u) << "one id per client";
    ASSERT_EQ(requestIds.size(), 1u) << "the one back-connection";
    EXPECT_EQ(answerIds.count(*requestIds.begin()), 1u) << "the back-connection's client";
}

TEST(LinkServerClients, UnkeyedAnswerPortIsNotTaken)
{
    ServerFixture f;
    AnswerPort port(std::string(32, 'X'));
    port.notes.wake = &f.dispatcher;
    f.answerPort = port.port;
    auto client = f.Connect(4);
    client->NotifyReady();
    // The server gives up on the back-connection and drops the client,
    // releasing whatever it had captured.
    ASSERT_TRUE(f.WaitNote("release 4"));
    EXPECT_TRUE(f.WaitNote("lost 4"));
    EXPECT_EQ(port.answers, nullptr);
    EXPECT_FALSE(f.Serve([&] { return f.server->IsWorkstationConnected(4); }));
}

// The main thread stops the server while a client's request waits there
// for its answer (the answer thread is inside the hand-over): the stop
// serves it, the client gets its answer, and both threads end.
TEST(LinkServerStop, StoppingWhileARequestWaitsForTheMainThread)
{
    ServerFixture f;
    auto client = f.Connect(4);
    auto answer = std::async(std::launch::async, [&] {
        client->SendRequest(ncGetPumpState, B({3}));
        return client->ReceiveAnswerStream(20000).value_or("");
    });
    // Not served: the request stays in the hand-over until the stop.
    for (int i = 0; i < 2000 && f.dispatcher.WaitingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(f.dispatcher.WaitingCount(), 1u);
    {
        rtl::testing::Watchdog watchdog("link server stop with a request in the hand-over");
        f.server->Stop();
    }
    EXPECT_EQ(answer.get(), "rec3");
    EXPECT_EQ(f.server->AnswerThreadCount(), 0u);
}

// Two clients, one of which takes an exchange of the main thread and then
// says nothing more (a frozen workstation). The main thread's wait for
// that answer keeps serving, and what it serves meanwhile goes on: its
// broadcasts reach the other client at once, a new connection is taken,
// and the exchange is given up by its own time-out on the dispatcher's
// clock, not by the socket's.
struct FrozenClient {
    std::atomic<std::int64_t> now{1000};
    // The dispatcher's clock: the test's own, or the system's.
    const bool systemClock;
    ServerFixture f{{{1, "POS1", 0}, {2, "POS2", 0}},
                    5000,
                    systemClock ? rtl::HeadlessDispatcher::Clock() : [this] { return now.load(); }};
    AnswerPort frozen, healthy;
    std::unique_ptr<TNetworkRequestor> frozenClient, healthyClient;
    std::mutex releaseLock;
    std::condition_variable released;
    bool release = false;

    explicit FrozenClient(bool ownClock = true) : systemClock(!ownClock)
    {
        frozen.notes.wake = healthy.notes.wake = &f.dispatcher;
        frozen.holdExchange = [this] {
            std::unique_lock<std::mutex> g(releaseLock);
            released.wait(g, [this] { return release; });
        };
        f.answerPortOfType[kWkstStation] = frozen.port;
        f.answerPortOfType[kWkstShop] = healthy.port;
        frozenClient = f.Connect(4, kWkstStation);
        healthyClient = f.Connect(5, kWkstShop);
        frozenClient->NotifyReady();
        healthyClient->NotifyReady();
    }
    ~FrozenClient() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(releaseLock);
            release = true;
        }
        released.notify_all();
    }
    bool Ready() { return f.WaitNote("connected 4 16") && f.WaitNote("connected 5 16"); }
};

// Waits (bounded, real threads) for what another thread does.
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(LinkServerSlowClient, TheOthersGoOnAndTheFrozenOneIsGivenUpByItsTimeOut)
{
    FrozenClient w;
    ASSERT_TRUE(w.Ready());
    std::atomic<bool> broadcast{false}, joined{false};
    std::string stuck;
    std::thread meanwhile([&] {
        // The exchange with the frozen client is under way.
        if (!Eventually([&] { return w.frozen.notes.Has("exchange 9"); })) stuck += "no exchange; ";
        // The main thread, waiting for that answer, sends to the others.
        w.f.dispatcher.Post([&] {
            w.f.server->BroadcastPumpStates({"state"});
            w.f.server->NotifyPricesUpdated();
            broadcast = true;
        });
        if (!Eventually([&] { return broadcast.load(); })) stuck += "the main thread's broadcast waited; ";
        if (!Eventually([&] { return w.healthy.notes.Has("ncPumpState") && w.healthy.notes.Has("notify 6"); }))
            stuck += "the other client heard nothing; ";
        // A new workstation is let in meanwhile.
        try {
            TLinkOpenResult result;
            auto third = w.f.Connect(6, 0, &result);
            joined = result.Outcome == TLinkOpenResult::Accepted;
        } catch (const std::exception& e) {
            stuck += std::string("no new connection: ") + e.what() + "; ";
        }
        // The exchange's time-out passes on the dispatcher's clock.
        w.now += TNetworkRequestor::kAnswerTimeoutMs + 101;
        w.f.dispatcher.Wake();
        if (!stuck.empty()) w.Release();
    });
    {
        rtl::testing::Watchdog watchdog("final cash remainder with a frozen client");
        w.f.server->BroadcastFinalCashRemainder(0);
    }
    meanwhile.join();
    EXPECT_EQ(stuck, "");
    EXPECT_TRUE(joined);
    EXPECT_TRUE(w.f.WaitNote("log Потеря связи с клиентом 4 ввиду ошибки: Не пришел ответ по сети"));
    EXPECT_TRUE(w.f.WaitNote("lost 4"));
    // Given up, the frozen client makes way for the next one of the
    // broadcast, which is not held a moment longer.
    EXPECT_TRUE(Pump(w.f.dispatcher, [&] { return w.healthy.notes.Has("exchange 9"); }));
    EXPECT_EQ(w.f.server->ClientType(4), -1);
    EXPECT_EQ(w.f.server->ClientType(5), kWkstShop);
}

// A frozen client is given up by the main thread's wait, with its text,
// before the socket's own read of the answer gives up: the client is
// dropped for "Не пришел ответ по сети", not for the read's time-out.
TEST(LinkServerSlowClient, AFrozenClientIsGivenUpWithTheWaitsText)
{
    FrozenClient w(false);
    ASSERT_TRUE(w.Ready());
    std::string fault;
    try {
        w.f.server->ExchangeWithClient(4, B({arUpdateFinalCashRemainder}), 300);
    } catch (const std::exception& e) {
        fault = e.what();
    }
    EXPECT_EQ(fault, "Не пришел ответ по сети");
}

// What the main thread sends to a client whose connection an exchange
// uses goes after that exchange, in order, and the pumps' states only as
// they were last, after the rest: the rounds meanwhile do not pile up. The
// other client gets every round at once.
TEST(LinkServerSlowClient, SendsToAClientInUseGoAfterItsExchange)
{
    static constexpr const char* kLongTable = "WareGroupsAndTheirAlternatives";
    FrozenClient w;
    ASSERT_TRUE(w.Ready());
    const auto count = [](AnswerPort& port, const std::string& what) {
        int n = 0;
        for (const auto& l : port.notes.Lines()) n += l == what;
        return n;
    };
    std::atomic<bool> sent{false};
    std::thread meanwhile([&] {
        Eventually([&] { return w.frozen.notes.Has("exchange 9"); });
        w.f.dispatcher.Post([&] {
            w.f.server->BroadcastPumpStates({"a"});
            w.f.server->NotifyPricesUpdated();
            w.f.server->BroadcastPumpStates({"b"});
            w.f.server->BroadcastPumpStates({"c"});
            // What is queued outlives the caller's own data: a name on the
            // heap that is gone when the exchange ends.
            w.f.server->NotifyTableUpdated(std::string(kLongTable), 0);
            w.f.server->NotifyCollectingGradData(3, 1);
            sent = true;
        });
        Eventually([&] { return sent.load() && count(w.healthy, "ncPumpState") == 3; });
        // The slow client answers at last.
        w.Release();
    });
    EXPECT_NO_THROW(w.f.server->ExchangeWithClient(4, B({arUpdateFinalCashRemainder}), 30000));
    meanwhile.join();
    EXPECT_EQ(count(w.healthy, "ncPumpState"), 3);
    EXPECT_TRUE(Pump(w.f.dispatcher, [&] { return w.frozen.notes.Has("notify 6") && count(w.frozen, "ncPumpState") > 0; }));
    EXPECT_EQ(count(w.frozen, "ncPumpState"), 1) << "the last states only";
    const std::string table = "data " + std::to_string(static_cast<int>(core::arUpdateTable)) +
                              " l:" + std::to_string(1 + core::EncodeStreamString(kLongTable).size());
    const std::string grad = "data " + std::to_string(static_cast<int>(core::arCollectingGradData)) + " l:3";
    EXPECT_TRUE(Eventually([&] { return w.frozen.notes.Has(table) && w.frozen.notes.Has(grad); }))
        << "the queued table and gauging notices, whole";
    const auto lines = w.frozen.notes.Lines();
    const auto notify = std::find(lines.begin(), lines.end(), "notify 6");
    EXPECT_NE(std::find(notify, lines.end(), "ncPumpState"), lines.end()) << "the states after the rest";
    EXPECT_EQ(w.f.server->ClientType(4), kWkstStation) << "still connected";
}

// The main thread waits for the frozen client's answer when the program
// ends (its stop signal came then): the server's stop, or the end of its
// exchanges that a stop asked inside another call makes first, cuts that
// connection, so the wait ends at once with the lost link instead of after
// the exchange's time-out, and no exchange is made after it.
TEST(LinkServerSlowClient, TheEndCutsAnExchangeThatWaitsForAFrozenClient)
{
    struct TCase {
        const char* name;
        std::function<void(TRudServer&)> end;
    } cases[] = {
        {"the server stops", [](TRudServer& s) { s.Stop(); }},
        {"the program ends the exchanges", [](TRudServer& s) { s.EndExchanges(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrozenClient w;
        ASSERT_TRUE(w.Ready());
        std::atomic<bool> ended{false};
        std::thread meanwhile([&] {
            Eventually([&] { return w.frozen.notes.Has("exchange 9"); });
            w.f.dispatcher.Post([&] {
                c.end(*w.f.server);
                ended = true;
            });
        });
        std::string fault;
        {
            rtl::testing::Watchdog watchdog(std::string("the end during an exchange with a frozen client: ") + c.name,
                                            std::chrono::seconds(30));
            try {
                w.f.server->ExchangeWithClient(4, B({arUpdateFinalCashRemainder}), TNetworkRequestor::kAnswerTimeoutMs);
            } catch (const std::exception& e) {
                fault = e.what();
            }
        }
        meanwhile.join();
        EXPECT_TRUE(ended);
        EXPECT_NE(fault, "") << "the exchange ended with the cut connection";
        EXPECT_FALSE(w.f.server->ExchangeWithClient(5, B({arUpdateFinalCashRemainder}), 5000))
            << "no exchange after the end";
        EXPECT_FALSE(w.healthy.notes.Has("exchange 9"));
    }
}

}  // namespace

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs the helper secondary and reads its first line.
struct PeerProcess {
    pid_t pid = -1;
    int out = -1;

    bool Start(std::uint16_t port, const std::string& key, int pump)
    {
        const char* helper = std::getenv("NR_LINK_PEER_HELPER");
        if (!helper) return false;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const std::string portText = std::to_string(port), pumpText = std::to_string(pump);
        char* args[] = {const_cast<char*>(helper), const_cast<char*>(portText.c_str()), const_cast<char*>(key.c_str()),
                        const_cast<char*>(pumpText.c_str()), nullptr};
        const int rc = posix_spawn(&pid, helper, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out = pipeFds[0];
        return rc == 0;
    }
    std::string ReadLine()
    {
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        while (::poll(&p, 1, 30000) > 0 && ::read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void Kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~PeerProcess()
    {
        Kill();
        if (out >= 0) ::close(out);
    }
};

TEST(LinkServerKill, KilledSecondaryIsDroppedAndItsCapturesReleased)
{
    ServerFixture f;
    PeerProcess peer;
    ASSERT_TRUE(peer.Start(f.port, kKey, 3));
    // The capture was answered: the main workstation ran it before.
    std::string line;
    ASSERT_TRUE(Pump(f.dispatcher, [&] { return f.window.notes.Has("capture 3 3"); }));
    line = peer.ReadLine();
    EXPECT_EQ(line, "captured 3 yes");
    EXPECT_EQ(f.server->AnswerThreadCount(), 1u);

    peer.Kill();
    EXPECT_TRUE(f.WaitNote("release 3"));
    EXPECT_TRUE(f.WaitNote("lost 3"));
    EXPECT_EQ(f.server->AnswerThreadCount(), 0u);
    // The next secondary gets in as before.
    TLinkOpenResult result;
    auto next = f.Connect(0, 0, &result);
    EXPECT_EQ(result.Outcome, TLinkOpenResult::Accepted);
}

}  // namespace

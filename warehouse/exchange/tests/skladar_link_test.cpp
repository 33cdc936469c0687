// The warehouse program's client of the station link against a main
// computer played by the link's own two ends over loopback: the request
// bodies and their no-answer results, the answer port chosen by the
// server's protocol version and keyed like the server's, what the main
// computer pushes reaching the handler and the shell, the clock on a fake,
// and a lost link. Waits are bounded pumps of the dispatcher.
#include "warehouse/exchange/skladar_link.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/channels/tcp_channel.h"
#include "core/streams/ps_mem_stream.h"
#include "data/events/tests/event_test_support.h"
#include "platform/os/tests/free_ports.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/exchange/network_handler.h"

namespace warehouse {
namespace {

using namespace core;

// Both ends of the link are given this key. Tests that need a peer to be turned away use the same
// length filled with 'X'.
const std::string kKey(32, 'W');

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }
// Four bytes, lowest first: 7 becomes 07 00 00 00 and -1 becomes FF FF FF FF. The cast to unsigned
// keeps the shift of a negative value well defined.
std::string I32(std::int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}
// Runs the value's own ExportToStream, so a body compared with it checks what the client puts
// around the record and that the record is sent whole, not the record's format itself.
template <class T>
std::string Written(const T& value)
{
    TpsMemStream s;
    value.ExportToStream(s);
    return std::string(s.Memory(), static_cast<std::size_t>(s.Size()));
}

// The main computer's answer thread for the client's connection: notes
// every exchange and answers from a script (an empty answer when the script
// is out).
class MainAnswers : public TAnswerThread {
public:
    using TAnswerThread::TAnswerThread;
    // The thread has to end here: after this body the script, the mutex and the overrides below
    // are gone, and a base destructor would stop it too late.
    ~MainAnswers() override { Stop(); }

    // Filled by the test and emptied from the front by the answer thread, one entry an exchange;
    // guarded by m, like exchanges and ready.
    std::deque<std::string> script;
    std::vector<std::string> exchanges;
    bool ready = false;
    std::mutex m;
    std::condition_variable cv;

protected:
    std::string LogSource() const override { return "MAIN"; }
    void HandleException(const std::exception&) override {}
    // The payload is noted before the answer goes out, so once a client's call has returned with
    // its answer, the exchange is already in the list.
    void DoDataExchange(const std::string& payload) override
    {
        std::string answer;
        {
            // The lock covers only the notes and the script. Sending comes after it, so a slow
            // socket never holds up a test that reads exchanges.
            std::lock_guard<std::mutex> g(m);
            exchanges.push_back(payload);
            if (!script.empty()) {
                answer = script.front();
                script.pop_front();
            }
        }
        SendAnswer(answer);
    }
    void HandleRequest(const TLinkFrame& r) override
    {
        // The one command handled here: it marks the client's connection as complete for
        // WaitReady. Other commands take the base class's usual path, which leads data exchanges
        // to DoDataExchange.
        if (r.Command == ncClientReady) {
            std::lock_guard<std::mutex> g(m);
            ready = true;
            cv.notify_all();
            return;
        }
        TAnswerThread::HandleRequest(r);
    }
};

// A main computer of one client: its listener, the client's connection and
// the back-connection to the client's answer port.
class FakeMain {
public:
    // onBase: the ports of a main computer before it (its restart).
    explicit FakeMain(std::uint8_t version, std::uint8_t assignedWsid = 3, std::uint16_t onBase = 0)
        : version_(version), wsid_(assignedWsid)
    {
        // Three ports are asked for because the client's answer port is base + 1 or base + 2, by
        // protocol version. A restart passes its old base, so the client finds the main computer
        // where it was.
        base = onBase ? onBase : static_cast<std::uint16_t>(os::testing::FreeLocalPorts(3));
        // Opened before the constructor returns, so a client may connect as soon as the object
        // exists.
        listener_.Open(base, 1, "127.0.0.1");
        // The handshake needs both ends at work at once, and the client's end runs in the test's
        // thread. The thread starts in the constructor body, when m_ and cv_, declared after
        // accept_, already exist.
        accept_ = std::thread([this] {
            // Serves a single client. The time limit also bounds the join in the destructor when
            // nobody connects.
            auto channel = listener_.AcceptChannel(20000);
            if (!channel)
                return;
            try {
                TLinkAcceptor acceptor(std::move(channel), kKey, 10000);
                const TLinkHello hello = acceptor.ReadHello();
                // An empty refusal text means the hello is fit. A client that fails this check or
                // the proof of the key leaves answers null.
                if (!acceptor.RefuseUnfitHello(hello).empty() || !acceptor.Prove(hello))
                    return;
                auto t = std::make_unique<MainAnswers>(acceptor.TakeChannel(), acceptor.Seal());
                // The version and the peer's identity are set before Start, so the thread never
                // serves a request without them.
                t->ProtocolVersion = version_;
                // A client that names its own WSID keeps it; one that sends 0 is given the
                // assigned one, 3 by default.
                t->PeerWsid = hello.Wsid ? hello.Wsid : wsid_;
                t->PeerWorkstationType = hello.WorkstationType;
                t->Start();
                std::lock_guard<std::mutex> g(m_);
                answers = std::move(t);
                cv_.notify_all();
            } catch (const std::exception&) {
                // A client that broke off its handshake.
            }
        });
    }
    ~FakeMain()
    {
        back.reset();
        // The accept thread may still be writing answers, so it is joined before answers is
        // dropped.
        if (accept_.joinable())
            accept_.join();
        answers.reset();
        listener_.Close();
    }
    // Waits until the accept thread has handed over the connection, so tests can call it right
    // after the client connects. The reference holds as long as this object does.
    MainAnswers& Answers()
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait_for(g, std::chrono::seconds(20), [&] { return answers != nullptr; });
        return *answers;
    }
    // Two waits: first for the connection to be handed over, then for its ncClientReady. The
    // predicate also catches a client that was ready before the wait began.
    bool WaitReady()
    {
        MainAnswers& a = Answers();
        std::unique_lock<std::mutex> g(a.m);
        return a.cv.wait_for(g, std::chrono::seconds(20), [&] { return a.ready; });
    }
    // The back-connection to the client's answer port with a key.
    TLinkOpenResult ConnectBack(std::uint16_t port, const std::string& key, std::unique_ptr<TNetworkRequestor>& out)
    {
        auto socket = std::make_unique<TClientSocket>();
        socket->connect("127.0.0.1", port, 5000);
        auto r = std::make_unique<TNetworkRequestor>();
        std::uint8_t own = 0;
        const auto open = r->Open(std::move(socket), own, 0, key, 5000);
        // Handed out whatever the outcome, so a refused requestor lives until the caller drops it.
        // If connect or Open throws, out is left as it was.
        out = std::move(r);
        return open;
    }
    // Stops the answer thread but keeps the object, so references got from Answers stay valid
    // afterwards.
    void Kill()
    {
        std::unique_lock<std::mutex> g(m_);
        if (answers)
            answers->Stop();
    }

    std::uint16_t base = 0;
    // Written by the accept thread under m_; null until a client has passed the handshake.
    std::unique_ptr<MainAnswers> answers;
    std::unique_ptr<TNetworkRequestor> back;

private:
    std::uint8_t version_, wsid_;
    TServerSocket listener_;
    std::thread accept_;
    std::mutex m_;
    std::condition_variable cv_;
};

class FakeClock : public IComputerClock {
public:
    rtl::TDateTime Now() override { return now; }
    // Records the request even when it then reports failure, so Sets counts attempts. It never
    // moves now, so every offset a test sends is measured from the same moment.
    bool Set(rtl::TDateTime local) override
    {
        std::lock_guard<std::mutex> g(m);
        sets.push_back(local.Value());
        return settable;
    }
    std::size_t Sets()
    {
        std::lock_guard<std::mutex> g(m);
        return sets.size();
    }
    std::atomic<bool> settable{true};
    rtl::TDateTime now{46000.5};
    std::mutex m;
    std::vector<double> sets;
};

class FakeShell : public IWarehouseShell {
public:
    // Notes "kind/record type": kind 5 with a record of type 3 gives "5/3".
    void ForeignEventNotification(std::uint8_t kind, const data::TDataRec& record) override
    {
        events.push_back(std::to_string(kind) + "/" + std::to_string(record.RecType()));
    }
    void BarCodeReady(const std::string& text) override { barcodes.push_back(text); }
    bool ApplicationActive() override { return active; }
    void StoreWsid(std::uint8_t wsid) override { storedWsid = wsid; }
    void RefreshTable(const std::string& name) override { tables.push_back(name); }
    void EndProgram(int code) override { exitCodes.push_back(code); }
    std::vector<std::string> events, barcodes, tables;
    std::vector<int> exitCodes;
    // No WSID can be -1, as they are unsigned bytes, so this value means that nothing was stored.
    int storedWsid = -1;
    bool active = true;
};

class FakeBoxes : public core::ITouchDialogs {
public:
    void WWarn(const std::string&, const std::string&) override {}
    void ShowBigError(const std::string& message, const std::string& caption) override
    {
        errors.push_back(caption + ": " + message);
    }
    bool InputPassword(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> errors;
};

class SkladarLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousShell = SetWarehouseShell(&shell);
        previousBoxes = core::SetTouchDialogs(&boxes);
    }
    void TearDown() override
    {
        // The client goes first, while its main computer still stands, and both go before the
        // shell and the boxes are put back, so nothing they still do lands on the previous ones.
        client.reset();
        main.reset();
        SetWarehouseShell(previousShell);
        core::SetTouchDialogs(previousBoxes);
    }
    void Connect(std::uint8_t version, std::uint8_t localWsid = 0, const std::string& computer = "СКЛАД")
    {
        main = std::make_unique<FakeMain>(version);
        ASSERT_GT(main->base, 0);
        TSkladarLinkSettings s;
        s.MainComputer = "127.0.0.1";
        s.ComputerName = computer;
        s.BasePort = main->base;
        s.AnswerBindAddress = "127.0.0.1";
        s.Key = kKey;
        s.Wsid = localWsid;
        s.ConnectMs = 5000;
        s.RequestMs = 5000;
        client = std::make_unique<TSkladarNetworkClient>(s, handler, clock, dispatcher);
        client->ConnectToMainComputer();
        // Past this point the main computer's answer thread exists and has the client's ready
        // message, so a test may fill the script or connect back.
        ASSERT_TRUE(main->WaitReady());
    }
    // Runs the dispatcher in the test's thread until done holds: at most 500 waits of 20 ms, about
    // 10 seconds. False means the time ran out.
    bool Pump(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500; ++i)
            if (dispatcher.WaitUntil(done, 20))
                return true;
        return false;
    }
    void ConnectBack()
    {
        ASSERT_EQ(main->ConnectBack(client->AnswerPort(), kKey, main->back).Outcome, TLinkOpenResult::Accepted);
        // The main computer's end may see the connection accepted before the client's end shows
        // it, hence the second, pumped check.
        ASSERT_TRUE(Pump([&] { return client->AnswerConnected(); }));
    }
    // A copy made under the lock, so the answer thread can go on adding while the test compares.
    std::vector<std::string> Exchanges()
    {
        std::lock_guard<std::mutex> g(main->Answers().m);
        return main->Answers().exchanges;
    }

    rtl::HeadlessDispatcher dispatcher;
    // The fixed time of day gives every line of the handler's log the same start, "9:05:07.042":
    // the hour without a leading zero, the milliseconds in three digits.
    TNetworkHandler handler{[](int& h, int& m, int& s, int& ms) { h = 9, m = 5, s = 7, ms = 42; }};
    FakeClock clock;
    FakeShell shell;
    FakeBoxes boxes;
    IWarehouseShell* previousShell = nullptr;
    core::ITouchDialogs* previousBoxes = nullptr;
    std::unique_ptr<FakeMain> main;
    std::unique_ptr<TSkladarNetworkClient> client;
};

// The step lies between versions 5 and 6: up to 5 the port is base + 1, from 6 on base + 2.
TEST(SkladarAnswerPort, ByTheServersProtocolVersion)
{
    struct Case {
        std::uint8_t version;
        std::uint16_t port;
    };
    for (const Case& c : {Case{1, 5001}, Case{5, 5001}, Case{6, 5002}, Case{16, 5002}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(SkladarAnswerPort(5000, c.version), c.port);
    }
}

// Each attempt goes to the log with the server's kind, computer and port;
// an attempt the user cancels ends with its own words.
TEST_F(SkladarLinkTest, AttemptsAreLoggedAndACancelledOneSaysSo)
{
    std::vector<std::string> lines;
    // The hook holds a reference to lines, so the previous hook is put back at the end, before
    // lines goes out of scope.
    core::LogLineHook previous = core::SetOnLogLine([&lines](const std::string& line) { lines.push_back(line); });
    Connect(16);
    const std::string attempt =
        "Соединение с АЗС-сервером на компьютере 127.0.0.1, порт " + std::to_string(main->base) + " (попытка №1)";
    bool logged = false;
    for (const std::string& l : lines)
        logged = logged || l.find(attempt) != std::string::npos;
    EXPECT_TRUE(logged) << attempt;

    // Nobody answers on this port: the status window comes up and the user
    // cancels it.
    core::TConnectionStatus status;
    // Cancels from inside the change notice, but only while the window is shown.
    // ConnectToMainComputer blocks this thread, so the test has no later moment to do it.
    status.Changed = [&status] {
        if (status.Shown())
            status.Cancel();
    };
    TSkladarLinkSettings s;
    s.MainComputer = "127.0.0.1";
    s.BasePort = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(1));
    s.Key = kKey;
    s.ConnectMs = 30000;
    s.Status = &status;
    TSkladarNetworkClient silent(s, handler, clock, dispatcher);
    try {
        silent.ConnectToMainComputer();
        ADD_FAILURE() << "connected to nobody";
    } catch (const rtl::EAbort& e) {
        EXPECT_STREQ(e.what(), "Соединие с главным рабочим местом отменено");
    }
    core::SetOnLogLine(previous);
}

TEST_F(SkladarLinkTest, RequestBodiesAndTheirNoAnswerResults)
{
    Connect(16);
    // The server's WSID differs from the local 0: stored through the shell.
    EXPECT_EQ(client->Wsid(), 3);
    EXPECT_EQ(shell.storedWsid, 3);
    // The connection line may reach the handler through the dispatcher, so it is pumped for
    // instead of read at once.
    ASSERT_TRUE(Pump([&] { return !handler.LogLines().empty(); }));
    EXPECT_EQ(handler.LogLines()[0], "9:05:07.042 Клиент подключен к главному компьютеру");

    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    op.Add() = data::TWareForOp{10, 2.0, 50.0, 30.0, false};
    data::TWareDesc desc;
    desc.code = 10;
    desc.name = "Чай";
    data::TAltGroupsOp alt;
    alt.groupCode = 4;
    alt.name = "Напитки";
    // Not empty to begin with, so the first lock case proves that the call clears the text when
    // there is no answer.
    std::string refusal = "x";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string body;
    };
    // The script stays empty, so each call gets an empty answer and must report failure. A body is
    // byte 20, the operation's number, then its arguments. A string goes as a length byte and one
    // byte a letter: 14 for "Инвентаризация", which takes 28 in UTF-8. An empty string is a lone
    // 0.
    const Case cases[] = {
        {"0 ware operation",
         [&] {
             const auto r = client->PerformWareOp(op);
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(r.errorText, kNoAnswerFromServer);
         },
         Byte(20) + Byte(0) + Written(op)},
        {"2 ware description",
         [&] {
             const auto r = client->SyncWare(desc);
             EXPECT_FALSE(r.ok);
             EXPECT_EQ(r.errorText, kNoAnswerFromServer);
         },
         Byte(20) + Byte(2) + Written(desc)},
        {"3 alternative groups", [&] { EXPECT_FALSE(client->PerformAltGroupsOp(alt)); },
         Byte(20) + Byte(3) + Written(alt)},
        {"4 lock ware operations",
         [&] {
             EXPECT_FALSE(client->LockWareOperations(7, "Инвентаризация", refusal));
             EXPECT_EQ(refusal, "");
         },
         Byte(20) + Byte(4) + I32(7) + Byte(14) + rtl::codec::FromUtf8("Инвентаризация")},
        {"5 unlock ware operations", [&] { EXPECT_FALSE(client->UnlockWareOperations()); }, Byte(20) + Byte(5)},
        {"6 lock ware sells",
         [&] {
             EXPECT_FALSE(client->LockWareSells(-1, "", refusal));
             EXPECT_EQ(refusal, "");
         },
         Byte(20) + Byte(6) + I32(-1) + Byte(0)},
        {"7 unlock ware sells", [&] { EXPECT_FALSE(client->UnlockWareSells()); }, Byte(20) + Byte(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Exchanges().size();
        c.call();
        const auto seen = Exchanges();
        // Each call makes exactly one exchange. This is an assertion because the next line needs a
        // last element.
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), c.body);
    }
}

TEST_F(SkladarLinkTest, AnswersAreRead)
{
    Connect(16, 3);
    EXPECT_EQ(shell.storedWsid, -1);  // the same WSID: nothing stored
    data::TWareOpResult ok;
    ok.ok = true;
    ok.AddWare(10, 1.0, 50.0, 30.0);
    {
        std::lock_guard<std::mutex> g(main->Answers().m);
        // Answers in the order of the calls below. The third is a refusal with its reason: 0, the
        // length 5, then the five letters of "Склад". A lone 1 is consent and a lone 0 a refusal
        // without words.
        main->Answers().script = {Written(ok), Byte(1), Byte(0) + Byte(5) + rtl::codec::FromUtf8("Склад"), Byte(1), Byte(1), Byte(0)};
    }
    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    const auto r = client->PerformWareOp(op);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.WareCount(), 1u);
    EXPECT_EQ(r.WareAt(0).code, 10);
    EXPECT_TRUE(client->PerformAltGroupsOp({}));
    std::string refusal;
    EXPECT_FALSE(client->LockWareOperations(1, "", refusal));
    EXPECT_EQ(refusal, "Склад");
    EXPECT_TRUE(client->LockWareSells(1, "", refusal));
    // The successful lock has wiped "Склад", left in the same variable by the refusal before it.
    EXPECT_EQ(refusal, "");
    EXPECT_TRUE(client->UnlockWareOperations());
    EXPECT_FALSE(client->UnlockWareSells());
}

TEST_F(SkladarLinkTest, TheAnswerPortFollowsTheProtocolVersionAndTakesOnlyTheKey)
{
    // The two versions on either side of the step, so both answer ports are opened for real.
    for (std::uint8_t version : {5, 6}) {
        SCOPED_TRACE(version);
        Connect(version);
        EXPECT_EQ(client->AnswerPort(), main->base + (version >= 6 ? 2 : 1));
        // A peer without the station key is refused on the answer port too.
        std::unique_ptr<TNetworkRequestor> stranger;
        // A stranger may be turned away by an outcome or by an exception; both leave this false.
        bool accepted = false;
        try {
            accepted = main->ConnectBack(client->AnswerPort(), std::string(32, 'X'), stranger).Outcome ==
                       TLinkOpenResult::Accepted;
        } catch (const std::exception&) {
            // The answer port's proof does not hold for the stranger's key.
        }
        EXPECT_FALSE(accepted);
        EXPECT_FALSE(client->AnswerConnected());
        // The refused stranger has not used up the answer port: the main computer with the right
        // key still gets in.
        ConnectBack();
        client->Disconnect();
        EXPECT_FALSE(client->AnswerConnected());
        // The first line tells of the connection, the second of the disconnection.
        ASSERT_TRUE(Pump([&] { return handler.LogLines().size() >= 2; }));
        EXPECT_EQ(handler.LogLines().back(), "9:05:07.042 Клиент отключен от главного компьютера");
        // The client was given this handler, so it goes before the handler is replaced. The new
        // handler starts with an empty log, which the count of 2 in the next round relies on.
        client.reset();
        main.reset();
        handler = TNetworkHandler([](int& h, int& m, int& s, int& ms) { h = 9, m = 5, s = 7, ms = 42; });
    }
}

TEST_F(SkladarLinkTest, LocksShowAndCloseTheWaitText)
{
    Connect(16);
    ConnectBack();
    struct Case {
        const char* name;
        std::string payload;
        std::string text;
    };
    const Case cases[] = {
        {"named operation", EncodeStreamString(rtl::codec::FromUtf8("Закрытие смены")),
         "Подождите, пожалуйста. На сервере производится операция \"Закрытие смены\""},
        {"empty operation name", EncodeStreamString(""), "Дождитесь, пожалуйста, завершения операции на сервере"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->back->SendRequest(ncLockWorkstation, c.payload);
        ASSERT_TRUE(Pump([&] { return handler.WaitText() == c.text; })) << handler.WaitText();
        main->back->SendRequest(ncUnlockWorkstation);
        // The text must be empty again before the next case, or that case could pass on the text
        // of the last one.
        ASSERT_TRUE(Pump([&] { return handler.WaitText().empty(); }));
    }
}

TEST_F(SkladarLinkTest, PushedDataReachesTheShell)
{
    Connect(16);
    ConnectBack();
    // The length 4 is given because the data ends in a zero byte, which a plain C string would
    // drop.
    const std::string record = data::testing::Frame(3, std::string("\x03\x01\x5F\x00", 4), 0, 7, 10);
    main->back->SendDataToPeer(Byte(arDataEventNotification) + Byte(5) + record);
    main->back->SendDataToPeer(Byte(arDeviceData) + Byte(0) + EncodeStreamString("4600000000001"));
    // Device data of kind 1 is no barcode, and the code 9 sent below is no known message. Both
    // must be passed over without stopping the messages after them.
    main->back->SendDataToPeer(Byte(arDeviceData) + Byte(1) + EncodeStreamString("ignored"));
    main->back->SendDataToPeer(Byte(arUpdateTable) + EncodeStreamString(rtl::codec::FromUtf8("Товары")));
    main->back->SendDataToPeer(Byte(9) + "whatever");
    // A damaged record: logged in the window, nothing reaches the shell.
    main->back->SendDataToPeer(Byte(arDataEventNotification) + Byte(5) + record.substr(0, 6));
    // The damaged record was sent last, and its log line is the second after the connection's.
    // Once it is there the earlier messages have been handled, so the exact lists below also prove
    // what did not arrive.
    ASSERT_TRUE(Pump([&] { return !shell.tables.empty() && handler.LogLines().size() >= 2; }));
    EXPECT_EQ(shell.events, std::vector<std::string>{"5/3"});
    EXPECT_EQ(shell.barcodes, std::vector<std::string>{"4600000000001"});
    EXPECT_EQ(shell.tables, std::vector<std::string>{"Товары"});
    // Only the start of the line is compared, since the text of the exception follows it.
    EXPECT_EQ(handler.LogLines().back().rfind("9:05:07.042 Исключительная ситуация во время обработки данных от сервера: ",
                                              0),
              0u)
        << handler.LogLines().back();
    // An inactive program takes no barcode.
    shell.active = false;
    main->back->SendDataToPeer(Byte(arDeviceData) + Byte(0) + EncodeStreamString("2"));
    // Sent after the barcode as a marker: when this table arrives, the barcode has already gone by
    // unused.
    main->back->SendDataToPeer(Byte(arUpdateTable) + EncodeStreamString("x"));
    ASSERT_TRUE(Pump([&] { return shell.tables.size() == 2; }));
    EXPECT_EQ(shell.barcodes.size(), 1u);
}

// The eight raw bytes of the double that holds the time in days, as ncSyncTime carries it.
std::string Clock(double value)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &value, 8);
    return s;
}

TEST_F(SkladarLinkTest, ClockSynchronisation)
{
    Connect(16);
    ConnectBack();
    // Times are counted in days, so a second is 1/86400 of one.
    const double second = 1.0 / 86400.0;
    const double now = clock.now.Value();
    // Set: logged and counted, no box.
    main->back->SendRequest(ncSyncTime, Clock(now + 100 * second));
    ASSERT_TRUE(Pump([&] { return handler.TimeSyncMessages() == 1; }));
    EXPECT_EQ(clock.Sets(), 1u);
    EXPECT_TRUE(boxes.errors.empty());
    // Not settable, exactly 5 s apart: accepted silently.
    clock.settable = false;
    main->back->SendRequest(ncSyncTime, Clock(now + 5 * second));
    // The accepted case shows no message, so the attempt on the clock is what to wait for. The
    // later totals of 2 messages and 1 box confirm that it was silent.
    ASSERT_TRUE(Pump([&] { return clock.Sets() == 2; }));
    // Not settable, 6 s apart, after a success: a warning, the program goes on.
    main->back->SendRequest(ncSyncTime, Clock(now - 6 * second));
    ASSERT_TRUE(Pump([&] { return handler.TimeSyncMessages() == 2; }));
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0],
              "Ошибка: Не удалось установить время компьютера равным времени на сервере!\r\nВозможно, у пользователя "
              "нет прав для изменения времени компьютера.\r\nПерезапустите программу");
    EXPECT_TRUE(shell.exitCodes.empty());
}

TEST_F(SkladarLinkTest, AFirstFailedClockEndsTheProgram)
{
    Connect(16);
    ConnectBack();
    clock.settable = false;
    // A minute apart, well over the 5 seconds let through, and with no successful setting before
    // it. That last point is what turns the warning into the end of the program.
    main->back->SendRequest(ncSyncTime, Clock(clock.now.Value() + 60.0 / 86400.0));
    ASSERT_TRUE(Pump([&] { return handler.TimeSyncMessages() == 1; }));
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_NE(boxes.errors[0].find("\r\nПродолжение работы невозможно!"), std::string::npos);
    EXPECT_EQ(shell.exitCodes, std::vector<int>{1});
}

TEST_F(SkladarLinkTest, TheMainComputerNeverTakesItsOwnClock)
{
    // The client's own computer name equals the main computer's, which tells it that both are the
    // same machine.
    Connect(16, 0, "127.0.0.1");
    ConnectBack();
    // A whole day ahead, so the message cannot be passed over for being close enough.
    main->back->SendRequest(ncSyncTime, Clock(clock.now.Value() + 1));
    // A later lock shows the clock message went by unapplied.
    main->back->SendRequest(ncLockWorkstation, EncodeStreamString(""));
    ASSERT_TRUE(Pump([&] { return !handler.WaitText().empty(); }));
    EXPECT_EQ(clock.Sets(), 0u);
    EXPECT_EQ(handler.TimeSyncMessages(), 0);
}

// Lines of the program log that hold a text, as they come.
class ProgramLogLines {
public:
    ProgramLogLines()
        : previous_(core::SetOnLogLine([this](const std::string& line) {
              std::lock_guard<std::mutex> g(m_);
              lines_.push_back(line);
          }))
    {
    }
    // The hook points into this object, so it is taken off before the members go.
    ~ProgramLogLines() { core::SetOnLogLine(previous_); }
    // Counts lines, not occurrences: a line holding the text twice adds 1.
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> g(m_);
        int n = 0;
        for (const std::string& l : lines_) n += l.find(text) != std::string::npos;
        return n;
    }

private:
    core::LogLineHook previous_;
    std::mutex m_;
    std::vector<std::string> lines_;
};

// The main computer's program ends while the local store runs (its
// back-connection breaks off, or it says ncDisconnect on it): the client
// is no longer usable, and the keeper makes the link anew in the
// background once the main computer is up again, on the same ports. The
// main computer away is logged once however many attempts fail; the link
// back is logged and handed to the restored handler in the main thread,
// which reads the shift again. After the program's own disconnect nothing
// is made anew.
TEST_F(SkladarLinkTest, AKeeperMakesALostLinkAnewWhenTheMainComputerIsBack)
{
    for (const bool saysDisconnect : {false, true}) {
        SCOPED_TRACE(saysDisconnect ? "ncDisconnect on the back-connection" : "the back-connection broken off");
        ProgramLogLines log;
        main = std::make_unique<FakeMain>(16);
        // Kept apart because main is destroyed below and its successor must listen on the same
        // ports.
        const std::uint16_t base = main->base;
        TSkladarLinkSettings s;
        s.BasePort = base;
        s.AnswerBindAddress = "127.0.0.1";
        s.Key = kKey;
        s.Wsid = 3;
        s.ConnectMs = 300;
        SetMainComputerName("127.0.0.1");
        ConnectToMainComputer(s, handler, clock, dispatcher);
        ASSERT_TRUE(main->WaitReady());
        // Holding the old client keeps it alive after it is replaced, so it can still be
        // questioned, and the new one cannot turn up at the same address and look equal.
        std::shared_ptr<TSkladarNetworkClient> first = NetworkClient();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(main->ConnectBack(first->AnswerPort(), kKey, main->back).Outcome, TLinkOpenResult::Accepted);
        ASSERT_TRUE(Pump([&] { return first->AnswerConnected(); }));
        EXPECT_TRUE(first->Usable());
        int restored = 0;
        // Refers to the local counter, so it is cleared before the round ends and after the keeper
        // is gone.
        SetLinkRestoredHandler([&restored] { ++restored; });
        {
            TMainComputerLinkKeeper keeper(20);
            if (saysDisconnect) main->back->SendRequest(ncDisconnect);
            main.reset();
            ASSERT_TRUE(Pump([&] { return !first->Usable(); }));
            EXPECT_TRUE(first->BackConnectionLost());
            EXPECT_TRUE(ConnectedToMainComputer()) << "still the main computer's client while it is away";
            // Several attempts fail while nobody listens.
            ASSERT_TRUE(Pump([&] { return log.Count("(попытка №1)") >= 4; }));
            EXPECT_EQ(log.Count("Связь с главным компьютером не восстановлена"), 1) << "said once";
            EXPECT_EQ(log.Count("Нет связи с главным компьютером: связь восстанавливается"), 1);
            EXPECT_EQ(log.Count("Связь с главным компьютером потеряна"), 1);
            main = std::make_unique<FakeMain>(16, 3, base);
            ASSERT_TRUE(main->WaitReady()) << "the keeper connected again";
            ASSERT_TRUE(Pump([&] { return restored == 1; }));
            std::shared_ptr<TSkladarNetworkClient> again = NetworkClient();
            ASSERT_NE(again, nullptr);
            EXPECT_NE(again, first) << "a new client";
            EXPECT_TRUE(again->Usable());
            EXPECT_EQ(again->Wsid(), 3);
            EXPECT_EQ(log.Count("Связь с главным компьютером восстановлена"), 1);
            // The program's own disconnect: nothing is made anew after it.
            DisconnectFromMainComputer();
            EXPECT_EQ(NetworkClient(), nullptr);
            EXPECT_FALSE(ConnectedToMainComputer());
            std::string failure;
            EXPECT_FALSE(ReconnectToMainComputer(failure));
        }
        EXPECT_EQ(NetworkClient(), nullptr);
        SetLinkRestoredHandler({});
        main.reset();
    }
    // The name is shared by the whole program, so it is emptied for the tests that follow.
    SetMainComputerName("");
}

TEST_F(SkladarLinkTest, AKilledServerLosesTheLinkAndLaterRequestsGetTheirFailure)
{
    Connect(16);
    main->Kill();
    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    // The request that finds the link broken throws. Those after it find no connection and return
    // their ordinary no-answer results.
    EXPECT_THROW(client->PerformWareOp(op), std::exception);
    EXPECT_FALSE(client->Connected());
    const auto r = client->PerformWareOp(op);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorText, kNoAnswerFromServer);
    std::string refusal;
    EXPECT_FALSE(client->LockWareSells(1, "", refusal));
    EXPECT_FALSE(client->UnlockWareOperations());
}

TEST_F(SkladarLinkTest, TheUnitsOneClient)
{
    SetMainComputerName("");
    try {
        // Without a main computer's name the call fails before any client is kept.
        ConnectToMainComputer({}, handler, clock, dispatcher);
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), kNoMainComputerName);
    }
    EXPECT_EQ(NetworkClient(), nullptr);
    main = std::make_unique<FakeMain>(16);
    // MainComputer is left unset here: the name given to SetMainComputerName is used.
    TSkladarLinkSettings s;
    s.BasePort = main->base;
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = kKey;
    s.ConnectMs = 5000;
    SetMainComputerName("127.0.0.1");
    ConnectToMainComputer(s, handler, clock, dispatcher);
    EXPECT_TRUE(ConnectedToMainComputer());
    ASSERT_NE(NetworkClient(), nullptr);
    DisconnectFromMainComputer();
    EXPECT_EQ(NetworkClient(), nullptr);
    EXPECT_FALSE(ConnectedToMainComputer());
    EXPECT_FALSE(DisconnectingFromMainComputer());
    // A connection that fails keeps nothing (a main computer of another
    // key is tried again at the start; one attempt here).
    s.Key = std::string(32, 'X');
    s.MaxAttempts = 1;
    // A FakeMain accepts a single client, so the second connection needs a new one, and with it a
    // new base port.
    main = std::make_unique<FakeMain>(16);
    s.BasePort = main->base;
    EXPECT_THROW(ConnectToMainComputer(s, handler, clock, dispatcher), rtl::Exception);
    EXPECT_EQ(NetworkClient(), nullptr);
    SetMainComputerName("");
}


}  // namespace
}  // namespace warehouse

// The LonTalk adapter thread over a scripted adapter: the node is reset and
// configured before any request goes out, sends end with their completion,
// a failed delivery or the time-out, incoming messages wait for the caller
// of their node, and a library call that stalls never holds a caller past
// its request's time-out.
#include "devices/pumps/lon_adapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/tests/fake_clock.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// What the adapter does with the messages sent to the network.
enum class Delivery { Complete, Fail, Silent };

// Plays the network side. WriteMsg records each frame and queues the matching answer, and ReadMsg
// hands out the queue in order, so an answer arrives through the same polling path as real
// traffic. The adapter thread calls these two while the test thread uses the helpers, hence the
// lock.
class ScriptedAdapter : public TPcltaDriver {
public:
    ScriptedAdapter()
    {
        // Short intervals keep the real time of a test small, since the waits in these tests sleep
        // in real milliseconds.
        PassMs = 1;
        ResetPollMs = 1;
    }
    // The order matters: a thread held in ReadMsg has to be let go before Close can end it. Close
    // is called here and not left to the base class, because the thread uses the overrides and
    // members of this class, which are gone once this destructor has finished.
    ~ScriptedAdapter() override
    {
        Release();
        Close();
    }

    std::int32_t OpenDevice(const std::string&, std::int32_t& handle) override
    {
        handle = DeviceHandle = 7;
        return kLdvOk;
    }
    std::int32_t CloseDevice() override { return kLdvOk; }

    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override
    {
        std::lock_guard<std::mutex> l(lock);
        // Recorded before the refusal, so Written also counts attempts that failed; the test of
        // the node that never gets ready waits for those.
        written.emplace_back(buffer, buffer + length);
        if (refuseWrites) return 4;
        if (buffer[0] == 0x50) {
            if (answerResets) waiting.push_back({0x50, 0x00});
        } else if ((buffer[0] >> 4) == 2) {
            waiting.push_back({0x16, 0x00});  // the node's answer to a local command
        } else if (delivery != Delivery::Silent) {
            // Code 1 reports a delivered message, code 2 a failed one. With Silent nothing is
            // queued and only the time-out can end the send.
            waiting.push_back(Completion(delivery == Delivery::Complete ? 1 : 2));
        }
        return kLdvOk;
    }

    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override
    {
        std::unique_lock<std::mutex> l(lock);
        if (stall) {
            // Tells Stall that a reader is now inside the call. The wait below gives the lock up,
            // so Deliver, Written and Release still work during a stall.
            stalled = true;
            changed.notify_all();
            changed.wait(l, [&] { return !stall; });
        }
        if (waiting.empty()) return kLdvNoMessage;
        const Bytes next = waiting.front();
        waiting.pop_front();
        // Copies no more than the caller's buffer holds; the rest of a longer frame is dropped
        // with it.
        std::copy_n(next.begin(), std::min<std::size_t>(next.size(), static_cast<std::size_t>(size)), buffer);
        return kLdvOk;
    }

    // The frame is 2 + 15 bytes, where 15 covers 3 of header, 11 of address and 1 of code. The
    // completion code sits in bits 4 and 5 of the second header byte, so code 2 is written as
    // 0x20.
    static Bytes Completion(int code)
    {
        Bytes f(17, 0);
        f[0] = 0x12;
        f[1] = 15;
        f[3] = static_cast<std::uint8_t>(code << 4);
        return f;
    }

    // An incoming message (command 8) from subnet/node with code and data.
    static Bytes Incoming(int subnet, int node, const Bytes& message)
    {
        // Sixteen bytes stand before the message: command, length, 3 of header and 11 of address.
        // For a two-byte message the length byte is 14 + 2 = 16.
        Bytes f(16, 0);
        f[0] = 0x82;
        f[1] = static_cast<std::uint8_t>(14 + message.size());
        // The first message byte is the code and is not counted as data. The message must not be
        // empty, or the count would wrap to 255.
        f[4] = static_cast<std::uint8_t>(message.size() - 1);
        f[5] = 2;
        // Source subnet and node, by which the message finds its reader. The next two bytes are
        // the destination, subnet 2 and node 1.
        f[6] = static_cast<std::uint8_t>(subnet);
        f[7] = static_cast<std::uint8_t>(node);
        f[8] = 2;
        f[9] = 1;
        f.insert(f.end(), message.begin(), message.end());
        return f;
    }

    // Wakes nobody: the frame is found when the adapter next polls ReadMsg.
    void Deliver(const Bytes& frame)
    {
        std::lock_guard<std::mutex> l(lock);
        waiting.push_back(frame);
    }
    // Returns only once a reader is held inside ReadMsg, so what the test does next surely meets a
    // stalled library. It needs an adapter that is open and polling, or it would wait for ever.
    void Stall()
    {
        std::unique_lock<std::mutex> l(lock);
        stall = true;
        changed.wait(l, [&] { return stalled; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> l(lock);
        stall = false;
        changed.notify_all();
    }
    // Returns a copy taken under the lock, because the adapter thread may append while the test
    // compares.
    std::vector<Bytes> Written()
    {
        std::lock_guard<std::mutex> l(lock);
        return written;
    }
    // Waits until the node is configured and requests are carried.
    bool WaitConfigured()
    {
        // Sleeps in real time, about five seconds at most, and leaves the test clock alone, so
        // that configuring the node uses up no request's time-out.
        for (int i = 0; i < 5000 && !IsReady(); ++i) std::this_thread::sleep_for(1ms);
        return IsReady();
    }

    // Guards the two queues and the stall flags. The tests set delivery and refuseWrites before
    // Open, while no thread is reading them.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Bytes> waiting;
    std::vector<Bytes> written;
    Delivery delivery = Delivery::Complete;
    bool answerResets = true;
    bool refuseWrites = false;
    bool stall = false;
    bool stalled = false;
};

const Bytes kMessage{0x00, 0x01, 0x05, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0x02, 0x01, 0x21};

// Kind keeps its default, which packs as the subnet/node form.
TLonSendAddress ToNode(int node)
{
    TLonSendAddress a;
    a.Subnet = 1;
    a.Node = static_cast<std::uint8_t>(node);
    return a;
}

// Moves the test clock on until the call ends (the caller may take its
// start stamp after any one step).
template <class T>
T AdvanceUntil(std::future<T>& f)
{
    // Each turn costs 1 ms of real time and moves the test clock by 500, so a 1000 ms time-out
    // passes within a few turns. Stepping again and again also covers a caller that starts its
    // wait late.
    for (int i = 0; i < 5000 && f.wait_for(1ms) != std::future_status::ready; ++i) {
        core::testing::FakeClock::AdvanceMs(500);
    }
    return f.get();
}

TEST(LonAdapterThreadTest, ConfiguresTheNodeFirst)
{
    // Declared before the adapter so that it is destroyed after it; the adapter may read the clock
    // until it is closed.
    core::testing::FakeClock clock;
    testing::LogCapture log(core::kLogLevelFullLog);
    ScriptedAdapter a;
    // Must come before Open, because the configuration that Open starts already writes this
    // address, domain and key to the node.
    a.SetDestination(2, 1, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, {0x4E}, 0);
    a.Open();
    ASSERT_TRUE(a.IsOpened());
    ASSERT_TRUE(a.WaitConfigured());
    const auto w = a.Written();
    ASSERT_GE(w.size(), 5u);
    const Bytes zeros(11, 0);
    // Builds a local command as it should go out: the length is 14 plus the data, the count leaves
    // out the code byte, and the address is 11 zeros. For three bytes of data that gives length 17
    // and count 2.
    auto local = [&](Bytes data) {
        Bytes f{0x22, static_cast<std::uint8_t>(14 + data.size()), 0x60, 0x08,
                static_cast<std::uint8_t>(data.size() - 1)};
        f.insert(f.end(), zeros.begin(), zeros.end());
        f.insert(f.end(), data.begin(), data.end());
        return f;
    };
    // The node is reset and taken to the unconfigured state before its domain is written, then set
    // online and reset again. In the domain frame 0x02 and 0x81 are subnet 2 and node 1 with bit 7
    // set, followed by the domain length 1 and the key.
    const Bytes expected[] = {
        {0x50, 0x00},
        local({0x6C, 0x03, 0x02}),
        local({0x63, 0x00, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x81, 0x01, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}),
        local({0x6C, 0x03, 0x04}),
        {0x50, 0x00},
    };
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(w[i], expected[i]) << "frame " << i;
    EXPECT_EQ(DomainLogText(a), "s: 2, n: 1, clone: 0, domain: 4E, key: ************");
    EXPECT_EQ(log.Count("update domain: [s: 2, n: 1, clone: 0, domain: 4E, key: ************]"), 1);
    EXPECT_EQ(log.Count("set node mode: [CHANGE_STATE, APPL_UNCNFG]"), 1);
    EXPECT_EQ(log.Count("set node mode: [CHANGE_STATE, CNFG_ONLINE]"), 1);
    EXPECT_EQ(log.Count("reset ok"), 2);
    // The key bytes did go to the adapter in the third frame, so this count proves that they are
    // held back from the log alone.
    EXPECT_EQ(log.Count("A1 A2"), 0) << "the key never shows";
}

TEST(LonAdapterThreadTest, SendsEndAsTheAdapterSays)
{
    struct Row {
        const char* name;
        Delivery delivery;
        std::int32_t result;
    };
    const Row rows[] = {
        {"completed", Delivery::Complete, kLonDone},
        {"delivery failed", Delivery::Fail, kLonNoEvent},
        {"never completed", Delivery::Silent, kLonTimeout},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        core::testing::FakeClock clock;
        ScriptedAdapter a;
        a.delivery = r.delivery;
        a.Open();
        ASSERT_TRUE(a.WaitConfigured());
        // WriteMessage blocks until the send ends, so it runs on its own thread and leaves this
        // one free to watch the frames and move the clock.
        auto f = std::async(std::launch::async, [&] {
            return a.WriteMessage(kMessage.data(), static_cast<int>(kMessage.size()), ToNode(5),
                                  kLonServiceAcknowledged, false, false, 0);
        });
        if (r.delivery == Delivery::Silent) {
            // The clock moves only once the message is out.
            for (int i = 0; i < 5000 && a.Written().size() < 6; ++i) std::this_thread::sleep_for(1ms);
        }
        // The completed and failed sends must end with the clock standing still; only the silent
        // one needs time to pass.
        EXPECT_EQ(r.delivery == Delivery::Silent ? AdvanceUntil(f) : f.get(), r.result);
        const auto w = a.Written();
        // Five frames configured the node, the sixth is the send.
        ASSERT_EQ(w.size(), 6u);
        EXPECT_EQ(w[5][0], 0x12) << "to the network, queue 2";
        EXPECT_EQ(Bytes(w[5].begin() + 16, w[5].end()), kMessage) << "code and data after the address";
    }
}

// Completions name no send: the first that comes ends the oldest send on
// its way, the next one the send after it.
TEST(LonAdapterThreadTest, CompletionsEndTheOlderSendFirst)
{
    core::testing::FakeClock clock;
    ScriptedAdapter a;
    a.delivery = Delivery::Silent;
    a.Open();
    ASSERT_TRUE(a.WaitConfigured());
    auto send = [&](int node) {
        return std::async(std::launch::async, [&a, node] {
            return a.WriteMessage(kMessage.data(), static_cast<int>(kMessage.size()), ToNode(node),
                                  kLonServiceAcknowledged, false, false, 0);
        });
    };
    // The second send starts only after the first is seen in Written. Without that wait the
    // scheduler could swap them, and older would no longer be the older one.
    auto older = send(5);
    for (int i = 0; i < 5000 && a.Written().size() < 6; ++i) std::this_thread::sleep_for(1ms);
    auto newer = send(6);
    for (int i = 0; i < 5000 && a.Written().size() < 7; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(a.Written().size(), 7u) << "both sends are out";
    // The two completions carry different codes, so the results show which send each of them
    // ended: 1 gives done to the first, 2 gives no event to the second.
    a.Deliver(ScriptedAdapter::Completion(1));
    EXPECT_EQ(older.get(), kLonDone);
    EXPECT_EQ(a.PendingRequests(), 1) << "the newer send still waits";
    a.Deliver(ScriptedAdapter::Completion(2));
    EXPECT_EQ(newer.get(), kLonNoEvent);
}

TEST(LonAdapterThreadTest, IncomingMessagesWaitForTheirNode)
{
    core::testing::FakeClock clock;
    ScriptedAdapter a;
    a.Open();
    ASSERT_TRUE(a.WaitConfigured());
    // All three arrive before anyone asks, so the adapter has to hold them, with node 6 in between
    // the two for node 5.
    a.Deliver(ScriptedAdapter::Incoming(1, 5, {0x00, 0xAA}));
    a.Deliver(ScriptedAdapter::Incoming(1, 6, {0x00, 0xBB}));
    a.Deliver(ScriptedAdapter::Incoming(1, 5, {0x00, 0xCC}));
    struct Row {
        int node;
        std::int32_t result;
        Bytes data;
    };
    // The rows run in order on one adapter. The second read for node 5 must step over the message
    // for node 6, the third finds nothing left, and node 6 still gets its own at the end.
    const Row rows[] = {
        {5, kLonDone, {0x00, 0xAA}}, {5, kLonDone, {0x00, 0xCC}}, {5, kLonTimeout, {}},
        {7, kLonTimeout, {}},        {6, kLonDone, {0x00, 0xBB}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        std::uint8_t buffer[64] = {};
        int length = -1;
        auto f = std::async(std::launch::async, [&] {
            // The address word has the subnet in the low byte and the node in the high byte: node
            // 5 in subnet 1 is 0x0501.
            return a.ReadMessage(static_cast<std::uint16_t>(1 | (r.node << 8)), buffer, 64, length, 1000);
        });
        // A message that is there comes with the clock standing still.
        ASSERT_EQ(r.result == kLonDone ? f.get() : AdvanceUntil(f), r.result);
        EXPECT_EQ(Bytes(buffer, buffer + std::max(length, 0)), r.data);
    }
}

TEST(LonAdapterThreadTest, NotReadyAndClosed)
{
    core::testing::FakeClock clock;
    {
        ScriptedAdapter a;
        std::uint8_t buffer[8];
        // Starts at 5 so that the 0 below shows the length is cleared even when the read is
        // refused at once.
        int length = 5;
        EXPECT_EQ(a.ReadMessage(0x0501, buffer, 8, length, 0), kLdvNotOpen) << "no thread";
        EXPECT_EQ(length, 0);
        a.refuseWrites = true;  // the reset never goes out: the node stays unconfigured
        a.Open();
        // Three recorded attempts show that a refused reset is tried again and that the thread has
        // had its chance before readiness is checked.
        for (int i = 0; i < 2000 && a.Written().size() < 3; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(a.IsReady());
        EXPECT_EQ(a.WriteMessage(kMessage.data(), 12, ToNode(5), 0, false, false, 0), kLonNotReady);
    }
    {
        ScriptedAdapter a;
        a.Open();
        ASSERT_TRUE(a.WaitConfigured());
        std::uint8_t buffer[8];
        int length = 0;
        // The test clock is never moved here, so the 60000 ms cannot run out and only Close can
        // end this read.
        auto f = std::async(std::launch::async, [&] { return a.ReadMessage(0x0501, buffer, 8, length, 60000); });
        // The request has to be registered before Close; a read that came after it would be
        // refused as not open instead of being ended.
        for (int i = 0; i < 5000 && a.PendingRequests() == 0; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(a.PendingRequests(), 1);
        a.Close();
        EXPECT_EQ(f.get(), kLonNotReady) << "closing ends the waiting caller";
        EXPECT_FALSE(a.IsOpened());
    }
}

// A library call that never returns holds the thread; the caller still
// gets its time-out, and the request is withdrawn.
TEST(LonAdapterThreadTest, AStalledLibraryDoesNotHoldTheCaller)
{
    core::testing::FakeClock clock;
    ScriptedAdapter a;
    a.Open();
    ASSERT_TRUE(a.WaitConfigured());
    a.Stall();
    auto send = std::async(std::launch::async, [&] {
        return a.WriteMessage(kMessage.data(), static_cast<int>(kMessage.size()), ToNode(5), 0, false, false, 0);
    });
    // The thread is held inside ReadMsg and can end nothing, so this result must come from the
    // caller's own wait.
    EXPECT_EQ(AdvanceUntil(send), kLonTimeout);
    std::uint8_t buffer[8];
    int length = 0;
    auto read = std::async(std::launch::async, [&] { return a.ReadMessage(0x0501, buffer, 8, length, 100); });
    EXPECT_EQ(AdvanceUntil(read), kLonTimeout);
    // Released only after both callers have ended, so neither time-out can be owed to the thread
    // running again.
    a.Release();
    const size_t before = a.Written().size();
    auto again = std::async(std::launch::async, [&] {
        return a.WriteMessage(kMessage.data(), static_cast<int>(kMessage.size()), ToNode(5), 0, false, false, 0);
    });
    EXPECT_EQ(again.get(), kLonDone) << "after the stall the adapter carries traffic again";
    EXPECT_EQ(a.Written().size(), before + 1) << "the withdrawn send never went out";
}

// The traffic on the callers' threads (the fuzz targets' way): Open
// configures the node before it returns, every request ends on its
// caller's thread with the clock standing still, and the adapter's library
// is called from no other thread.
class OnCallerAdapter : public ScriptedAdapter {
public:
    OnCallerAdapter()
    {
        // With no thread behind it, the adapter does its passes inside Open, WriteMessage and
        // ReadMessage. The send time-out of 0 lets an unanswered send end at the next pass
        // although the clock stands still.
        PassesOnCaller = true;
        SendTimeoutMs = 0;
    }
    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override
    {
        // Counted without a lock, since all calls are expected on one thread; the tests want the
        // count to stay at 0.
        if (std::this_thread::get_id() != caller) ++foreignCalls;
        return ScriptedAdapter::WriteMsg(buffer, length);
    }
    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override
    {
        if (std::this_thread::get_id() != caller) ++foreignCalls;
        return ScriptedAdapter::ReadMsg(buffer, size);
    }
    // Taken while the object is constructed, so the adapter has to be used on the thread that made
    // it.
    std::thread::id caller = std::this_thread::get_id();
    int foreignCalls = 0;
};

TEST(LonAdapterThreadTest, PassesOnTheCallersThread)
{
    struct Row {
        const char* name;
        Delivery delivery;
        std::int32_t result;
    };
    const Row rows[] = {
        {"completed", Delivery::Complete, kLonDone},
        {"delivery failed", Delivery::Fail, kLonNoEvent},
        {"never completed: ends at the next pass", Delivery::Silent, kLonTimeout},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        core::testing::FakeClock clock;
        OnCallerAdapter a;
        a.delivery = r.delivery;
        a.Open();
        ASSERT_TRUE(a.IsReady()) << "configured before Open returns";
        EXPECT_EQ(a.Written().size(), 5u);
        EXPECT_EQ(a.WriteMessage(kMessage.data(), static_cast<int>(kMessage.size()), ToNode(5), kLonServiceAcknowledged,
                                 false, false, 0),
                  r.result);
        EXPECT_EQ(a.PendingRequests(), 0);
        // The message for node 6 is put first on purpose: the read for node 5 has to pass over it
        // and still leave it for the later read.
        a.Deliver(ScriptedAdapter::Incoming(1, 6, {0x00, 0xBB}));
        a.Deliver(ScriptedAdapter::Incoming(1, 5, {0x00, 0xAA}));
        std::uint8_t buffer[64] = {};
        int length = -1;
        // A wait of 0 still allows the pass that fetches waiting messages, so both are taken in
        // here without any time going by.
        EXPECT_EQ(a.ReadMessage(0x0501, buffer, 64, length, 0), kLonDone);
        EXPECT_EQ(Bytes(buffer, buffer + std::max(length, 0)), (Bytes{0x00, 0xAA})) << "the other node's is left";
        EXPECT_EQ(a.ReadMessage(0x0501, buffer, 64, length, 0), kLonTimeout);
        EXPECT_EQ(a.ReadMessage(0x0601, buffer, 64, length, 0), kLonDone);
        EXPECT_EQ(Bytes(buffer, buffer + std::max(length, 0)), (Bytes{0x00, 0xBB}));
        a.Close();
        EXPECT_FALSE(a.IsOpened());
        EXPECT_EQ(a.ReadMessage(0x0501, buffer, 64, length, 0), kLdvNotOpen);
        EXPECT_EQ(a.foreignCalls, 0);
    }
}

TEST(LonAdapterThreadTest, ErrorTextsAndClasses)
{
    ScriptedAdapter a;
    // A known code is wrapped with its number, while the unknown 99 gives an empty text and no
    // empty wrapper.
    const std::pair<int, const char*> rows[] = {
        {36, "Ошибка [36]: \"Доступ к драйверу не открыт\""},
        {42, "Ошибка [42]: \"Время ожидания истекло\""},
        {4, "Ошибка [4]: \"Ошибка устройства\""},
        {99, ""},
    };
    for (auto [code, text] : rows) EXPECT_EQ(a.ErrorText(code), text) << code;
    EXPECT_EQ(a.StrError(99), a.TNirtDriver::StrError(99));
    // The reason added to -1 follows DriverType: empty means no driver name, LDV does not fit this
    // class, and PCLTA gets as far as the device name, which this test never sets.
    a.DriverType = "";
    EXPECT_EQ(a.ErrorText(-1), "Ошибка [-1]: \"Ошибка открытия доступа к устройству\" (не задано имя драйвера)");
    a.DriverType = "LDV";
    EXPECT_EQ(a.ErrorText(-1), "Ошибка [-1]: \"Ошибка открытия доступа к устройству\" (неверно задан тип драйвера)");
    a.DriverType = "PCLTA";
    EXPECT_EQ(a.ErrorText(-1), "Ошибка [-1]: \"Ошибка открытия доступа к устройству\" (не задано имя устройства)");
    for (const char* name : {"OLDV", "LDV", "WLDV32"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FindAdapterClass(name));
        auto adapter = CreateAdapter(name);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->TypeName(), name);
        EXPECT_EQ(adapter->DriverType, name);
    }
    // An unknown class name gives a null pointer and no exception, so callers have to check the
    // result.
    EXPECT_FALSE(FindAdapterClass("PCLTA2"));
    EXPECT_EQ(CreateAdapter("PCLTA2"), nullptr);
}

}  // namespace
}  // namespace pumps

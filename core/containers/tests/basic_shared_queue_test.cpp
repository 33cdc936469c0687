// The ring-buffer queues: growth with and without wrap-around, the refusals
// of Put, timed and closing gets, the text form's copies and empty-text
// marker, and Clear releasing items through the typed forms.
#include "core/containers/basic_shared_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using core::TBasicSharedQueue;

// Only the addresses of these ints matter: an item's number is its distance from the start of the
// array, so a pointer got from the queue tells which put it came from.
int g_items[32];
void* Item(int i) { return &g_items[i]; }
int IndexOf(void* p) { return p == nullptr ? -1 : static_cast<int>(static_cast<int*>(p) - g_items); }

TEST(TBasicSharedQueue, RingGrowsByDoublingAndKeepsPutOrder)
{
    struct Case {
        const char* name;
        std::int32_t capacity;
        // A 'G' that finds the queue empty records -1, so an item lost midway shows up in the
        // output. Trace of PPPPGGPPP: 1 to 4 fill the ring, two gets free two places, 5 and 6 wrap
        // into them, and 7 finds the ring full and doubles it to 8.
        const char* script;  // 'P': put the next number, 'G': get and record
        std::int32_t expectedCapacity;
        std::vector<int> expectedOut;  // all gets, then the rest drained
    };
    const Case cases[] = {
        {"capacity 1 makes a ring of 4", 1, "PPPP", 4, {1, 2, 3, 4}},
        {"a fifth put doubles to 8", 1, "PPPPP", 8, {1, 2, 3, 4, 5}},
        {"growth after wrap-around moves the wrapped part", 4, "PPPPGGPPP", 8, {1, 2, 3, 4, 5, 6, 7}},
        {"wrapped by one", 4, "PPPPGPP", 8, {1, 2, 3, 4, 5, 6}},
        {"growth twice", 4, "PPGPPPPPPPPP", 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"emptying resets the head", 4, "PPGGPPPPP", 8, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBasicSharedQueue q(c.capacity);
        std::vector<int> out;
        int next = 1;
        for (const char* s = c.script; *s; ++s) {
            if (*s == 'P')
                EXPECT_TRUE(q.Put(Item(next++)));
            else
                out.push_back(IndexOf(q.Get(0)));
        }
        // Read before the draining loop, so that it shows the length the puts alone led to.
        EXPECT_EQ(q.Capacity(), c.expectedCapacity);
        while (void* p = q.Get(0))
            out.push_back(IndexOf(p));
        EXPECT_EQ(out, c.expectedOut);
        EXPECT_EQ(q.Count(), 0);
    }
}

// The handler for EClosedQueue stands before the one for rtl::Exception: behind it, a closed-queue
// error derived from that type would be caught as the general one and only its text would tell.
TEST(TBasicSharedQueue, PutRefusesNullAndAClosedQueue)
{
    TBasicSharedQueue q(4);
    try {
        q.Put(nullptr);
        FAIL() << "null was queued";
    } catch (const core::EClosedQueue&) {
        FAIL() << "wrong exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "can not add nil pointers to shared queue");
    }
    q.Put(Item(1));
    q.Close();
    try {
        q.Put(Item(2));
        FAIL() << "a closed queue took an item";
    } catch (const core::EClosedQueue& e) {
        EXPECT_STREQ(e.what(), "The queue is closed");
    }
    // Closed: items still inside are no longer handed out.
    EXPECT_EQ(q.Get(0), nullptr);
    // On an open queue -1 waits without limit; here the get must come back at once, or the test
    // would hang.
    EXPECT_EQ(q.Get(-1), nullptr);
    EXPECT_TRUE(q.Closed());
}

TEST(TBasicSharedQueue, ShortTimeOutsOnAnEmptyQueueReturnNull)
{
    TBasicSharedQueue q(4);
    // All four lie below the 5 ms under which no wait is started. Only the null result is checked,
    // not the time taken.
    for (std::int32_t timeout : {0, 1, 3, 4}) {
        SCOPED_TRACE(timeout);
        EXPECT_EQ(q.Get(timeout), nullptr);
    }
}

TEST(TBasicSharedQueue, TimedGetOnAnEmptyQueueWaitsOutItsTime)
{
    TBasicSharedQueue q(4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.Get(100), nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A wait is never started with less than 5 ms left.
    EXPECT_GE(waited, std::chrono::milliseconds(95));
}

TEST(TBasicSharedQueue, WaitingGetReceivesAnItemPutByAnotherThread)
{
    TBasicSharedQueue q(4);
    void* got = nullptr;
    std::thread consumer([&] { got = q.Get(-1); });
    // Put waits until the consumer is counted as waiting; otherwise the item could already be
    // there and the get would never have to sleep. got needs no lock, as it is read after join.
    while (q.WaitingCount() == 0)
        std::this_thread::yield();
    q.Put(Item(9));
    consumer.join();
    EXPECT_EQ(got, Item(9));
}

TEST(TBasicSharedQueue, CloseReleasesEveryWaitingThreadBeforeItReturns)
{
    // Held by pointer so that the queue can be destroyed while the waiters may still be running.
    // After Get returns they touch only returnedNull, which outlives them because of the joins
    // below.
    auto q = std::make_unique<TBasicSharedQueue>(4);
    std::atomic<int> returnedNull{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (q->Get(-1) == nullptr)
                ++returnedNull;
        });
    while (q->WaitingCount() < 2)
        std::this_thread::yield();
    q->Close();
    // Close has returned: nobody waits any more, so the queue may go now.
    EXPECT_EQ(q->WaitingCount(), 0);
    q.reset();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(returnedNull.load(), 2);
}

TEST(TBasicSharedQueue, CloseTwiceIsHarmless)
{
    TBasicSharedQueue q(4);
    q.Close();
    EXPECT_NO_THROW(q.Close());
}

// ---- Typed forms ----

struct Record {
    // Shared by all tests that make records, so a test that compares it sets it to 0 first.
    static inline int destroyed = 0;
    int value;
    explicit Record(int v) : value(v) {}
    ~Record() { ++destroyed; }
};

TEST(TPtrSharedQueue, ClearWithFreeingDeletesQueuedRecordsOnly)
{
    Record::destroyed = 0;
    core::TPtrSharedQueue<Record> q(4);
    auto* kept = new Record(1);
    q.PutRecord(kept);
    q.PutRecord(new Record(2));
    q.PutRecord(new Record(3));
    Record* taken = q.GetRecord(0);
    EXPECT_EQ(taken, kept);
    // Three records went in and one was taken out, so two are deleted here. The taken one belongs
    // to the test, whose own delete brings the counter to 3.
    q.Clear(true);
    EXPECT_EQ(Record::destroyed, 2);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.GetRecord(0), nullptr);
    delete taken;

    q.PutRecord(new Record(4));
    // Taken out and put back to get hold of the pointer, which the test must delete itself once
    // Clear(false) has dropped it.
    auto* unfreed = q.GetRecord(0);
    q.PutRecord(unfreed);
    q.Clear(false);  // the caller keeps ownership
    EXPECT_EQ(Record::destroyed, 3);
    delete unfreed;
}

TEST(ExchangeSharedQueue, TypedPutAndGet)
{
    core::exchange::TSharedQueue<Record> q(4);
    q.PutExchange(new Record(7));
    Record* r = q.GetExchange(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, 7);
    delete r;
}

TEST(TStrSharedQueue, TextsComeBackInOrderEmptyOnesIncluded)
{
    // Five texts go into a queue made for one, so the ring must also grow with texts inside.
    core::TStrSharedQueue q(1);
    const std::vector<std::string> texts = {"Оплата", "", "x", std::string(1000, 'z'), ""};
    for (const auto& t : texts)
        EXPECT_TRUE(q.PutStr(t));
    for (const auto& t : texts) {
        // The old content shows that GetStr overwrites its argument in both outcomes: an empty
        // text gives true and "", an empty queue gives false and "".
        std::string got = "stale";
        EXPECT_TRUE(q.GetStr(got, 0));
        EXPECT_EQ(got, t);
    }
    std::string none = "stale";
    EXPECT_FALSE(q.GetStr(none, 0));
    EXPECT_EQ(none, "");
}

TEST(TStrSharedQueue, QueuedCopiesAreFreedByClearAndByDestruction)
{
    // The leak checker of the test build fails this test if a copy is lost.
    {
        core::TStrSharedQueue q(4);
        q.PutStr("один");
        q.PutStr("");
        q.Clear(true);
        EXPECT_EQ(q.Count(), 0);
    }
    {
        core::TStrSharedQueue q(4);
        q.PutStr("два");
        q.PutStr("три");
    }
    // A refused text must leave no copy behind either, which the leak checker would report.
    core::TStrSharedQueue closed(4);
    closed.Close();
    EXPECT_THROW(closed.PutStr("поздно"), core::EClosedQueue);
}

TEST(TStrSharedQueue, TextsCrossThreads)
{
    core::TStrSharedQueue q(4);
    std::vector<std::string> got;
    std::thread consumer([&] {
        std::string s;
        // The last text serves as the end mark, so the consumer stops without the queue being
        // closed. With one producer and one consumer the order must be exactly that of the puts.
        while (q.GetStr(s, -1) && s != "конец")
            got.push_back(s);
    });
    for (int i = 0; i < 100; ++i)
        q.PutStr(std::to_string(i));
    q.PutStr("конец");
    consumer.join();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(got[i], std::to_string(i));
}

}  // namespace

// Main-thread calls over a headless dispatcher whose clock the tests move:
// waiting calls from workers with results and exceptions, queued calls with
// and without delay, cancellation (including the overtaken-call case that a
// last-started comparison gets wrong), and the at-once-or-queued form.
#include "core/base/runtime/main_thread_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

using core::DeferInUI;
using core::DoInUI;
using core::RunOrDeferInUI;
using core::TSyncId;
using core::Undefer;

// Makes the test's own thread the main thread of a headless dispatcher. Nothing runs by itself:
// queued calls wait until a test calls ProcessPending, directly or through Advance, or serves them
// in WaitUntil through InWorker.
class MainThreadCallsTest : public ::testing::Test {
protected:
    MainThreadCallsTest() : dispatcher([this] { return now.load(); })
    {
        previous = rtl::SetUiDispatcher(&dispatcher);
        // Receives what queued calls throw. Rethrowing is the way to get at the message behind an
        // exception_ptr; waiting calls must leave this list empty.
        dispatcher.SetExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reported.push_back(x.what());
            }
        });
    }
    // The body runs before the members are destroyed, so the dispatcher is still alive when it is
    // taken out of use.
    ~MainThreadCallsTest() override { rtl::SetUiDispatcher(previous); }

    // Runs body in a worker while the main thread serves calls until it ends.
    template <class Body>
    void InWorker(Body body)
    {
        // The flag is set before Wake, so a main thread woken by it finds the condition true and
        // does not go back to sleep. An exception that leaves body would end the process, so
        // bodies catch what they expect.
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            body();
            finished = true;
            dispatcher.Wake();
        });
        // Serving calls must come before join: a worker inside DoInUI waits for this thread, and
        // joining first would block both.
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return finished.load(); }));
        worker.join();
    }

    void Advance(std::int64_t ms)
    {
        // The clock jumps in one step and the loop runs once afterwards; Advance(0) just gives the
        // loop a round.
        now += ms;
        dispatcher.ProcessPending();
    }

    // Declared before the dispatcher, whose clock reads it, so it is constructed earlier and
    // destroyed later.
    std::atomic<std::int64_t> now{5000};
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
    std::vector<std::string> reported;
};

// ---- Waiting calls ----

TEST_F(MainThreadCallsTest, DoInUIInTheMainThreadCallsDirectly)
{
    bool ran = false;
    DoInUI([&] { ran = true; });
    EXPECT_TRUE(ran);  // no round of the loop was needed
    // With no thread to cross, the exception simply leaves DoInUI in the caller.
    EXPECT_THROW(DoInUI([] { throw rtl::EConvertError("direct"); }), rtl::EConvertError);
    EXPECT_EQ(DoInUI(20, [](int x) { return x + 1; }), 21);
}

TEST_F(MainThreadCallsTest, DoInUIFromAWorkerRunsInTheMainThreadAndReturnsResults)
{
    const std::thread::id mainId = std::this_thread::get_id();
    std::vector<std::thread::id> ranIn;
    int integer = 0;
    bool boolean = false;
    std::string text;
    const char* pointer = nullptr;
    // Static, so the returned pointer stays valid and the later comparison is of addresses, not
    // text.
    static const char kRecord[] = "record";
    rtl::Variant output;
    rtl::Variant returned;

    InWorker([&] {
        DoInUI([&] { ranIn.push_back(std::this_thread::get_id()); });
        integer = DoInUI(41, [&](int x) {
            ranIn.push_back(std::this_thread::get_id());
            return x + 1;
        });
        boolean = DoInUI(std::string("да"), [](const std::string& s) { return s == "да"; });
        text = DoInUI([] { return std::string("Ошибка"); });
        pointer = DoInUI(std::string("record"), [](const std::string&) { return kRecord; });
        // This form gives the result twice: the procedure fills output, and DoInUI returns the
        // same value, here 21 * 2 = 42.
        returned = DoInUI(
            core::TVariantProc([](const rtl::Variant& in, rtl::Variant& out) { out = static_cast<int>(in.IntValue() * 2); }),
            rtl::Variant(21), output);
    });

    // Both calls that record their thread ran in the main thread, one without a result and one
    // with; InWorker has joined the worker, so reading is free of races.
    ASSERT_EQ(ranIn.size(), 2u);
    for (auto id : ranIn)
        EXPECT_EQ(id, mainId);
    EXPECT_EQ(integer, 42);
    EXPECT_TRUE(boolean);
    EXPECT_EQ(text, "Ошибка");
    EXPECT_EQ(pointer, kRecord);
    EXPECT_EQ(output.IntValue(), 42);
    EXPECT_EQ(returned.IntValue(), 42);
}

TEST_F(MainThreadCallsTest, ExceptionOfAWaitingCallReachesTheWorkerNotTheMainThread)
{
    std::string caughtMessage;
    std::thread::id raisedIn;
    bool mainContinued = false;

    InWorker([&] {
        try {
            DoInUI([&] {
                raisedIn = std::this_thread::get_id();
                throw rtl::EConvertError("не удалось");
            });
        } catch (const rtl::EConvertError& e) {
            caughtMessage = e.what();
        }
        // A second call shows that the loop still serves the worker after the first one threw.
        DoInUI([&] { mainContinued = true; });
    });
    EXPECT_EQ(raisedIn, std::this_thread::get_id());
    EXPECT_EQ(caughtMessage, "не удалось");
    EXPECT_TRUE(mainContinued);
    EXPECT_TRUE(reported.empty());
}

TEST_F(MainThreadCallsTest, WaitingCallKeepsTheSameExceptionObject)
{
    std::exception_ptr original;
    std::exception_ptr received;
    InWorker([&] {
        try {
            DoInUI([&] {
                original = std::make_exception_ptr(rtl::EAbort());
                std::rethrow_exception(original);
            });
        } catch (...) {
            received = std::current_exception();
        }
    });
    // Two exception_ptr are equal only when they refer to the same exception object, so a rebuilt
    // copy with the same type and text would fail here.
    EXPECT_EQ(original, received);
}

// ---- Queued calls ----

TEST_F(MainThreadCallsTest, DeferredCallWithoutDelayWaitsForTheLoop)
{
    bool ran = false;
    // Even in the main thread the call is queued and not run on the spot. The identifier is never
    // 0 for a queued call, as 0 stands for "already run" in RunOrDeferInUI.
    const TSyncId id = DeferInUI(0, [&] { ran = true; });
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(ran);
    dispatcher.ProcessPending();
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadCallsTest, DeferredCallWithDelayRunsOnceWhenDue)
{
    int runs = 0;
    DeferInUI([&] { ++runs; }, 500);
    // One millisecond short of the delay nothing runs; at exactly 500 the call is due. The timer
    // then has to be gone, and the long step after it shows that it does not repeat.
    Advance(499);
    EXPECT_EQ(runs, 0);
    Advance(1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
    Advance(5000);
    EXPECT_EQ(runs, 1);
}

TEST_F(MainThreadCallsTest, CallsQueuedFromOneWorkerRunInOrder)
{
    std::string order;
    std::thread worker([&] {
        DeferInUI(0, [&] { order += "1"; });
        DeferInUI([&] { order += "2"; }, 0);
        DeferInUI(std::string("3"), 0, [&](const std::string& s) { order += s; });
    });
    // The worker ends without the loop having run, so queuing does not wait. All three calls are
    // in the queue before the first one starts, and the three argument orders share one sequence.
    worker.join();
    dispatcher.ProcessPending();
    EXPECT_EQ(order, "123");
}

TEST_F(MainThreadCallsTest, DeferredArgumentIsCopiedWhenQueued)
{
    std::string seen;
    int* seenPointer = nullptr;
    int record = 7;
    std::string text = "первый";
    DeferInUI(text, 0, [&](const std::string& s) { seen = s; });
    // Only the pointer is copied, not the record behind it, so the record has to outlive the
    // queued call.
    DeferInUI([&](int* p) { seenPointer = p; }, &record, 0);
    text = "второй";
    dispatcher.ProcessPending();
    EXPECT_EQ(seen, "первый");
    EXPECT_EQ(seenPointer, &record);
}

TEST_F(MainThreadCallsTest, MethodsOfAnObjectAsMemberPointers)
{
    struct Counter {
        int value = 0;
        void Bump() { ++value; }
        int Get() const { return value; }
    };
    Counter counter;
    // The queued Bump brings the value to 1 and the waiting one to 2, which Get then returns
    // through the same dispatcher.
    DeferInUI(&counter, 0, &Counter::Bump);
    dispatcher.ProcessPending();
    int seen = 0;
    InWorker([&] {
        DoInUI(&counter, &Counter::Bump);
        seen = DoInUI(&counter, &Counter::Get);
    });
    EXPECT_EQ(seen, 2);
}

TEST_F(MainThreadCallsTest, UndeferCancelsExactlyTheNamedCall)
{
    struct Case {
        const char* name;
        std::int32_t victimDelayMs;
        std::int32_t laterDelayMs;  // a call queued after the victim
        // Zero still gives the loop a round, in which a call without delay runs; only -1 leaves
        // the queue untouched before Undefer.
        std::int64_t runBeforeUndeferMs;  // time moved (and loop run) before Undefer; -1: none
        bool victimRuns;
    };
    const Case cases[] = {
        {"undefer before the loop runs", 0, 0, -1, false},
        {"undefer a timed call not yet due", 500, 0, -1, false},
        // Regression: the later call starting first made the earlier
        // identifier look started, so the cancel was dropped and the call ran.
        {"undefer a timed call overtaken by a later call", 500, 0, 0, false},
        {"undefer a timed call overtaken by a shorter timer", 500, 100, 100, false},
        {"undefer after the call ran changes nothing", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int victimRuns = 0;
        int laterRuns = 0;
        const TSyncId victim = DeferInUI(c.victimDelayMs, [&] { ++victimRuns; });
        DeferInUI(c.laterDelayMs, [&] { ++laterRuns; });
        if (c.runBeforeUndeferMs >= 0)
            Advance(c.runBeforeUndeferMs);
        Undefer(victim);
        // Longer than the longest delay in the table, so a victim that was not cancelled would run
        // here and be counted.
        Advance(1000);
        EXPECT_EQ(victimRuns, c.victimRuns ? 1 : 0);
        EXPECT_EQ(laterRuns, 1);
        // A cancelled call must leave no entry behind in the dispatcher.
        EXPECT_EQ(dispatcher.PendingCount(), 0u);
    }
}

TEST_F(MainThreadCallsTest, UndeferFromAWorkerCancelsAQueuedCall)
{
    bool ran = false;
    const TSyncId id = DeferInUI(100, [&] { ran = true; });
    // The identifier is all that is needed to cancel, from a thread other than the one that queued
    // the call.
    std::thread([id] { Undefer(id); }).join();
    Advance(200);
    EXPECT_FALSE(ran);
    // RunOrDeferInUI returns 0 for a call it ran at once, so a caller can pass its result on
    // without checking.
    Undefer(0);  // harmless
}

TEST_F(MainThreadCallsTest, DeferredMethodOfADestroyedObjectIsDropped)
{
    struct Window {
        // Ties queued calls to the life of the window: it is destroyed with it, and calls queued
        // on it are then dropped.
        rtl::PostTarget target;
        int refreshes = 0;
    };
    int* counter = nullptr;
    int survivingRefreshes = 0;
    auto window = std::make_optional<Window>();
    // The count lives outside the window, so it can still be read after the window is gone.
    counter = &survivingRefreshes;
    DeferInUI(window->target, 10, [w = &*window, counter] {
        ++w->refreshes;  // would touch freed memory if it ran
        ++*counter;
    });
    // Destroys the window while its call still has 10 ms to wait.
    window.reset();
    Advance(10);
    EXPECT_EQ(survivingRefreshes, 0);
}

TEST_F(MainThreadCallsTest, ExceptionOfAQueuedCallGoesToTheLoopHandler)
{
    bool nextRan = false;
    DeferInUI(0, [] { throw rtl::Exception("сбой"); });
    DeferInUI(0, [&] { nextRan = true; });
    // The failing call does not end the round: its exception goes to the handler, and the call
    // queued after it still runs.
    EXPECT_NO_THROW(dispatcher.ProcessPending());
    EXPECT_EQ(reported, std::vector<std::string>{"сбой"});
    EXPECT_TRUE(nextRan);
}

// ---- At once or queued ----

TEST_F(MainThreadCallsTest, RunOrDeferInUICallsAtOnceOnlyInTheMainThread)
{
    bool ranNow = false;
    // A result of 0 means the call has already run and there is nothing left to cancel.
    EXPECT_EQ(RunOrDeferInUI([&] { ranNow = true; }), 0u);
    EXPECT_TRUE(ranNow);

    std::string argSeen;
    EXPECT_EQ(RunOrDeferInUI(std::string("сейчас"), [&](const std::string& s) { argSeen = s; }), 0u);
    EXPECT_EQ(argSeen, "сейчас");

    std::atomic<bool> ranQueued{false};
    TSyncId fromWorker = 0;
    TSyncId fromWorkerWithArg = 0;
    std::string queuedArg;
    // The main thread blocks in join and serves nothing, so this would hang if either call waited
    // for its result.
    std::thread([&] {
        fromWorker = RunOrDeferInUI([&] { ranQueued = true; });
        fromWorkerWithArg = RunOrDeferInUI(std::string("позже"), [&](const std::string& s) { queuedArg = s; });
    }).join();
    EXPECT_NE(fromWorker, 0u);
    EXPECT_NE(fromWorkerWithArg, 0u);
    EXPECT_FALSE(ranQueued.load());
    dispatcher.ProcessPending();
    EXPECT_TRUE(ranQueued.load());
    EXPECT_EQ(queuedArg, "позже");
}

// ---- Without a dispatcher ----

TEST(MainThreadCallsWithoutDispatcher, MainThreadCallsStillWorkAndQueuingRaises)
{
    // Set by hand because this test has no fixture; the previous dispatcher goes back at the end
    // for the tests that follow.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(nullptr);
    EXPECT_EQ(DoInUI([] { return 3; }), 3);
    // With no dispatcher there is no queue to hold the call, so it raises instead of being lost
    // silently. Undefer has nothing to find and returns quietly.
    EXPECT_THROW(DeferInUI(0, [] {}), rtl::Exception);
    EXPECT_NO_THROW(Undefer(17));
    rtl::SetUiDispatcher(previous);
}

}  // namespace

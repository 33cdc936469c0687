// The headless dispatcher: order of queued and timed calls, exact
// cancellation, calls tied to a target, waiting calls from workers with
// their exceptions, waits that keep calls flowing, and the publisher. Time
// comes from a clock the tests move by hand; workers are synchronised by the
// dispatcher's own waits, never by sleeping.
#include "platform/rtl/headless_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_publisher.h"

namespace {

using rtl::HeadlessDispatcher;
using rtl::UiDispatcher;

// The value is atomic because some tests move the clock in a worker while the main thread reads it
// inside a wait.
class ManualClock {
public:
    HeadlessDispatcher::Clock AsClock()
    {
        // The returned function holds a pointer to this object, so the clock must outlive the
        // dispatcher that uses it.
        return [this] { return now_.load(); };
    }
    // Moving the clock does not wake a sleeping wait. A worker that advances it has to call Wake
    // afterwards, or the main thread may not notice that a timer is due.
    void Advance(std::int64_t ms) { now_ += ms; }

private:
    std::atomic<std::int64_t> now_{100000};
};

// The thread that builds the fixture also runs the test body and acts as the dispatcher's main
// thread. Each test gets a fresh dispatcher, so no calls or subscriptions carry over.
class HeadlessDispatcherTest : public ::testing::Test {
protected:
    HeadlessDispatcherTest() : dispatcher(clock.AsClock())
    {
        // Rethrowing is how the text is read out of an exception_ptr. The texts collect in
        // reported, where a test can check both what failed and that nothing else did.
        dispatcher.SetExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reported.push_back(x.what());
            }
        });
    }

    // Declared before the dispatcher on purpose: members are initialised in this order, and the
    // dispatcher's initialiser already uses the clock. Destruction runs in reverse, so the clock
    // also goes last.
    ManualClock clock;
    HeadlessDispatcher dispatcher;
    std::vector<std::string> reported;
};

// ---- Queued and timed calls ----

struct TimedPost {
    const char* label;
    std::int32_t delayMs;
};

// The labels of the calls that ran are joined into one string, so a single comparison checks both
// the order and which calls did not run.
struct OrderCase {
    const char* name;
    std::vector<TimedPost> posts;
    std::int64_t advanceMs;
    std::string expectedOrder;
};

TEST_F(HeadlessDispatcherTest, CallsRunInDueThenPostingOrder)
{
    // Due time decides first and posting order breaks ties. With t posted first for 10 ms and a
    // posted second without delay, advancing by 10 makes both ready in the same round, yet a was
    // due earlier and the result is "at".
    const OrderCase cases[] = {
        {"two calls without delay keep their order", {{"a", 0}, {"b", 0}}, 0, "ab"},
        {"a negative delay counts as none", {{"a", -5}, {"b", 0}}, 0, "ab"},
        {"a timed call waits for its time", {{"t", 10}, {"a", 0}}, 0, "a"},
        {"a due timer runs after the calls already queued", {{"t", 10}, {"a", 0}}, 10, "at"},
        {"the earlier timer runs first", {{"late", 20}, {"early", 10}}, 20, "earlylate"},
        {"timers due together keep posting order", {{"x", 10}, {"y", 10}, {"z", 10}}, 15, "xyz"},
        {"a timer one millisecond early does not run", {{"t", 500}}, 499, ""},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The posted calls refer to this string, which ends with the iteration. Timers left over
        // from a row must therefore be run before the next one begins.
        std::string order;
        for (const TimedPost& p : c.posts)
            dispatcher.Post([&order, label = std::string(p.label)] { order += label; }, p.delayMs);
        clock.Advance(c.advanceMs);
        dispatcher.ProcessPending();
        EXPECT_EQ(order, c.expectedOrder);
        // Leave nothing behind for the next row.
        clock.Advance(1000);
        // The extra 1000 ms exceeds the longest delay in the table, 500, so this round empties the
        // queue. It comes after the check, so what it appends does not matter.
        dispatcher.ProcessPending();
    }
}

TEST_F(HeadlessDispatcherTest, TimedCallRunsOnceWhenDueAndLeavesNoTimer)
{
    int runs = 0;
    dispatcher.Post([&] { ++runs; }, 500);
    EXPECT_EQ(dispatcher.TimerCount(), 1u);
    clock.Advance(499);
    // ProcessPending returns the number of calls it ran: none at 499 ms, one at 500.
    EXPECT_EQ(dispatcher.ProcessPending(), 0u);
    EXPECT_EQ(runs, 0);
    clock.Advance(1);
    EXPECT_EQ(dispatcher.ProcessPending(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dispatcher.TimerCount(), 0u);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
    // Goes far past the due time to show that the timer fires once and does not repeat.
    clock.Advance(10000);
    dispatcher.ProcessPending();
    EXPECT_EQ(runs, 1);
}

TEST_F(HeadlessDispatcherTest, CallPostedByACallRunsInTheNextRound)
{
    std::string order;
    dispatcher.Post([&] {
        order += "a";
        // Posted while a round is in progress, so it waits for the next one. This keeps a call
        // that reposts itself from holding ProcessPending forever, and explains why the first
        // round reports 2 calls and not 3.
        dispatcher.Post([&] { order += "c"; });
    });
    dispatcher.Post([&] { order += "b"; });
    EXPECT_EQ(dispatcher.ProcessPending(), 2u);
    EXPECT_EQ(order, "ab");
    dispatcher.ProcessPending();
    EXPECT_EQ(order, "abc");
}

TEST_F(HeadlessDispatcherTest, IdentifiersAreDistinctAndNeverZero)
{
    const UiDispatcher::CallId a = dispatcher.Post([] {});
    // One call is immediate and one is timed, so the check also covers identifiers being distinct
    // across the two kinds.
    const UiDispatcher::CallId b = dispatcher.Post([] {}, 100);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(dispatcher.IsPending(a));
    EXPECT_TRUE(dispatcher.IsPending(b));
}

// ---- Cancellation ----

TEST_F(HeadlessDispatcherTest, CancelIsExactWhateverRanBefore)
{
    struct Case {
        const char* name;
        std::int32_t victimDelayMs;
        std::int32_t otherDelayMs;
        bool runOtherFirst;  // a later call runs before the cancel
    };
    const Case cases[] = {
        {"cancel before the loop runs", 0, 0, false},
        {"cancel a timed call before it is due", 100, 0, false},
        // Regression: a call posted later and run earlier made the older
        // identifier look started, and the cancel was lost.
        {"cancel a timed call overtaken by a later one", 100, 0, true},
        {"cancel a timed call overtaken by a shorter timer", 100, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool victimRan = false;
        bool otherRan = false;
        const auto victim = dispatcher.Post([&] { victimRan = true; }, c.victimDelayMs);
        dispatcher.Post([&] { otherRan = true; }, c.otherDelayMs);
        if (c.runOtherFirst) {
            // The clock moves by 0 or 10 ms in these rows, well short of the victim's 100, so the
            // later call runs while the older one is still waiting.
            clock.Advance(c.otherDelayMs);
            dispatcher.ProcessPending();
            // An ASSERT, because the row proves nothing about overtaking unless the other call has
            // already run.
            ASSERT_TRUE(otherRan);
        }
        EXPECT_TRUE(dispatcher.Cancel(victim));
        EXPECT_FALSE(dispatcher.IsPending(victim));
        // Moves past the victim's due time. A call that had been reported as cancelled but kept
        // its timer would run now. In the rows that have not yet run the other call, it runs here
        // and shows that the cancel removed nothing else.
        clock.Advance(1000);
        dispatcher.ProcessPending();
        EXPECT_FALSE(victimRan);
        EXPECT_TRUE(otherRan);
        EXPECT_EQ(dispatcher.PendingCount(), 0u);
    }
}

TEST_F(HeadlessDispatcherTest, CancelOfAStartedOrUnknownCallDoesNothing)
{
    UiDispatcher::CallId self = 0;
    // Starts as true, so the false expected later can come only from the call having run and
    // Cancel having refused.
    bool cancelledItself = true;
    // The call captures self by reference. Post returns before ProcessPending starts the call, so
    // the call sees its own identifier and not the initial 0.
    self = dispatcher.Post([&] { cancelledItself = dispatcher.Cancel(self); });
    dispatcher.ProcessPending();
    EXPECT_FALSE(cancelledItself);
    EXPECT_FALSE(dispatcher.Cancel(self));
    EXPECT_FALSE(dispatcher.Cancel(0));
    EXPECT_FALSE(dispatcher.Cancel(123456));
}

TEST_F(HeadlessDispatcherTest, CallCancelledByAnEarlierCallOfTheSameRoundIsSkipped)
{
    bool secondRan = false;
    UiDispatcher::CallId second = 0;
    // The identifier is still 0 at this point; the reference picks up the real value, which is
    // assigned before the round starts.
    dispatcher.Post([&] { dispatcher.Cancel(second); });
    second = dispatcher.Post([&] { secondRan = true; });
    // A call cancelled in the middle of a round is neither run nor counted, so the result is 1.
    EXPECT_EQ(dispatcher.ProcessPending(), 1u);
    EXPECT_FALSE(secondRan);
}

// ---- Calls tied to a target ----

TEST_F(HeadlessDispatcherTest, CallTiedToADestroyedTargetIsDropped)
{
    struct Case {
        const char* name;
        bool destroyTarget;
        bool expectRun;
    };
    const Case cases[] = {
        {"target alive", false, true},
        {"target destroyed before the call is due", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        // The optional lets the row destroy the target at a chosen moment, between posting the
        // call and its due time.
        auto target = std::make_optional<rtl::PostTarget>();
        dispatcher.Post(*target, [&] { ran = true; }, 50);
        if (c.destroyTarget)
            target.reset();
        clock.Advance(50);
        dispatcher.ProcessPending();
        EXPECT_EQ(ran, c.expectRun);
        // Holds for both rows: a dropped call is removed from the queue and does not linger as
        // pending.
        EXPECT_EQ(dispatcher.PendingCount(), 0u);
    }
}

TEST_F(HeadlessDispatcherTest, CopiedTargetHasItsOwnLife)
{
    bool ran = false;
    rtl::PostTarget original;
    {
        // The call is tied to the copy, which ends with this block before anything is processed.
        // The original is still alive, so a copy that shared its life would let the call run.
        rtl::PostTarget copy(original);
        dispatcher.Post(copy, [&] { ran = true; });
    }
    dispatcher.ProcessPending();
    EXPECT_FALSE(ran);
}

// ---- Exceptions of queued calls ----

TEST_F(HeadlessDispatcherTest, ExceptionOfAQueuedCallGoesToTheHandlerAndTheLoopGoesOn)
{
    bool laterRan = false;
    dispatcher.Post([] { throw rtl::EConvertError("bad number"); });
    dispatcher.Post([&] { laterRan = true; });
    // The exception must go to the handler and not out of ProcessPending, or the second call would
    // be left in the queue.
    EXPECT_NO_THROW(dispatcher.ProcessPending());
    EXPECT_TRUE(laterRan);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "bad number");
}

// ---- Waiting calls ----

TEST_F(HeadlessDispatcherTest, InvokeInTheMainThreadRunsDirectly)
{
    // Nothing is running the queue here, so a call that was queued and waited for would never
    // return. In the main thread Invoke has to run the function on the spot, and its exception
    // goes straight to the caller.
    int value = dispatcher.Invoke([] { return 42; });
    EXPECT_EQ(value, 42);
    EXPECT_THROW(dispatcher.Invoke([] { throw rtl::EConvertError("direct"); }), rtl::EConvertError);
}

TEST_F(HeadlessDispatcherTest, InvokeFromAWorkerReturnsTheResultAndRaisesTheException)
{
    std::thread::id ranIn;
    int result = 0;
    std::string caught;
    std::string caughtType;
    // Atomic because the main thread reads it while the worker is still running. The plain
    // variables above are read after the join, which makes the worker's writes visible.
    std::atomic<bool> finished{false};

    std::thread worker([&] {
        result = dispatcher.Invoke([&] {
            ranIn = std::this_thread::get_id();
            return 7;
        });
        try {
            dispatcher.Invoke([] { throw rtl::EConvertError("from the main thread"); });
        } catch (const rtl::EConvertError& e) {
            caughtType = "EConvertError";
            caught = e.what();
        } catch (...) {
            caughtType = "other";
        }
        finished = true;
        // Setting the flag wakes nobody. Wake makes the wait below look at its condition again,
        // and it must follow the assignment.
        dispatcher.Wake();
    });
    // The wait is what serves the worker's calls. Joining first would deadlock, with the worker
    // waiting for the main thread and the main thread for the worker.
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return finished.load(); }));
    worker.join();

    EXPECT_EQ(ranIn, std::this_thread::get_id());
    EXPECT_EQ(result, 7);
    EXPECT_EQ(caughtType, "EConvertError");
    EXPECT_EQ(caught, "from the main thread");
    EXPECT_TRUE(reported.empty());  // the main thread was not disturbed
}

TEST_F(HeadlessDispatcherTest, WaitingCallIsServedAheadOfQueuedCalls)
{
    std::string order;
    dispatcher.Post([&] { order += "a"; });
    dispatcher.Post([&] { order += "b"; });
    std::thread worker([&] { dispatcher.Invoke([&] { order += "w"; }); });
    // Waits until the worker's call is registered. If the round started earlier, it could finish
    // without serving that call, and the join would then hang.
    while (dispatcher.WaitingCount() == 0)
        std::this_thread::yield();
    dispatcher.ProcessPending();
    worker.join();
    EXPECT_EQ(order, "wab");
}

TEST_F(HeadlessDispatcherTest, WaitingCallRunsInsideANestedWait)
{
    // A queued call that waits (as a modal window does) still serves workers.
    std::atomic<bool> workerDone{false};
    std::string order;
    std::thread worker;
    dispatcher.Post([&] {
        order += "outer(";
        // The thread object lives outside the queued call, so it can be joined after the round has
        // ended.
        worker = std::thread([&] {
            dispatcher.Invoke([&] { order += "inner"; });
            workerDone = true;
            dispatcher.Wake();
        });
        // This wait runs inside a queued call, in the main thread. It has to serve the worker's
        // Invoke itself: the worker sets the flag only after that call returns, so leaving it for
        // the outer loop would block both threads.
        dispatcher.WaitUntil([&] { return workerDone.load(); });
        order += ")";
    });
    dispatcher.ProcessPending();
    worker.join();
    EXPECT_EQ(order, "outer(inner)");
}

TEST_F(HeadlessDispatcherTest, RunModalForAWorkerReturnsTheWindowResult)
{
    std::thread::id shownIn;
    int modalResult = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        // The function runs in the main thread while the worker blocks, and the integer it returns
        // becomes the worker's result.
        modalResult = dispatcher.RunModal([&] {
            shownIn = std::this_thread::get_id();
            return 6;  // the window's "Yes"
        });
        finished = true;
        dispatcher.Wake();
    });
    dispatcher.WaitUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(modalResult, 6);
    EXPECT_EQ(shownIn, std::this_thread::get_id());
}

TEST(HeadlessDispatcherShutdown, WaitingWorkerIsReleasedWithAnError)
{
    // Held by pointer so that the test can destroy the dispatcher while a worker is waiting on it.
    auto dispatcher = std::make_unique<HeadlessDispatcher>();
    std::string caught;
    std::thread worker([&] {
        try {
            dispatcher->Invoke([] {});
        } catch (const rtl::Exception& e) {
            caught = e.what();
        }
    });
    while (dispatcher->WaitingCount() == 0)
        std::this_thread::yield();
    // Destruction must end the waiting Invoke with an exception. If the worker were not released,
    // the join below would never return.
    dispatcher.reset();
    worker.join();
    EXPECT_EQ(caught, "The UI dispatcher has shut down");
}

// ---- Waits ----

TEST_F(HeadlessDispatcherTest, WaitUntilEndsWhenTheTimeRunsOutOnTheInjectedClock)
{
    // The clock moves inside the wait, through a call the wait itself runs.
    dispatcher.Post([&] { clock.Advance(100); });
    // The condition can never become true, so only the limit ends the wait, and the result is
    // false. The queued call moves the clock by the full 100 ms, so no real time has to pass.
    EXPECT_FALSE(dispatcher.WaitUntil([] { return false; }, 100));
}

TEST_F(HeadlessDispatcherTest, WaitUntilRunsTimersThatFallDueWhileWaiting)
{
    bool fired = false;
    dispatcher.Post([&] { fired = true; }, 30);
    std::thread worker([&] {
        // The clock moves before Wake, so the awakened wait already finds the 30 ms timer due.
        clock.Advance(30);
        dispatcher.Wake();
    });
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return fired; }));
    worker.join();
}

TEST_F(HeadlessDispatcherTest, PostFromAWorkerWakesTheMainThread)
{
    std::vector<int> seen;
    std::thread worker([&] {
        // There is no explicit Wake here: Post itself has to rouse the waiting main thread. The
        // vector needs no lock, because the posted calls and the condition both run in that
        // thread.
        for (int i = 0; i < 100; ++i)
            dispatcher.Post([&seen, i] { seen.push_back(i); });
    });
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return seen.size() == 100; }));
    worker.join();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(HeadlessDispatcherSystemClock, WaitOffTheMainThreadEndsOnWake)
{
    HeadlessDispatcher dispatcher;
    std::atomic<bool> flag{false};
    std::atomic<bool> result{false};
    // This wait runs in a thread that does not own the queue. It depends on the flag and Wake
    // alone.
    std::thread waiter([&] { result = dispatcher.WaitUntil([&] { return flag.load(); }); });
    // Set before Wake, so the order of the threads does not matter: a waiter that starts late sees
    // the flag at once, and one already asleep is woken to find it set.
    flag = true;
    dispatcher.Wake();
    waiter.join();
    EXPECT_TRUE(result);
}

TEST(HeadlessDispatcherSystemClock, ProcessPendingOutsideTheMainThreadIsRefused)
{
    HeadlessDispatcher dispatcher;
    bool refused = false;
    std::thread other([&] {
        try {
            // The queue belongs to the thread that created the dispatcher, so a round started
            // elsewhere raises an error. It is caught inside the thread, because an exception that
            // leaves a thread function ends the process.
            dispatcher.ProcessPending();
        } catch (const rtl::Exception&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
}

// ---- The process's dispatcher ----

TEST(CurrentUiDispatcher, InstalledDispatcherIsFoundAndUninstallsItselfWhenDestroyed)
{
    // Clears the process-wide dispatcher and keeps the previous one, which the last line puts back
    // so that other tests are not affected.
    rtl::UiDispatcher* before = rtl::SetUiDispatcher(nullptr);
    EXPECT_THROW(rtl::CurrentUiDispatcher(), rtl::Exception);
    EXPECT_TRUE(rtl::InUiThread());  // the first thread loaded the library
    {
        HeadlessDispatcher dispatcher;
        rtl::SetUiDispatcher(&dispatcher);
        EXPECT_EQ(&rtl::CurrentUiDispatcher(), &dispatcher);
        bool inUiThread = true;
        std::thread([&] { inUiThread = rtl::InUiThread(); }).join();
        EXPECT_FALSE(inUiThread);
    }
    // The dispatcher went out of scope while still installed. Its destructor has to clear the
    // global pointer, which would otherwise dangle.
    EXPECT_EQ(rtl::UiDispatcherOrNull(), nullptr);
    rtl::SetUiDispatcher(before);
}

// ---- Publisher ----

TEST_F(HeadlessDispatcherTest, PublishedMessagesReachSubscribersInTheMainThreadInOrder)
{
    rtl::UiPublisher& publisher = dispatcher.Publisher();
    std::vector<int> got;
    std::vector<std::thread::id> threads;
    // Subscriptions go by message number. The payload must hold an int, because any_cast throws on
    // another type.
    publisher.Subscribe(7, [&](const rtl::UiMessage& m) {
        got.push_back(std::any_cast<int>(m.data));
        threads.push_back(std::this_thread::get_id());
    });
    // A subscriber to another number. A -1 in the results would show that a message reached the
    // wrong one.
    publisher.Subscribe(8, [&](const rtl::UiMessage&) { got.push_back(-1); });

    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            publisher.Publish({7, i});
    });
    worker.join();
    EXPECT_TRUE(got.empty());  // nothing is delivered outside the main loop
    dispatcher.ProcessPending();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(HeadlessDispatcherTest, PublisherSubscriberChangesDuringDelivery)
{
    rtl::UiPublisher& publisher = dispatcher.Publisher();
    std::string log;
    rtl::UiPublisher::SubscriptionId second = 0;
    bool subscribedLate = false;
    publisher.Subscribe(1, [&](const rtl::UiMessage&) {
        log += "A";
        // Removes B while the first message is being delivered and before its turn comes, so B is
        // skipped at once. The second message repeats the call with an identifier that is already
        // gone, and this must do no harm.
        publisher.Unsubscribe(second);
        // Adds C once. Without the guard, the second message would add another C and the final
        // count would be 5.
        if (!subscribedLate) {
            subscribedLate = true;
            publisher.Subscribe(1, [&](const rtl::UiMessage&) { log += "C"; });
        }
    });
    second = publisher.Subscribe(1, [&](const rtl::UiMessage&) { log += "B"; });
    publisher.Subscribe(1, [&](const rtl::UiMessage&) { throw rtl::Exception("subscriber failed"); });
    publisher.Subscribe(1, [&](const rtl::UiMessage&) { log += "D"; });

    // Both messages are queued before any delivery, so changes made during the first are seen by
    // the second. The subscribers ignore the empty payload.
    publisher.Publish({1, {}});
    publisher.Publish({1, {}});
    dispatcher.ProcessPending();
    // B was dropped during the first message; C joined for the second; the
    // failing subscriber did not stop D.
    EXPECT_EQ(log, "ADADC");
    EXPECT_EQ(reported, (std::vector<std::string>{"subscriber failed", "subscriber failed"}));
    // Four remain: A, the failing one, D and C. Throwing does not end a subscription, which is
    // also why the error was reported twice.
    EXPECT_EQ(publisher.SubscriberCount(1), 4u);
}

}  // namespace

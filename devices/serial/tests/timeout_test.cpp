/*
 * Checks the states, flags and clock arithmetic of the time-outs, mostly on a fake clock that the
 * tests move by hand, so no test waits for real time. The state table runs short scripts of start,
 * pause and stop against a new TSimpleTimeout and reads the state after each clock step. The last
 * test shares one TTimeout between two real threads.
 */
#include "devices/serial/timeout.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/base/tests/fake_clock.h"

namespace serial {
namespace {

using core::testing::FakeClock;

// One move of a script: the action runs first, then the clock advances, then the state is
// compared.
struct Step {
    std::function<void(TSimpleTimeout&)> action;  // may be empty
    std::int64_t advanceMs;                       // before reading the state
    int state;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(TimeoutTest, StateTable)
{
    // The duration is captured by value because the returned action runs long after this call has
    // ended.
    const auto start = [](std::int32_t ms) { return [ms](TSimpleTimeout& t) { t.Start(ms); }; };
    const auto pause = [](TSimpleTimeout& t) { t.Pause(); };
    const auto stop = [](TSimpleTimeout& t) { t.Stop(); };
    const std::vector<Case> cases = {
        {"new object is not started", {{{}, 0, kTimeoutNotStarted}}},
        {"running until the duration, expired at it",
         {{start(100), 0, kTimeoutRunning}, {{}, 99, kTimeoutRunning}, {{}, 1, kTimeoutExpired}}},
        {"-1 never expires", {{start(-1), 0, kTimeoutRunning}, {{}, 100000000, kTimeoutRunning}}},
        {"0 is expired at once", {{start(0), 0, kTimeoutExpired}}},
        {"pause after 50 of 100 stays running for ever",
         {{start(100), 50, kTimeoutRunning}, {pause, 1000, kTimeoutRunning}, {{}, 100000, kTimeoutRunning}}},
        {"a second pause does not move the pause time",
         {{start(100), 50, kTimeoutRunning}, {pause, 40, kTimeoutRunning}, {pause, 1000, kTimeoutRunning}}},
        {"pause after expiry stays expired",
         {{start(100), 150, kTimeoutExpired}, {pause, 0, kTimeoutExpired}}},
        {"pause before start does nothing", {{pause, 0, kTimeoutNotStarted}}},
        {"stop returns to not started", {{start(100), 10, kTimeoutRunning}, {stop, 0, kTimeoutNotStarted}}},
        {"start after pause clears the pause",
         {{start(100), 50, kTimeoutRunning}, {pause, 0, kTimeoutRunning}, {start(10), 10, kTimeoutExpired}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new clock and time-out for each row, so the advances add up only within a row: 0, 99
        // and 1 ms reach 100, exactly the duration, and that already counts as expired.
        FakeClock clock;
        TSimpleTimeout timeout;
        for (const Step& step : row.steps) {
            // Calling an empty std::function would throw, so a step without an action only lets
            // time pass.
            if (step.action)
                step.action(timeout);
            clock.AdvanceMs(step.advanceMs);
            EXPECT_EQ(timeout.GetState(), step.state);
            EXPECT_EQ(timeout.GetExpired(), step.state == kTimeoutExpired);
        }
    }
}

TEST(TimeoutTest, FlagsFollowStartPauseStop)
{
    FakeClock clock;
    TSimpleTimeout timeout;
    EXPECT_FALSE(timeout.IsStarted());
    timeout.Start(10);
    EXPECT_TRUE(timeout.IsStarted());
    EXPECT_FALSE(timeout.IsPaused());
    timeout.Pause();
    EXPECT_TRUE(timeout.IsPaused());
    // Stop has to clear the pause flag as well as the start.
    timeout.Stop();
    EXPECT_FALSE(timeout.IsStarted());
    EXPECT_FALSE(timeout.IsPaused());
}

TEST(TimeoutTest, ClockWrapUsesThe32BitDifference)
{
    FakeClock clock;
    // Move the 32-bit millisecond clock to just before it wraps.
    const std::uint32_t now = TimeoutClockMillis();
    // Puts the clock at 0xFFFFFFFA. Ten milliseconds later it reads 4, yet the unsigned difference
    // is still 10 of 20; at 14 the difference is 20 and the time-out expires.
    clock.AdvanceMs(static_cast<std::int64_t>(0xFFFFFFFFu - now) - 5);
    TSimpleTimeout timeout;
    timeout.Start(20);
    clock.AdvanceMs(10);
    EXPECT_EQ(timeout.GetState(), kTimeoutRunning);
    clock.AdvanceMs(10);
    EXPECT_EQ(timeout.GetState(), kTimeoutExpired);
}

TEST(TimeoutTest, LockedTimeoutIsSharedBetweenThreads)
{
    FakeClock clock;
    TTimeout timeout;
    timeout.Start(-1);
    // The poller may see "not started" or "running", depending on where the other thread is. With
    // a duration of -1 neither call can lead to "expired", so that reading would mean a half-made
    // change was visible.
    std::thread poller([&] {
        for (int i = 0; i < 1000; ++i)
            EXPECT_NE(timeout.GetState(), kTimeoutExpired);
    });
    for (int i = 0; i < 1000; ++i) {
        timeout.Stop();
        timeout.Start(-1);
    }
    poller.join();
    EXPECT_EQ(timeout.GetState(), kTimeoutRunning);
}

}  // namespace
}  // namespace serial

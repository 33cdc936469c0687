// The monotonic clock, its deadlines and the modules over it, driven by a
// clock the test advances by hand (no sleeps).
#include "core/base/time/monotime.h"

#include <gtest/gtest.h>

#include "core/base/time/hpdelay.h"
#include "core/base/time/hpti.h"
#include "core/base/time/myticks.h"
#include "core/base/tests/fake_clock.h"

namespace core {
namespace {

using namespace monotime;

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSec = 1000000000;

// The clock starts at the real reading, which keeps Current() near its real
// value.
class Monotime : public ::testing::Test {
protected:
    static void Advance(std::int64_t nanos) { core::testing::FakeClock::AdvanceNanos(nanos); }

private:
    core::testing::FakeClock clock_;
};

TEST_F(Monotime, DeadlineInThePast)
{
    const std::int64_t deadline = AfterMillis(10);
    Advance(11 * kMs);
    EXPECT_EQ(MillisRemains(deadline), 0);
    EXPECT_EQ(NanosRemains(deadline), 0);
    EXPECT_EQ(MillisRemainsInt(deadline), 0);
    EXPECT_TRUE(Reached(deadline));
    EXPECT_EQ(TimeoutForDeadline(deadline), 0);
}

TEST_F(Monotime, DeadlineReachedExactlyAtItsStamp)
{
    const std::int64_t deadline = AfterMillis(10);
    Advance(10 * kMs - 1);
    EXPECT_FALSE(Reached(deadline));
    EXPECT_EQ(NanosRemains(deadline), 1);
    EXPECT_EQ(MillisRemains(deadline), 0);
    Advance(1);
    EXPECT_TRUE(Reached(deadline));
}

TEST_F(Monotime, TimeoutForDeadline)
{
    struct Row {
        const char* name;
        std::int64_t deadline;
        std::int32_t expected;
    } rows[] = {
        {"deadline 0 waits forever", 0, -1},
        {"5 s ahead", AfterMillis(5000), 5000},
        {"5.0009 s ahead truncates", Current() + 5 * kSec + 900000, 5000},
        {"never", kNever, -1},
        {"30 days ahead does not fit an int", AfterMillis(30LL * 86400 * 1000), -1},
        {"24 days ahead fits", AfterMillis(24LL * 86400 * 1000), 24 * 86400 * 1000},
        {"in the past", Current() - kSec, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TimeoutForDeadline(row.deadline), row.expected);
    }
}

TEST_F(Monotime, NegativeTimeoutNeverExpires)
{
    const std::int64_t deadline = DeadlineAfterMillis(-1);
    EXPECT_EQ(deadline, kNever);
    Advance(100LL * 365 * 86400 * kSec);  // a century of uptime
    EXPECT_FALSE(Reached(deadline));
    EXPECT_EQ(TimeoutForDeadline(deadline), -1);
    EXPECT_EQ(MillisRemainsInt(deadline), 2147483647);
    EXPECT_EQ(DeadlineAfterMillis(0), Current());
    EXPECT_EQ(DeadlineAfterMillis(250), Current() + 250 * kMs);
}

TEST_F(Monotime, SecondsSinceRoundsHalvesToEven)
{
    struct Row {
        const char* name;
        std::int64_t elapsed;
        std::int64_t seconds;
    } rows[] = {
        {"2.5 s gives 2", 2500 * kMs, 2},
        {"3.5 s gives 4", 3500 * kMs, 4},
        {"0.5 s gives 0", 500 * kMs, 0},
        {"1.5 s gives 2", 1500 * kMs, 2},
        {"just under 2.5 s", 2500 * kMs - 1, 2},
        {"just over 2.5 s", 2500 * kMs + 1, 3},
        {"2.4 s", 2400 * kMs, 2},
        {"a stamp 2.5 s in the future", -2500 * kMs, -2},
        {"a stamp 3.5 s in the future", -3500 * kMs, -4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::int64_t stamp = Current();
        Advance(row.elapsed);
        EXPECT_EQ(SecondsSince(stamp), row.seconds);
        EXPECT_DOUBLE_EQ(SecondsSinceFloat(stamp), static_cast<double>(row.elapsed) / 1e9);
        Advance(-row.elapsed);
    }
}

TEST_F(Monotime, ElapsedAndUnitConversions)
{
    const std::int64_t stamp = Current();
    Advance(1999999);
    EXPECT_EQ(NanosSince(stamp), 1999999);
    EXPECT_EQ(MillisSince(stamp), 1);
    EXPECT_EQ(Nanos(), Current());
    EXPECT_EQ(Micros(), Current() / 1000);
    EXPECT_EQ(Millis(), Current() / kMs);

    EXPECT_EQ(ToMillis(1999999), 1);
    EXPECT_EQ(ToMillis(-1999999), -1);  // toward zero
    EXPECT_EQ(FromMillis(3), 3 * kMs);
    EXPECT_EQ(FromMicros(1500), 1500000);
    EXPECT_EQ(AddMillis(1000, 2), 1000 + 2 * kMs);
    EXPECT_EQ(AddMillis(1000, -2), 1000 - 2 * kMs);
    EXPECT_EQ(AfterSeconds(5), Current() + 5 * kSec);
    EXPECT_EQ(AfterSeconds(2147483647), Current() + 2147483647LL * kSec);
    EXPECT_EQ(TickCount(), NanosSinceOsStart() / kMs);
    EXPECT_EQ(myticks::TickCount(), Millis());
}

TEST_F(Monotime, HugeTimeoutsSaturateInsteadOfWrapping)
{
    EXPECT_EQ(FromMillis(kNever), kNever);
    EXPECT_EQ(AfterMillis(kNever / 1000), kNever);
    EXPECT_EQ(AddMillis(kNever - 1, 1), kNever);
    EXPECT_FALSE(Reached(AfterMillis(kNever)));
    EXPECT_EQ(NanosRemains(kNever), kNever - Current());
}

TEST_F(Monotime, DelayOfZeroDoesNotReadTheClock)
{
    const std::int64_t before = core::testing::FakeClock::Reads();
    hpdelay::DelayMicros(0);
    EXPECT_EQ(core::testing::FakeClock::Reads(), before);
}

TEST_F(Monotime, DelaySpinsUntilTheClockHasMovedFarEnough)
{
    struct Row {
        const char* name;
        std::int64_t micros;
        std::int64_t step;
        int reads;
    } rows[] = {
        {"250 us in 100 us steps", 250, 100000, 4},
        {"line turn-around 1500 us in 500 us steps", 1500, 500000, 4},
        {"exact multiple stops at the stamp", 300, 100000, 4},
        {"one step covers it", 3000, 5000000, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        core::testing::FakeClock::SetStepPerRead(row.step);
        const std::int64_t readsBefore = core::testing::FakeClock::Reads();
        const std::int64_t start = core::testing::FakeClock::Nanos();
        hpdelay::DelayMicros(row.micros);
        EXPECT_EQ(core::testing::FakeClock::Reads() - readsBefore, row.reads);
        EXPECT_GE(core::testing::FakeClock::Nanos() - start, row.micros * 1000);
    }
}

TEST_F(Monotime, IntervalExpiresOneNanosecondAfterItsDeadline)
{
    hpti::Interval interval;
    hpti::timeIntervalInit(interval, 0);
    EXPECT_FALSE(hpti::timeIntervalExpired(interval));
    EXPECT_TRUE(Reached(interval.deadline));  // Reached says yes already
    Advance(1);
    EXPECT_TRUE(hpti::timeIntervalExpired(interval));

    hpti::timeIntervalSet(20, interval);
    Advance(20 * kMs);
    EXPECT_FALSE(hpti::timeIntervalExpired(interval));
    Advance(1);
    EXPECT_TRUE(hpti::timeIntervalExpired(interval));
    EXPECT_EQ(hpti::timeCurrentMillis(), Millis());
}

TEST(MonotimeSystemClock, StartsNearZeroAndNeverGoesBack)
{
    const std::int64_t a = Current();
    const std::int64_t b = Current();
    EXPECT_GE(a, 0);
    EXPECT_LE(a, b);
    // The zero point is this library's start, long after the system's.
    EXPECT_LT(a, NanosSinceOsStart());
}

}  // namespace
}  // namespace core

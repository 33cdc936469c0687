// System clocks and the wall-clock setter seam. The real clock is never set
// here: the only call that reaches the kernel carries a time it must refuse.
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/os/last_error.h"

namespace os {
namespace {

TEST(Clock, BootClockIsSinceStartAndNeverBehindTheMonotonicOne)
{
    const std::int64_t mono1 = MonotonicNanos();
    const std::int64_t boot = BootNanos();
    const std::int64_t mono2 = MonotonicNanos();
    EXPECT_GT(mono1, 0);
    EXPECT_LE(mono1, mono2);
    // The boot clock also counts suspended time, so it is never behind.
    EXPECT_GE(boot, mono1);
    timespec raw{};
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &raw), 0);
    EXPECT_LE(boot, static_cast<std::int64_t>(raw.tv_sec) * 1000000000 + raw.tv_nsec);
}

TEST(Clock, KernelRefusalIsReportedAsFailure)
{
    timespec invalid{};
    invalid.tv_sec = 1700000000;
    invalid.tv_nsec = 2000000000;  // out of range: refused with or without the right
    SetLastError(0);
    EXPECT_FALSE(SetWallClock(invalid));
    const int error = GetLastError();
    EXPECT_TRUE(error == EINVAL || error == EPERM) << error;
}

TEST(Clock, SetterCanBeReplacedAndRestored)
{
    timespec seen{};
    int calls = 0;
    WallClockSetter previous = ReplaceWallClockSetter([&](const timespec& utc) {
        seen = utc;
        ++calls;
        return true;
    });
    timespec wanted{};
    wanted.tv_sec = 1709632800;
    EXPECT_TRUE(SetWallClock(wanted));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.tv_sec, wanted.tv_sec);

    ReplaceWallClockSetter([](const timespec&) {
        SetLastError(EPERM);
        return false;
    });
    EXPECT_FALSE(SetWallClock(wanted));
    EXPECT_EQ(GetLastError(), EPERM);

    ReplaceWallClockSetter(previous);
    timespec invalid{};
    invalid.tv_nsec = -1;
    EXPECT_FALSE(SetWallClock(invalid));  // the real setter again: the kernel refuses
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace os

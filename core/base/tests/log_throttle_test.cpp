// Lines of outside peers: a few an address and interval, the rest counted
// and handed over once the interval has ended, each address on its own, on
// a clock the test moves.
#include "core/base/runtime/log_throttle.h"

#include <gtest/gtest.h>

#include "core/base/tests/fake_clock.h"

namespace {

using core::TLogThrottle;

TEST(LogThrottle, AFewLinesAnAddressAndTheRestSummedUp)
{
    core::testing::FakeClock clock;
    TLogThrottle throttle(3, 10000);
    int admitted = 0;
    for (int i = 0; i < 100; ++i) admitted += throttle.Admit(1);
    EXPECT_EQ(admitted, 3);
    EXPECT_TRUE(throttle.Admit(2)) << "another address has lines of its own";
    EXPECT_TRUE(throttle.TakeDue().empty()) << "the interval is not over";
    clock.AdvanceMs(10000);
    const auto due = throttle.TakeDue();
    ASSERT_EQ(due.size(), 1u) << "only the address with lines left out";
    EXPECT_EQ(due[0].Address, 1u);
    EXPECT_EQ(due[0].Held, 97u);
    EXPECT_TRUE(throttle.TakeDue().empty()) << "handed over once";
    EXPECT_TRUE(throttle.Admit(1)) << "a new interval";
}

TEST(LogThrottle, AtTheEndEveryOpenCountIsHandedOver)
{
    core::testing::FakeClock clock;
    TLogThrottle throttle(1, 10000);
    throttle.Admit(5);
    throttle.Admit(5);
    throttle.Admit(6);
    const auto due = throttle.TakeDue(true);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Address, 5u);
    EXPECT_EQ(due[0].Held, 1u);
}

}  // namespace

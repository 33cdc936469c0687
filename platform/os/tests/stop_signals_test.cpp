// The stop signals' two looks: one that leaves a pending signal for the
// poll that takes it, one that takes it. The test thread blocks the signals
// for itself and sends them to itself, so nothing ends the test process.
#include "platform/os/stop_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace {

TEST(StopSignals, WaitingLeavesTheSignalForThePoll)
{
    const sigset_t stop = os::StopSignals();
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        EXPECT_FALSE(os::StopSignalWaiting());
        ASSERT_EQ(pthread_kill(pthread_self(), sig), 0);
        EXPECT_TRUE(os::StopSignalWaiting());
        EXPECT_TRUE(os::StopSignalWaiting()) << "still there for the poll";
        EXPECT_TRUE(os::StopSignalPending(stop));
        EXPECT_FALSE(os::StopSignalWaiting()) << "taken by the poll";
        EXPECT_FALSE(os::StopSignalPending(stop));
    }
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
}

}  // namespace

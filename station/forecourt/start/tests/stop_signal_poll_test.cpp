// A windowed run's stop signals: taken from the blocked set by the window's
// poll, never by a handler.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <csignal>
#include <pthread.h>

#include "station/forecourt/start/stop_signal_poll.h"

namespace {

TEST(StopSignalPoll, ABlockedSignalRunsTheStopOnce)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
    QTimer timer;
    int stops = 0;
    forecourt::PollStopSignals(timer, stop, [&] { ++stops; });
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 100);
    // No signal: the poll goes on without stopping.
    QTest::qWait(250);
    EXPECT_EQ(stops, 0);
    ASSERT_EQ(pthread_kill(pthread_self(), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops > 0; }, 5000));
    // The signal was taken: it does not stop the run a second time.
    QTest::qWait(250);
    EXPECT_EQ(stops, 1);
    timer.stop();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

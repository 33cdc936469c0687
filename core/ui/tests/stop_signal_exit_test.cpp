// The stop signal's end before a main window, in the test's own process
// with the end replaced: a SIGTERM or SIGINT pending in the blocked set is
// taken by the poll of the event loop and ends the run with its line; a
// poll that a main window took over leaves the signal to that window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>

#include "core/ui/stop_signal_exit.h"
#include "platform/os/stop_signals.h"

namespace core::ui {
namespace {

// Runs the event loop until the condition holds (bounded).
template <class F>
bool RunUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(StopSignalExit, APendingStopSignalEndsTheRun)
{
    sigset_t stop = os::BlockStopSignals();
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        int ended = 0;
        TStopSignalExit exit(stop, "APP", kStopSignalBeforeMainWindowText, [&] { ++ended; });
        EXPECT_TRUE(exit.Polling());
        ::raise(sig);
        EXPECT_TRUE(RunUntil([&] { return ended > 0; }));
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(exit.Polling());
        EXPECT_FALSE(os::StopSignalPending(stop)) << "the signal was taken";
    }
}

TEST(StopSignalExit, AMainWindowThatTookOverKeepsTheSignal)
{
    sigset_t stop = os::BlockStopSignals();
    int ended = 0;
    TStopSignalExit exit(stop, "APP", kStopSignalBeforeMainWindowText, [&] { ++ended; });
    TStopSignalExit::StopRunning();
    EXPECT_FALSE(exit.Polling());
    ::raise(SIGTERM);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(os::StopSignalPending(stop)) << "left for the window's own poll";
}

}  // namespace
}  // namespace core::ui

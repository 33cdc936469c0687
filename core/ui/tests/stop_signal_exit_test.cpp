// The stop signal's end before a main window, in the test's own process
// with the end replaced: a SIGTERM or SIGINT pending in the blocked set is
// taken by the poll of the event loop and ends the run with its line; a
// poll that a main window took over leaves the signal to that window; a
// run that holds the end finishes first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <csignal>

#include "core/ui/stop_signal_exit.h"
#include "platform/os/stop_signals.h"

namespace core::ui {
namespace {

// Runs the event loop past the poll's next turns: Qt fires due timers in
// order, so the poll's come before this one.
void TurnPastThePolls()
{
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds (bounded).
template <class F>
bool RunUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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
    TurnPastThePolls();
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(os::StopSignalPending(stop)) << "left for the window's own poll";
}

TEST(StopSignalExit, AHeldRunEndsFirstAndTheSignalAfterIt)
{
    sigset_t stop = os::BlockStopSignals();
    int ended = 0;
    TStopSignalExit exit(stop, "APP", kStopSignalText, [&] { ++ended; });
    {
        TStopSignalHold rebuilding;
        EXPECT_TRUE(TStopSignalHold::Held());
        ::raise(SIGTERM);
        TurnPastThePolls();
        EXPECT_EQ(ended, 0) << "not in the middle of the run";
    }
    EXPECT_FALSE(TStopSignalHold::Held());
    EXPECT_TRUE(RunUntil([&] { return ended > 0; })) << "the signal waited for the run, then ended it";
}

}  // namespace
}  // namespace core::ui

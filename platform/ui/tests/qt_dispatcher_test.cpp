// The wiring of the Qt dispatcher: calls from a worker reach the GUI thread
// through Qt's event loop, a waiting call hands its exception back, timed
// calls fire from Qt timers and cancelled ones do not, and a modal dialog
// run for a worker keeps serving calls inside its own loop. Order and
// cancellation rules themselves are pinned by the headless tests; these only
// show that Qt carries them.
#include "platform/ui/qt_dispatcher.h"

#include <QDialog>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/rtl/exceptions.h"

namespace {

TEST(QtDispatcher, WorkerPostsAndInvokesThroughTheEventLoop)
{
    ui::QtDispatcher dispatcher;
    QThread* gui = QThread::currentThread();

    std::atomic<int> postedRuns{0};
    QThread* postedRanIn = nullptr;
    int invokeResult = 0;
    std::string caught;
    std::atomic<bool> finished{false};

    std::thread worker([&] {
        dispatcher.Post([&] {
            postedRanIn = QThread::currentThread();
            ++postedRuns;
        });
        invokeResult = dispatcher.Invoke([] { return 5; });
        try {
            dispatcher.Invoke([] { throw rtl::EConvertError("не число"); });
        } catch (const rtl::EConvertError& e) {
            caught = e.what();
        }
        finished = true;
        dispatcher.Wake();
    });
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return finished.load() && postedRuns.load() == 1; }, 10000));
    worker.join();

    EXPECT_EQ(postedRanIn, gui);
    EXPECT_EQ(invokeResult, 5);
    EXPECT_EQ(caught, "не число");
}

TEST(QtDispatcher, TimedCallsFireAndCancelledOnesDoNot)
{
    ui::QtDispatcher dispatcher;
    bool cancelledRan = false;
    bool firstRan = false;
    std::atomic<bool> fromWorkerRan{false};
    // Far enough away never to fall due during the test, however slow the
    // machine: a shorter timer posted later runs first, and the older call
    // must still be cancellable after that.
    const auto cancelled = dispatcher.Post([&] { cancelledRan = true; }, 60000);
    dispatcher.Post([&] { firstRan = true; }, 1);
    ASSERT_TRUE(dispatcher.WaitUntil([&] { return firstRan; }, 10000));
    EXPECT_TRUE(dispatcher.Cancel(cancelled));
    std::thread([&] { dispatcher.Post([&] { fromWorkerRan = true; }, 30); }).join();
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return fromWorkerRan.load(); }, 10000));
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

TEST(QtDispatcher, ModalDialogForAWorkerServesCallsInsideItsLoop)
{
    ui::QtDispatcher dispatcher;
    std::atomic<int> modalResult{-1};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        modalResult = dispatcher.RunModal([&] {
            QDialog dialog;
            // Closed by a queued call, which can only run inside exec().
            dispatcher.Post([&dialog] { dialog.done(QDialog::Accepted); });
            return dialog.exec();
        });
        finished = true;
        dispatcher.Wake();
    });
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return finished.load(); }, 10000));
    worker.join();
    EXPECT_EQ(modalResult.load(), QDialog::Accepted);
}

// A wait with nothing else going on ends when its time is up. Regression:
// the loop's limit was a coarse timer, which may fire a little before the
// deadline; the loop it woke then waited for ever with nothing left to wake
// it (a connection's pause of a program starting before its main computer
// hung there).
TEST(QtDispatcher, AQuietWaitEndsAtItsTimeOut)
{
    ui::QtDispatcher dispatcher;
    for (const int ms : {100, 250, 100, 40, 300, 100, 100, 100}) {
        SCOPED_TRACE(ms);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(dispatcher.WaitUntil([] { return false; }, ms));
        EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(ms));
    }
}

}  // namespace

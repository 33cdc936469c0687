// A worker the main thread waits for while the worker waits for the main
// thread: the wait keeps the dispatcher serving, under the system clock and
// under a test's own; a bounded wait ends false while the worker still runs;
// other threads only wait. A watchdog ends the run when the two threads
// block each other, which is the fault these tests guard against.
#include "platform/rtl/served_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/tests/watchdog.h"

namespace {

using rtl::testing::Watchdog;

// A one-shot signal between the test's threads.
class Latch {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(ServedThread, JoiningInTheMainThreadServesTheWorkersCall)
{
    struct TCase {
        const char* name;
        bool testClock;
    };
    for (const TCase& c : {TCase{"system clock", false}, TCase{"test clock", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<std::int64_t> now{1000};
        Watchdog watchdog(c.name);
        rtl::testing::ScopedDispatcher dispatcher(c.testClock
                                                      ? rtl::HeadlessDispatcher::Clock([&] { return now.load(); })
                                                      : rtl::HeadlessDispatcher::Clock());
        Latch asking;
        std::atomic<bool> ran{false};
        {
            rtl::TServedThread worker;
            worker.Start([&] {
                asking.Open();
                dispatcher->Invoke([&] { ran = true; });
            });
            asking.Wait();  // the main thread has not served yet
            worker.Join();
            EXPECT_TRUE(ran.load());
            EXPECT_TRUE(worker.Finished());
            EXPECT_FALSE(worker.Joinable());
        }
    }
}

// A worker held on a latch, under a dispatcher of the system clock.
class ServedThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.Start([this] { release.Wait(); });
    }

    Watchdog watchdog{"served thread"};
    rtl::testing::ScopedDispatcher dispatcher;
    Latch release;
    rtl::TServedThread worker;
};

TEST_F(ServedThreadTest, ABoundedWaitEndsWhileTheWorkerRuns)
{
    EXPECT_TRUE(rtl::TServedThread().WaitFinished(0)) << "none started";
    EXPECT_FALSE(worker.WaitFinished(50));
    EXPECT_FALSE(worker.Finished());
    release.Open();
    EXPECT_TRUE(worker.WaitFinished(30000));
    worker.Join();
}

// A thread that is not the dispatcher's only waits: bounded, then for the end.
TEST_F(ServedThreadTest, AnotherThreadOnlyWaits)
{
    std::thread other([&] {
        EXPECT_FALSE(worker.WaitFinished(50));
        release.Open();
        worker.Join();
        EXPECT_TRUE(worker.Finished());
    });
    other.join();
    EXPECT_EQ(dispatcher->ProcessPending(), 0u) << "nothing was handed over";
}

}  // namespace

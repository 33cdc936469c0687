// The set-up-free locks: zero-filled objects must work as free locks, the
// try forms must see holders in other threads, and waits must wake or time
// out as promised. Threads hand over through the primitives themselves;
// nothing here sleeps to make an ordering happen.
#include "core/base/system/fcv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace core;

template <typename T>
void ZeroFill(T& object) {
    std::memset(static_cast<void*>(&object), 0, sizeof object);
}

// Runs f in a second thread and returns its result.
bool InOtherThread(const std::function<bool()>& f) {
    bool result = false;
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

TEST(FcvTest, GlibcDefaultInitialisersAreZeroBytes) {
    // The whole design rests on this: a zero-filled object equals the
    // default-initialised pthread object.
    const pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    const pthread_rwlock_t rw = PTHREAD_RWLOCK_INITIALIZER;
    const pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
    const unsigned char zeros[sizeof(pthread_mutex_t) + sizeof(pthread_rwlock_t) +
                              sizeof(pthread_cond_t)] = {};
    EXPECT_EQ(std::memcmp(&m, zeros, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&rw, zeros, sizeof rw), 0);
    EXPECT_EQ(std::memcmp(&cv, zeros, sizeof cv), 0);
}

TEST(FcvTest, ZeroFilledObjectsAreFreeLocks) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"exclusive lock, unlock, try", [] {
             ExclusiveLock l;
             ZeroFill(l);
             FxLock(l);
             FxUnlock(l);
             EXPECT_TRUE(FxTryLock(l));
             FxUnlock(l);
         }},
        {"exclusive lock still usable after done", [] {
             ExclusiveLock l{};
             FxLock(l);
             FxUnlock(l);
             FxDone(l);
             EXPECT_TRUE(FxTryLock(l));
             FxUnlock(l);
         }},
        {"reader/writer write side", [] {
             ReaderWriterLock rw;
             ZeroFill(rw);
             RwlWLock(rw);
             RwlWUnlock(rw);
             EXPECT_TRUE(RwlTryWLock(rw));
             RwlWUnlock(rw);
         }},
        {"reader/writer two reads in one thread", [] {
             ReaderWriterLock rw;
             ZeroFill(rw);
             RwlRLock(rw);
             EXPECT_TRUE(RwlTryRLock(rw));
             RwlRUnlock(rw);
             RwlRUnlock(rw);
             RwlDone(rw);
             EXPECT_TRUE(RwlTryWLock(rw));
             RwlWUnlock(rw);
         }},
        {"recursive lock", [] {
             RecursiveLock r;
             ZeroFill(r);
             EXPECT_EQ(RecLock(r), 1);
             EXPECT_EQ(RecUnlock(r), 0);
             RecDone(r);
         }},
        {"condition variable zero wait", [] {
             ConditionVariable cv;
             ExclusiveLock l;
             ZeroFill(cv);
             ZeroFill(l);
             FxLock(l);
             EXPECT_FALSE(CvWait(cv, l, 0));
             FxUnlock(l);
             CvDone(cv);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(FcvTest, StaticStorageLocksNeedNoInit) {
    static ExclusiveLock lock;
    static RecursiveLock rec;
    FxLock(lock);
    FxUnlock(lock);
    EXPECT_EQ(RecLock(rec), 1);
    EXPECT_EQ(RecUnlock(rec), 0);
}

TEST(FcvTest, FxTryLockSeesHolderInOtherThread) {
    ExclusiveLock l{};
    FxLock(l);
    EXPECT_FALSE(InOtherThread([&] { return FxTryLock(l); }));
    FxUnlock(l);
    EXPECT_TRUE(InOtherThread([&] {
        const bool got = FxTryLock(l);
        if (got) FxUnlock(l);
        return got;
    }));
}

TEST(FcvTest, FxLockExcludesOtherThreads) {
    ExclusiveLock l{};
    long counter = 0;  // deliberately not atomic
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                FxLock(l);
                const long seen = counter;
                counter = seen + 1;
                FxUnlock(l);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(FcvTest, RwlTryFormsTable) {
    enum class Hold { Read, Write };
    enum class Try { Read, Write };
    struct Case {
        const char* name;
        Hold held;
        Try attempt;
        bool expected;
    };
    const Case cases[] = {
        {"try write while a reader holds", Hold::Read, Try::Write, false},
        {"try read while a writer holds", Hold::Write, Try::Read, false},
        {"try write while a writer holds", Hold::Write, Try::Write, false},
        {"try read while a reader holds", Hold::Read, Try::Read, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderWriterLock rw{};
        if (c.held == Hold::Read) RwlRLock(rw);
        else RwlWLock(rw);
        const bool got = InOtherThread([&] {
            const bool ok = c.attempt == Try::Read ? RwlTryRLock(rw) : RwlTryWLock(rw);
            if (ok) {
                if (c.attempt == Try::Read) RwlRUnlock(rw);
                else RwlWUnlock(rw);
            }
            return ok;
        });
        EXPECT_EQ(got, c.expected);
        if (c.held == Hold::Read) RwlRUnlock(rw);
        else RwlWUnlock(rw);
        // Released: a writer gets in from anywhere.
        EXPECT_TRUE(InOtherThread([&] {
            const bool ok = RwlTryWLock(rw);
            if (ok) RwlWUnlock(rw);
            return ok;
        }));
    }
}

TEST(FcvTest, RwlWritersExcludeReaders) {
    ReaderWriterLock rw{};
    long a = 0, b = 0;  // a writer keeps them equal; a reader must never see them differ
    bool torn = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                RwlWLock(rw);
                ++a;
                ++b;
                RwlWUnlock(rw);
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                RwlRLock(rw);
                const bool differ = a != b;
                RwlRUnlock(rw);
                if (differ) {
                    RwlWLock(rw);
                    torn = true;
                    RwlWUnlock(rw);
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(a, 40000);
    EXPECT_EQ(b, 40000);
}

TEST(FcvTest, CvWaitTimesOutWithoutNotification) {
    struct Case {
        const char* name;
        std::uint32_t ms;
    };
    const Case cases[] = {{"zero", 0}, {"one millisecond", 1}, {"ten milliseconds", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConditionVariable cv{};
        ExclusiveLock l{};
        FxLock(l);
        EXPECT_FALSE(CvWait(cv, l, c.ms));
        // The lock is held again on return.
        EXPECT_FALSE(InOtherThread([&] { return FxTryLock(l); }));
        FxUnlock(l);
    }
}

TEST(FcvTest, NotifyWithoutWaitersIsNotRemembered) {
    ConditionVariable cv{};
    ExclusiveLock l{};
    CvNotifyOne(cv);
    CvNotifyAll(cv);
    FxLock(l);
    EXPECT_FALSE(CvWait(cv, l, 0));
    FxUnlock(l);
}

TEST(FcvTest, NotifyOneHandsOverBackAndForth) {
    ConditionVariable cv{};
    ExclusiveLock l{};
    int turn = 0;  // even: main's turn, odd: worker's turn
    bool timedOut = false;
    constexpr int kRounds = 500;
    std::thread worker([&] {
        FxLock(l);
        for (int i = 0; i < kRounds; ++i) {
            while (turn % 2 == 0)
                if (!CvWait(cv, l, kCvInfinite)) timedOut = true;
            ++turn;
            CvNotifyOne(cv);
        }
        FxUnlock(l);
    });
    FxLock(l);
    for (int i = 0; i < kRounds; ++i) {
        ++turn;
        CvNotifyOne(cv);
        while (turn % 2 == 1)
            if (!CvWait(cv, l, kCvInfinite)) timedOut = true;
    }
    FxUnlock(l);
    worker.join();
    EXPECT_EQ(turn, 2 * kRounds);
    EXPECT_FALSE(timedOut);
}

TEST(FcvTest, NotifyAllWakesEveryWaiter) {
    ConditionVariable cv{};       // waiters wait here for the go
    ConditionVariable arrived{};  // main waits here until all are waiting
    ExclusiveLock l{};
    constexpr int kWaiters = 6;
    int waiting = 0;
    bool go = false;
    int wokenByNotify = 0;
    int timedOut = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWaiters; ++t)
        threads.emplace_back([&] {
            FxLock(l);
            ++waiting;
            CvNotifyOne(arrived);
            // A generous limit only so that a broken notify fails the test
            // instead of hanging it; the wake comes long before.
            while (!go) {
                if (CvWait(cv, l, 60000)) {
                    if (go) ++wokenByNotify;
                } else {
                    ++timedOut;
                    break;
                }
            }
            FxUnlock(l);
        });
    FxLock(l);
    while (waiting < kWaiters) CvWait(arrived, l, kCvInfinite);
    // Every waiter released the lock inside CvWait, so all are waiting now.
    go = true;
    CvNotifyAll(cv);
    FxUnlock(l);
    for (auto& t : threads) t.join();
    EXPECT_EQ(wokenByNotify, kWaiters);
    EXPECT_EQ(timedOut, 0);
}

TEST(FcvTest, RecLockCountsAndReleasesOnlyAtZero) {
    RecursiveLock r{};
    auto innerFree = [&] {
        return InOtherThread([&] {
            const bool ok = FxTryLock(r.lock);
            if (ok) FxUnlock(r.lock);
            return ok;
        });
    };
    EXPECT_EQ(RecLock(r), 1);
    EXPECT_EQ(RecLock(r), 2);
    EXPECT_EQ(RecLock(r), 3);
    const std::int32_t expectedAfter[] = {2, 1, 0};
    const bool freeAfter[] = {false, false, true};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RecUnlock(r), expectedAfter[i]);
        EXPECT_EQ(innerFree(), freeAfter[i]);
    }
    EXPECT_EQ(r.owner.load(), 0u);
}

TEST(FcvTest, RecUnlockFromNonOwnerChangesNothing) {
    RecursiveLock r{};
    EXPECT_EQ(RecUnlock(r), -1);  // never locked
    EXPECT_EQ(RecLock(r), 1);
    EXPECT_TRUE(InOtherThread([&] { return RecUnlock(r) == -1; }));
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(RecUnlock(r), 0);
}

TEST(FcvTest, RecLockExcludesOtherThreads) {
    RecursiveLock r{};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                RecLock(r);
                RecLock(r);  // re-entry must not deadlock
                const long seen = counter;
                counter = seen + 1;
                RecUnlock(r);
                RecUnlock(r);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace

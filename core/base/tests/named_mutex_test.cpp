// The driver mutex: nesting in the owning thread, time-outs against
// another thread, and a named mutex shared by two objects through its
// lock file.
#include "core/base/system/named_mutex.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Lock files go to a private folder below the test's own.
class NamedMutex : public ::testing::Test {
protected:
    NamedMutex()
    {
        const std::string dir = os::testing::FreshTestFolder("named_mutex");
        ::chmod(dir.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~NamedMutex() override { ::unsetenv("XDG_RUNTIME_DIR"); }
};

TEST_F(NamedMutex, OwnerNestsOthersTimeOut)
{
    for (const char* name : {"", "tanks-test-nesting"}) {
        TMutex mutex(name);
        ASSERT_TRUE(mutex.Enter(0)) << name;
        ASSERT_TRUE(mutex.Enter(0)) << name;
        bool other = true;
        std::thread([&] { other = mutex.Enter(10); }).join();
        EXPECT_FALSE(other) << name << ": entered while held";
        mutex.Leave();
        std::thread([&] { other = mutex.Enter(10); }).join();
        EXPECT_FALSE(other) << name << ": one Leave of two released it";
        mutex.Leave();
        std::thread([&] {
            other = mutex.Enter(10);
            if (other) mutex.Leave();
        }).join();
        EXPECT_TRUE(other) << name << ": not released by the last Leave";
    }
}

TEST_F(NamedMutex, SameNameSerialisesTwoObjects)
{
    TMutex first("tanks-test-shared");
    TMutex second("tanks-test-shared");
    TMutex other("tanks-test-other");
    ASSERT_TRUE(first.Enter(0));
    EXPECT_FALSE(second.Enter(20)) << "the lock file did not keep the second object out";
    EXPECT_TRUE(other.Enter(0)) << "another name must not wait";
    other.Leave();
    first.Leave();
    EXPECT_TRUE(second.Enter(0));
    second.Leave();
}

// The outbox lock between two processes: a second one waits while the first
// holds it; a holder killed holding it leaves it free, and the next one is
// told it was abandoned; a lock given back cleanly is not.
TEST_F(NamedMutex, OutboxLockAcrossProcessesAndADeadHolder)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char held = LockOutbound(0) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;)
            ::pause();
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(held, 'y') << "the child did not get the outbox lock";
    EXPECT_FALSE(LockOutbound(0)) << "taken while another process held it";
    {
        TMutex observer("__OUTBOX_SEMAPHORE__");
        EXPECT_EQ(observer.WaitFor(20), TMutex::kTimedOut);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(observer.WaitFor(2000), TMutex::kAbandoned) << "a dead holder's lock";
        observer.Leave();
        EXPECT_EQ(observer.WaitFor(0), TMutex::kEntered) << "given back cleanly";
        observer.Leave();
    }
    EXPECT_TRUE(LockOutbound(0));
    UnlockOutbound();
}

// An outbox lock that cannot be made (the runtime folder is not private)
// is an error, not a lock held elsewhere; a usable folder again works.
TEST_F(NamedMutex, OutboxLockThatCannotBeMadeRaises)
{
    const std::string open = os::testing::FreshTestFolder("named_mutex_open");
    ::chmod(open.c_str(), 0777);
    const char* usable = ::getenv("XDG_RUNTIME_DIR");
    const std::string keep = usable ? usable : "";
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    for (int timeout : {0, -1}) {
        try {
            LockOutbound(timeout);
            ADD_FAILURE() << timeout << ": no error";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), "Ошибка создания объекта для синхронизации каталога приема почты") << timeout;
        }
    }
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    EXPECT_TRUE(LockOutbound(0));
    UnlockOutbound();
}

}  // namespace
}  // namespace core

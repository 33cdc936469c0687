// The driver mutex: nesting in the owning thread, time-outs against
// another thread, and a named mutex shared by two objects through its
// lock file.
#include "core/base/system/named_mutex.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/os/tests/test_folder.h"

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

}  // namespace
}  // namespace core

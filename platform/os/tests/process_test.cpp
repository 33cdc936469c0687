/*
 * Checks how a program finds its own executable and the module holding a given code address, and
 * how it tells its initial thread from others, using this test binary, a local function and a
 * linked library as known answers.
 */
#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/os/identity.h"
#include "platform/rtl/text.h"

namespace {

int LocalFunction() { return 42; }

TEST(Process, ExecutablePathNamesThisTestProgram)
{
    const std::string path = os::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_TRUE(rtl::text::EndsWith(path, "/platform_os_tests")) << path;
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
}

TEST(Process, ModulePathOfCodeInTheProgramIsTheProgram)
{
    EXPECT_EQ(os::ModulePathOf(reinterpret_cast<const void*>(&LocalFunction)), os::ExecutablePath());
}

TEST(Process, ModulePathOfCodeInALibraryIsTheLibrary)
{
    const std::string path = os::ModulePathOf(reinterpret_cast<const void*>(&os::ComputerName));
    EXPECT_TRUE(rtl::text::EndsWith(path, "/libplatform_os.so")) << path;
    EXPECT_EQ(path[0], '/');
}

TEST(Process, InitialThreadIsRecognised)
{
    EXPECT_TRUE(os::IsInitialThread());
    // Starts as the wrong answer, so a worker that stored nothing would fail the check.
    bool inWorker = true;
    std::thread worker([&] { inWorker = os::IsInitialThread(); });
    worker.join();
    EXPECT_FALSE(inWorker);
}

}  // namespace

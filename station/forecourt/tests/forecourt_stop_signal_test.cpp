// A stop signal before the main window ends the program at once, also out
// of a start-up box that waits for somebody to click ОК: a second copy on a
// station whose first copy runs shows "already running" (a real box, on the
// minimal platform nobody sees), SIGTERM comes, and the copy ends promptly
// with exit code 1 and its line, leaving the first copy alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "core/base/system/program_instance.h"
#include "data/db/station_demo.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

using namespace forecourt_testing;

// The exit code within the bound, or -1 (the process is then killed).
int WaitAtMost(pid_t pid, std::chrono::seconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    return -1;
}

TEST(ForecourtStopSignal, EndsTheStartAtTheAlreadyRunningBox)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_stop_box") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station", {});
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    const std::string firstErr = dir + "first.err";
    const pid_t first = StartProgram(station.StationFolder, firstErr, {"headless"});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Appears(log, "Готов к работе")) << ReadFile(firstErr);

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string err = dir + "second.err";
        const pid_t second = StartProgram(station.StationFolder, err, {}, "minimal");
        ASSERT_GT(second, 0);
        ASSERT_TRUE(Appears(err, std::string(core::kAlreadyRunningText))) << ReadFile(err);
        ASSERT_EQ(::kill(second, signal), 0);
        EXPECT_EQ(WaitAtMost(second, std::chrono::seconds(10)), 1) << "ended by the signal, not by a click\n"
                                                                   << ReadFile(err);
        EXPECT_NE(ReadFile(err).find("Получен сигнал завершения до открытия главного окна"), std::string::npos)
            << ReadFile(err);
    }

    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(WaitAtMost(first, std::chrono::seconds(60)), 0) << "the first copy went on\n" << ReadFile(firstErr);
}

}  // namespace

// The windowed program whose X display goes away under it: the X11 client
// ends the process with exit() from inside the event loop, so the
// program's own teardown never runs and only the statics' destructors do.
// None of them may touch a window of the dead display or a log another
// static closed first: the process ends with the client's status and
// without a sanitizer's report. A test build first shows its warning box,
// which the test answers with Enter as the operator would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "data/db/station_demo.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/forecourt/tests/test_display.h"

namespace {

using namespace forecourt_testing;

TEST(ForecourtDisplay, TheProgramWhoseDisplayDiesEndsWithoutASanitizerReport)
{
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0) << "Xvfb is installed by scripts/install-deps";
    const std::string dir = os::testing::FreshTestFolder("forecourt_display") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    const TDisplay display = StartXvfb(dir + "xvfb.log");
    ASSERT_GT(display.pid, 0) << ReadFile(dir + "xvfb.log");

    const std::string err = dir + "windowed.err";
    const bool testBuild = TestBuild();
    bool answered = false;
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    const std::string data = station.StationFolder + "data";
    const TListeningProgram started = StartOnFreePorts(
        2, log,
        [&](int base) { WriteLinkPorts(station.StationFolder, base); },
        [&] {
            const pid_t pid = Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station.StationFolder, "-DataDir", data, "-DbDir",
                          data + "/db"},
                         // The leak check stays off: the X11 client ends the
                         // process from inside, past the program's teardown,
                         // and the system's D-Bus and font libraries keep
                         // what they allocated; what is checked is that no
                         // destructor touches what is gone.
                         {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(display.number),
                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"},
                         {}, err);
            // The test build's warning waits for its OK before the start
            // goes on; a release build shows none.
            if (pid > 0 && testBuild) answered = AnswerTestBuildWarning(err, display.number);
            return pid;
        },
        [](int) { return std::string("Главное окно открыто"); });
    ASSERT_GT(started.pid, 0) << ReadFile(err);
    ASSERT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
    if (testBuild)
        EXPECT_TRUE(answered) << ReadFile(err);
    else
        EXPECT_EQ(ReadFile(err).find(kTestBuildWarningEcho), std::string::npos) << ReadFile(err);

    kill(display.pid, SIGKILL);
    Wait(display.pid);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && ended == 0; ++i) {
        ended = waitpid(started.pid, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(started.pid, SIGKILL);
        Wait(started.pid);
        FAIL() << "the program outlived its display by a minute\n" << ReadFile(err);
    }
    const std::string said = ReadFile(err);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal\n" << said;
    EXPECT_NE(said.find("X11 connection broke"), std::string::npos) << said;
    EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
}

}  // namespace

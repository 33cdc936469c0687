// The installation's Firebird share as the program's start takes it: a
// settings file that cannot be used stops the start with its reason before
// the station is opened.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "data/db/station_demo.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

using namespace forecourt_testing;

TEST(ForecourtProgram, AnUnusableFirebirdSettingsFileStopsTheStartWithItsReason)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_firebird_share") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station", {});
    // The port of the system's own Firebird server is refused.
    std::ofstream(station.StationFolder + "trade.ini") << "[Firebird]\nServerPort=3050\n";

    const std::string err = dir + "headless.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1200 && ended == 0; ++i) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        Wait(pid);
        FAIL() << "the program did not end: " << ReadFile(err);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << ReadFile(err);
    const std::string text = ReadFile(err);
    EXPECT_NE(text.find("неправильный порт локального сервера Firebird (ServerPort=3050)"), std::string::npos) << text;
    EXPECT_NE(text.find("Продолжение работы невозможно."), std::string::npos) << text;
    // The station was never started.
    EXPECT_EQ(ReadFile(station.StationFolder + "data/logs/forecourt.log").find("Готов к работе"), std::string::npos);
}

}  // namespace

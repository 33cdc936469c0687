// The main computer without windows backs its database up as the windowed
// run does: with the periodic backups on and none made yet, the start makes
// one at once, and the stop waits for it. The regression: the run without
// windows made no background backups at all.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace forecourt_testing;

TEST(ForecourtHeadless, BacksTheMainComputerUpInTheBackground)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_headless_backup") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station", {});
    {
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"BackupIntervalMinutes\" = 30");
    }
    const std::string archive = station.StationFolder + "backup/cur/lastbkp.packed";
    ASSERT_FALSE(fs::exists(archive));
    const std::string err = dir + "headless.err";
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Appears(log, "Готов к работе")) << ReadFile(err);
    for (int i = 0; i < 600 && !fs::exists(archive); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(archive)) << ReadFile(log);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_GT(fs::file_size(archive), 0u);
}

}  // namespace

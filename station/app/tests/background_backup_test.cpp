// The background backup on a demo station: the archive and the marker of a
// backup that ran through, the summary record, and no marker when the
// settings name no folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "data/db/station_demo.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/background_backup.h"

namespace {

namespace fs = std::filesystem;

TEST(BackgroundBackup, ArchivesInItsOwnThreadAndLeavesTheMarker)
{
    const std::string dir = os::testing::FreshTestFolder("background_backup") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    struct Row {
        const char* name;
        std::vector<std::string> folders;
        bool marker;
        const char* summary;
    } rows[] = {
        {"one archive folder", {dir + "archives"}, true, "Архивирование БД"},
        {"no folder set", {}, false, "Не заданы каталоги для архивов"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string marker = dir + "backup/cur/lastbkp.packed";
        fs::remove(marker);
        std::mutex lock;
        std::string record;
        station::TBackupJob job;
        job.dbPath = station.DbPath;
        job.markerPath = marker;
        job.relayOrder = 7;
        job.settings = [&r] { return station::TBackupSettings{r.folders, 3}; };
        job.finished = [&](const std::string& text) {
            std::lock_guard guard(lock);
            record = text;
        };
        station::TBackgroundBackup backup;
        backup.Start(job);
        ASSERT_TRUE(backup.Wait(60000));
        EXPECT_FALSE(backup.Running());
        EXPECT_EQ(fs::exists(marker), r.marker);
        std::lock_guard guard(lock);
        EXPECT_EQ(record.rfind("Архивирование БД\r\n", 0), 0u) << record;
        EXPECT_NE(record.find(r.summary), std::string::npos) << record;
        if (r.marker) {
            EXPECT_TRUE(fs::exists(dir + "archives/relay_7/station.db3")) << record;
        }
    }
}

}  // namespace

namespace {

// The periodic backups on a fake clock: at once without the marker, then
// an interval after the last one ended; the exit's backup removes the
// exit marker when a periodic one still runs.
TEST(StationBackup, PeriodicAfterTheMarkerAndAtExit)
{
    const std::string dir = os::testing::FreshTestFolder("station_backup") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    int started = 0;
    std::vector<bool> exits;
    station::TStationBackup backups([&](bool atExit) {
        ++started;
        exits.push_back(atExit);
        station::TBackupJob job;
        job.dbPath = station.DbPath;
        job.markerPath = station::BackupMarkerPath(dir, atExit);
        job.relayOrder = 1;
        job.settings = [&dir] { return station::TBackupSettings{{dir + "archives"}, 2}; };
        return job;
    });
    EXPECT_FALSE(backups.Arm(4, 0)) << "4 minutes or less: no periodic backup";
    EXPECT_EQ(started, 1) << "the marker path only was asked";
    exits.clear();
    started = 0;

    ASSERT_TRUE(backups.Arm(5, 1000));
    EXPECT_EQ(started, 2) << "no marker: a backup at once (the job asked twice: marker, then start)";
    ASSERT_TRUE(backups.Wait(60000));
    EXPECT_TRUE(fs::exists(station::BackupMarkerPath(dir, false)));
    backups.Tick(2000);  // the end is noticed: due 5 minutes later
    EXPECT_EQ(backups.NextDueMs(), 2000 + 5 * 60000);
    const int before = started;
    backups.Tick(2000 + 5 * 60000 - 1);
    EXPECT_EQ(started, before) << "not yet due";
    backups.Tick(2000 + 5 * 60000);
    EXPECT_EQ(started, before + 1);
    ASSERT_TRUE(backups.Wait(60000));

    // At exit with nothing running: a backup at exit with its own marker.
    backups.StartAtExit();
    backups.WaitEnd({});
    EXPECT_TRUE(exits.back());
    EXPECT_TRUE(fs::exists(station::BackupMarkerPath(dir, true)));
}

}  // namespace

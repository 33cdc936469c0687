// The background backup on a demo station: the archive in backup/cur,
// prev and atexit, which is also the marker of a backup that ran through,
// the summary record, and no marker when there is nothing to archive.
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
    // Twice at work, then at exit: the archive goes to backup/cur (the one
    // before to backup/prev), then to backup/atexit.
    struct Row {
        const char* name;
        bool atExit;
        const char* present;
    } rows[] = {
        {"first", false, "backup/cur/lastbkp.packed"},
        {"second", false, "backup/prev/lastbkp.packed"},
        {"at exit", true, "backup/atexit/lastbkp.packed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::mutex lock;
        std::string record;
        station::TBackupJob job;
        job.dbPath = station.DbPath;
        job.markerPath = station::BackupMarkerPath(station.StationFolder, r.atExit);
        job.stationFolder = station.StationFolder;
        job.dbFolder = station.DbFolder;
        job.tempFolder = dir;
        job.atExit = r.atExit;
        job.relayOrder = 7;
        job.finished = [&](const std::string& text) {
            std::lock_guard guard(lock);
            record = text;
        };
        station::TBackgroundBackup backup;
        backup.Start(job);
        ASSERT_TRUE(backup.Wait(60000));
        EXPECT_FALSE(backup.Running());
        EXPECT_TRUE(fs::exists(job.markerPath));
        EXPECT_TRUE(fs::exists(station.StationFolder + r.present));
        std::lock_guard guard(lock);
        EXPECT_EQ(record.rfind("Архивирование БД\r\n", 0), 0u) << record;
        EXPECT_NE(record.find("Архивирование успешно завершено."), std::string::npos) << record;
    }
    // A station folder without a database: nothing to archive, no marker.
    station::TBackupJob none;
    none.dbPath = dir + "empty.db3";
    none.markerPath = station::BackupMarkerPath(dir + "nowhere/", false);
    none.stationFolder = dir + "nowhere/";
    std::string record;
    none.finished = [&](const std::string& text) { record = text; };
    station::TBackgroundBackup backup;
    backup.Start(none);
    ASSERT_TRUE(backup.Wait(60000));
    EXPECT_FALSE(fs::exists(none.markerPath));
    EXPECT_NE(record.find("Таблицы для архивирования не найдены"), std::string::npos) << record;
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
        job.stationFolder = dir;
        job.dbFolder = station.DbFolder;
        job.tempFolder = dir;
        job.atExit = atExit;
        job.relayOrder = 1;
        return job;
    });
    EXPECT_FALSE(backups.Arm(4, 0)) << "4 minutes or less: no periodic backup";
    EXPECT_EQ(started, 1) << "the marker path only was asked";
    exits.clear();
    started = 0;

    std::vector<bool> waits;
    backups.waitMessage = [&waits](bool shown) { waits.push_back(shown); };
    ASSERT_TRUE(backups.Arm(5, 1000));
    EXPECT_EQ(started, 2) << "no marker: a backup at once (the job asked twice: marker, then start)";
    EXPECT_EQ(waits, (std::vector<bool>{true, false})) << "the wait message while the thread starts";
    ASSERT_TRUE(backups.Wait(60000));
    EXPECT_TRUE(fs::exists(station::BackupMarkerPath(dir, false)));
    backups.Tick(2000, false);  // the end is noticed: due 5 minutes later
    EXPECT_EQ(backups.NextDueMs(), 2000 + 5 * 60000);
    const int before = started;
    backups.Tick(2000 + 5 * 60000 - 1, false);
    EXPECT_EQ(started, before) << "not yet due";
    // The client workstations held (the manual backup, a shift report):
    // the due backup waits for the hold's end and then starts.
    backups.Tick(2000 + 5 * 60000, true);
    backups.Tick(2000 + 6 * 60000, true);
    EXPECT_EQ(started, before) << "held workstations: no backup";
    EXPECT_EQ(backups.NextDueMs(), 2000 + 5 * 60000) << "still due";
    backups.Tick(2000 + 6 * 60000 + 1000, false);
    EXPECT_EQ(started, before + 1);
    ASSERT_TRUE(backups.Wait(60000));

    // At exit with nothing running: a backup at exit with its own marker.
    backups.StartAtExit();
    backups.WaitEnd({});
    EXPECT_TRUE(exits.back());
    EXPECT_EQ(waits, (std::vector<bool>{true, false, true, false})) << "none at exit";
    EXPECT_TRUE(fs::exists(station::BackupMarkerPath(dir, true)));
}

}  // namespace

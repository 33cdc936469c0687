// The station database backup in the background: one archiving thread with
// its own connection to the station database (a connection is not shared
// between threads) and the station archiver (data/archive), which leaves
// "lastbkp.packed" in "backup/cur" (the one there moving to "backup/prev")
// or, at exit, in "backup/atexit": that file is also the marker the next
// start looks for. Whether a backup runs is the only state the thread
// shares with the rest of the program.
//
// The periodic schedule (TBackupSchedule) and the backup at exit decide
// when; this object runs one backup at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "data/archive/db_backup_maker.h"
#include "station/app/station_commands.h"

namespace station {

struct TBackupJob {
    std::string dbPath;         // the station database
    std::string markerPath;     // the archive the backup leaves (BackupMarkerPath)
    std::string stationFolder;  // backup/cur, prev and atexit are in it
    std::string dbFolder;       // its event and settings files are archived too
    std::string tempFolder;     // the working folder goes here
    bool atExit = false;
    std::int32_t relayOrder = 0;
    // The shop database on Firebird and the front database (absent: none).
    std::function<bool(const std::string& file, std::string& log)> firebirdBackup;
    std::function<void(bool locked)> firebirdLock;
    std::function<void(const std::string& folder)> frontBackup;
    // From the archiving thread: a table that failed, and the summary
    // record ("Архивирование БД\r\n" + summary) at the end.
    std::function<void(const std::string& table, const std::string& error)> tableFailed;
    std::function<void(const std::string& record)> finished;
};

class TBackgroundBackup {
public:
    TBackgroundBackup() = default;
    ~TBackgroundBackup();
    TBackgroundBackup(const TBackgroundBackup&) = delete;
    TBackgroundBackup& operator=(const TBackgroundBackup&) = delete;

    // Starts the thread; raises rtl::Exception while one runs.
    void Start(TBackupJob job);
    bool Running() const { return running_.load(); }
    // Waits for the thread; true when none runs any more (it is joined).
    bool Wait(std::int32_t ms);

private:
    static void Run(TBackupJob job, std::atomic<bool>& running);
    std::mutex lock_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

// The main computer's backups: periodic in the background on the station
// configuration's BackupIntervalMinutes (above 4), at once after a start
// that finds no marker of the periodic backups, and at exit. A backup that
// ends or fails to start is due again one interval later.
class TStationBackup {
public:
    // The job of a backup (at exit or not); the caller fills the paths.
    using TJobOf = std::function<TBackupJob(bool atExit)>;
    explicit TStationBackup(TJobOf jobOf) : jobOf_(std::move(jobOf)) {}

    // At start: true when the periodic backup is on; starts one at once
    // when the marker of the periodic backups is missing.
    bool Arm(std::int32_t minutes, std::int64_t nowMs);
    // The one-second tick; a due backup waits while the client workstations
    // are held (workstationsLocked) or a configuration is installed.
    void Tick(std::int64_t nowMs, bool workstationsLocked);
    bool Running() const { return backup_.Running(); }
    std::int64_t NextDueMs() const { return schedule_.NextDueMs(); }
    // The exit's backup: the marker of the backups at exit goes when a
    // periodic backup still runs (that one is not a backup at exit);
    // otherwise a backup at exit starts. Raises when it cannot start.
    void StartAtExit();
    // Waits for the running backup; serve() keeps the windows answering.
    void WaitEnd(const std::function<void()>& serve);
    // The thread of a backup that was started (tests).
    bool Wait(std::int32_t ms) { return backup_.Wait(ms); }
    // A backup not at exit shows "Cохранение БД..." through this while its
    // thread starts (true: show, false: hide); absent: nothing is shown.
    std::function<void(bool shown)> waitMessage;

private:
    void Start(bool atExit, std::int64_t nowMs);
    TJobOf jobOf_;
    TBackupSchedule schedule_;
    TBackgroundBackup backup_;
    std::int64_t lastNowMs_ = 0;
    bool periodicRunning_ = false;
};

}  // namespace station

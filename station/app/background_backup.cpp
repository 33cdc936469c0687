/*
 * Runs one backup at a time on a worker thread and decides when periodic ones start.
 * TBackgroundBackup owns the thread and the running flag; its Run works on a job moved into the
 * thread and clears the flag as its last step. TStationBackup asks its schedule in Arm and Tick,
 * launches through Start, and learns of the end by polling the flag in Tick.
 */
#include "station/app/background_backup.h"

#include <chrono>
#include <filesystem>

#include "core/base/runtime/log.h"
#include "data/archive/backup_log.h"
#include "data/configinstall/config_installer.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"

namespace station {

TBackgroundBackup::~TBackgroundBackup()
{
    // This blocks until a running backup ends: Run still refers to running_, and destroying a
    // joinable thread would terminate the program.
    std::lock_guard guard(lock_);
    if (thread_.joinable())
        thread_.join();
}

void TBackgroundBackup::Start(TBackupJob job)
{
    std::lock_guard guard(lock_);
    if (running_.load())
        throw rtl::Exception("Архивирование уже выполняется");
    // A finished thread stays joinable until joined, and assigning over a joinable one would
    // terminate the program.
    if (thread_.joinable())
        thread_.join();
    // Set before the thread exists. If it were set afterwards, a quick Run could clear it first
    // and the flag would stay true for good.
    running_ = true;
    try {
        thread_ = std::thread(&TBackgroundBackup::Run, std::move(job), std::ref(running_));
    } catch (...) {
        running_ = false;
        throw;
    }
}

bool TBackgroundBackup::Wait(std::int32_t ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Polled without the lock, every 20 ms, so the wait may overrun its time by about one step.
    // With 0 it just reports whether a backup is running.
    while (running_.load()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard guard(lock_);
    if (thread_.joinable())
        thread_.join();
    return true;
}

void TBackgroundBackup::Run(TBackupJob job, std::atomic<bool>& running)
{
    TBackupLog log;
    log.programLog = [](const std::string& text) { core::Log("BACKUP", text); };
    // An exception leaving a thread function would end the program, so failures are turned into a
    // log record here.
    try {
        db::TSqliteDeskConnection connection(job.dbPath);
        data::TBackupSources sources;
        sources.station = &connection;
        sources.dbFolder = job.dbFolder;
        sources.stationFolder = job.stationFolder;
        sources.tempFolder = job.tempFolder;
        sources.firebirdBackup = job.firebirdBackup;
        sources.firebirdLock = job.firebirdLock;
        sources.frontBackup = job.frontBackup;
        data::TDBBackupMaker maker(
            job.relayOrder, [&](const std::string& table) { log.TableStarted(table); },
            [&](const std::string& table, bool ok, const std::string& error, int) {
                log.TableEnded(table, ok, error);
                if (!ok && job.tableFailed)
                    job.tableFailed(table, error);
            },
            [&](const std::string& text, int kind) { log.Told(text, kind); }, false, sources);
        maker.MakeLastArchive(job.atExit);
        log.Result(maker.Result());
    } catch (const std::exception& e) {
        log.Failed(e.what());
    } catch (...) {
        log.Failed("");
    }
    // Called on the worker thread, after the connection is closed. It must not throw, and a Start
    // from inside it is refused because the flag is still set.
    if (job.finished)
        job.finished(log.Record());
    running = false;
}

bool TStationBackup::Arm(std::int32_t minutes, std::int64_t nowMs)
{
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no marker and does not throw.
    const bool marker = std::filesystem::exists(jobOf_(false).markerPath, ec);
    bool startNow = false;
    if (!schedule_.Arm(minutes, marker, nowMs, startNow))
        return false;
    if (startNow)
        Start(false, nowMs);
    return true;
}

void TStationBackup::Tick(std::int64_t nowMs, bool workstationsLocked)
{
    // Kept for StartAtExit, which is given no time of its own.
    lastNowMs_ = nowMs;
    // A periodic backup ended: the next is due an interval from now.
    if (periodicRunning_ && !backup_.Running()) {
        // Cleared so that one ending restarts the interval once. Failed is called here after a
        // successful backup too.
        periodicRunning_ = false;
        schedule_.Failed(nowMs);
    }
    if (schedule_.Due(nowMs, backup_.Running(), data::ConfigInstallInProgress(), workstationsLocked))
        Start(false, nowMs);
}

void TStationBackup::Start(bool atExit, std::int64_t nowMs)
{
    // Decided once, so that a message shown is also taken down. It covers the launch, not the
    // backup itself.
    const bool wait = !atExit && waitMessage;
    if (wait)
        waitMessage(true);
    schedule_.Started();
    try {
        backup_.Start(jobOf_(atExit));
        // A backup at exit is not tracked, since no further interval follows it.
        periodicRunning_ = schedule_.Enabled() && !atExit;
    } catch (...) {
        if (wait)
            waitMessage(false);
        schedule_.Failed(nowMs);
        throw;
    }
    if (wait)
        waitMessage(false);
}

void TStationBackup::StartAtExit()
{
    // A second Start would throw, so the backup under way is left to run and only the marker is
    // removed.
    if (backup_.Running()) {
        std::error_code ec;
        std::filesystem::remove(jobOf_(true).markerPath, ec);
        return;
    }
    Start(true, lastNowMs_);
}

void TStationBackup::WaitEnd(const std::function<void()>& serve)
{
    // There is no overall limit; serve runs between slices of about 100 ms.
    while (!backup_.Wait(100))
        if (serve)
            serve();
}

}  // namespace station

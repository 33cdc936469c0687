// The logic of the application object's menu commands that do more than
// open a window: the saved shift reports offered newest first, the
// background backup schedule, the log archive's name and choices, the
// revaluation documents arriving from the office and the warehouse
// program's command line. Windows and dialogs sit over these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/modules/trade_revaluations.h"
#include "platform/rtl/datetime.h"

namespace station {

// ---- Saved reports ----

struct TSavedReportChoice {
    std::string caption;  // "05.03.2024 07:09" or "Последняя инвентаризация"
    std::string path;
};

// The inventory report first when present, then the shift reports newest
// first. Empty: the caller says "Сохраненные отчеты не найдены".
std::vector<TSavedReportChoice> SavedReportChoices(const std::string& dataDir);

// ---- Background backup ----

class TBackupSchedule {
public:
    // From BackupIntervalMinutes at start: true when the background backup
    // is on (above 4 minutes); startNow tells whether to back up at once (the
    // marker of the periodic backups is missing).
    bool Arm(std::int32_t minutes, bool markerExists, std::int64_t nowMs, bool& startNow);
    // The timer tick: true when a backup is to start now.
    bool Due(std::int64_t nowMs, bool backupRunning, bool configInstalling, bool workstationsLocked) const;
    // A backup starts (the due time is cleared) or failed to (re-armed).
    void Started() { nextDueMs_ = 0; }
    void Failed(std::int64_t nowMs) { nextDueMs_ = nowMs + intervalMs_; }
    bool Enabled() const { return intervalMs_ > 0; }
    std::int64_t NextDueMs() const { return nextDueMs_; }

private:
    std::int64_t intervalMs_ = 0;
    std::int64_t nextDueMs_ = 0;
};

// The marker of the periodic backups below the station folder.
std::string BackupMarkerPath(const std::string& stationDir, bool atExit);

// ---- Log archive ----

std::string LogArchiveName(rtl::TDateTime time);  // "LogsAndTrc_yyyymmddhhnn.zip"
// The buttons of "Выберите способ сохранения"; the flash drive only when present.
std::vector<std::string> LogArchiveButtons(bool removableDrivePresent);
// Packs the "*.log" and then the "*.trc" files of the logs folder (the
// program log's own when empty) into the zip file; the paths of files too
// big for it come back. Raises when the archive cannot be written.
std::vector<std::string> ArchiveLogs(const std::string& archiveFile, const std::string& logsFolder = {});
// The message naming the files left out ("" when none).
std::string SkippedLogsMessage(const std::vector<std::string>& skipped);

// What the log archive command needs of the machine; each may be left
// empty (no removable drive, no save dialog, nothing to eject).
struct TLogArchivePorts {
    // The mount folder of a removable drive, "" when there is none.
    std::function<std::string()> removableDrive;
    // The save dialog offering the archive name; "" when no name was given.
    std::function<std::string(const std::string& name)> askFile;
    // Packs the logs into the file; the files left out come back.
    std::function<std::vector<std::string>(const std::string& file)> archive;
    // Ejects the USB drive; false when it did not go away.
    std::function<bool()> eject;
};

// "Архивация логов": the choice "Выберите способ сохранения" (hard disk,
// the outbound folder, a flash drive when one is present), the archive
// named LogArchiveName(now) and the messages. The archive written, or ""
// when none was.
std::string SaveLogArchive(rtl::TDateTime now, const std::string& outboxDir, const TLogArchivePorts& ports);

// ---- Office data to a removable medium ----

// What the copy of the office data to a removable medium needs.
struct TMediumCopyPorts {
    // The station's exchange drive setting ("DriveLetter"); "" when unset.
    std::function<std::string()> driveSetting;
    // The mount folder of a removable drive, "" when there is none.
    std::function<std::string()> removableDrive;
    // Copies the station's packages there; true when all were copied.
    std::function<bool(const std::string& medium)> copy;
    // The error box ("Ошибка").
    std::function<void(const std::string& text)> error;
};
inline constexpr const char* kNoExchangeDriveText = "Не задан диск для обмена данными";
inline constexpr const char* kNoRemovableMediumText =
    "Не найден сменный носитель. Вставьте флеш-диск и повторите копирование";
// "&Скопировать данные на внешний носитель": the drive the setting names is,
// on this system, the first removable drive mounted; without the setting or
// without a drive the operator is told and nothing is copied.
bool CopyDataToRemovableDisk(const TMediumCopyPorts& ports);

// ---- Revaluation documents from the office ----

// Applies one received file while the shift is open; the file is deleted
// in every case. True when the document was new and stored.
bool ApplyRevaluationDoc(const std::string& path, data::IRevaluationStore& store);

// The revaluation documents the loader hands over and the price
// installation that activates them, with what they need of the shop.
struct TRevaluationPorts {
    data::IRevaluationStore* store = nullptr;
    std::function<bool()> shiftOpen;
    // The revaluation installer of the shop store: true when it changed
    // ware prices.
    std::function<bool()> install;
    // Runs or stops the 30-second revaluation check timer.
    std::function<void(bool on)> checkTimer;
    // WarePricesExternallyChanged.
    std::function<void()> pricesChanged;
    // Runs the call later on the main thread (absent: at once).
    std::function<void(std::function<void()>)> queue;
    // The option RevaluateAtRelayStartOnly.
    std::function<bool()> atShiftStartOnly;
};

class TRevaluations {
public:
    explicit TRevaluations(TRevaluationPorts ports) : ports_(std::move(ports)) {}
    // A document the loader found; false: try again later (the shift is
    // closed or a check runs), the file stays. A document marked to skip is
    // taken without being applied.
    bool DocReceived(const std::string& path, bool skip);
    // Stops the timer, installs due revaluations while the shift is open
    // and runs the timer again unless revaluations wait for a shift start,
    // also after a failure (which passes on). A call during a check is
    // ignored.
    void CheckRevaluations();
    bool Checking() const { return checking_; }

private:
    TRevaluationPorts ports_;
    bool checking_ = false;
};

// The least form of the documents loader: the ".xml" files of the folder in
// name order, each handed to handler; false from the handler leaves the
// file for the next scan (try again later) and ends this one.
int ScanReceivedDocuments(const std::string& folder, const std::function<bool(const std::string&)>& handler);

// The revaluations as the program joins them on the main computer of a
// station with a shop on the trade database: the first check at start
// (unless revaluations wait for a shift start), the documents loader (a
// scan of the inbound folder, when documents are accepted automatically)
// and the check timer's tick. A failed check is logged here: it never
// reaches the event loop, and the timer runs again all the same.
class TRevaluationJoin {
public:
    // inboundFolder: the office's user files; empty: documents are not
    // accepted.
    TRevaluationJoin(TRevaluationPorts ports, std::string inboundFolder);
    void Start();
    // One scan of the folder; the number of documents handed over.
    int ScanDocuments();
    void CheckTimerTick();
    TRevaluations& Revaluations() { return revaluations_; }

private:
    void Check();

    TRevaluationPorts ports_;
    std::string inboundFolder_;
    TRevaluations revaluations_;
};

// ---- User reports ----

struct TUserReport {
    std::string caption;  // the file name without its extension
    std::string path;
};

// The "*.frf" templates of the folder "UserReports" of the station folder,
// in name order.
std::vector<TUserReport> UserReports(const std::string& stationDir);

// ---- Warehouse program ----

// The argument list (no shell): the program, "-WorkAsLocalStore" and the
// switches -SharedBDE, -1 and -2 that this program's own command line has.
std::vector<std::string> WarehouseCommandLine(const std::string& programDir, const std::vector<std::string>& ownArgs);
// The program file the warehouse launch starts.
std::string WarehouseProgram(const std::string& programDir);
// "&Склад" is offered when the shop store is the Firebird database, the
// launch is enabled, goods remainders are not hidden and the program is
// installed beside this one.
bool WarehouseLaunchShown(bool shopOnFirebird, bool enableWarehouseLaunch, bool dontShowGoodsRest,
                          bool programPresent);
// Starts it without a shell; the process id, or -1 with why set.
std::int32_t StartProgram(const std::vector<std::string>& argv, std::string& why);

}  // namespace station

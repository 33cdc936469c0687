// How the workstation program comes up before any data module exists, and
// the exception handler that stays for the life of the process.
//
// ProgramStartUp settles the process-wide state in order: the currency
// precision ("-cd0" for whole units), the shell mode, start delay,
// folders (temporary base "ATmp"), every log line under a debugger, the
// station folder as the current one,
// the station's instance lock (a second copy, or the configurator, ends
// the process with exit code 1 and the message, before any log file is
// opened), the common log "forecourt.log", the network port numbers.
// Anything raised in between ends in the fatal halt with its message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/db/station_upgrade.h"
#include "platform/db/desk_connection.h"

namespace station {

inline constexpr int kDefaultLogSizeMb = 32;
inline constexpr const char* kWrongDbVersionText =
    "Неправильная версия базы данных. Запустите Конфигуратор для обновления базы данных.";

// The log size in megabytes from the program's command line: the argument
// after an exact "-LogSize" (a word that is no number shows "Неправильный
// параметр LogSize" and counts as 32), then the switch LogSize in any form
// with that as default.
int LogSizeFromCommandLine();
// The switch StartDelay in seconds; not a number counts as 0.
int StartDelayFromCommandLine();
// The delay before the start: in shell mode the integer value
// "StartDelayInShellMode" of the user's "Software\Nirtek Systems" key (the
// switch does not count there), else the switch; 0 when none.
int StartDelaySeconds(bool shellMode);
// The common log gets its start line unless the data folder lies on a RAM
// disk and the log level is below FullLog.
bool LogStartLineWanted(int logLevel, const std::string& dataFolder);
// A run under a debugger writes every line of the log (ExtraLog) unless
// the switch -nodbglog keeps the level the command line gives.
void RaiseLogLevelUnderDebugger(bool underDebugger);

struct TStartUpHooks {
    // Waits the start delay ("Ожидание устройств и сервисов"); by default
    // the thread sleeps.
    std::function<void(int seconds)> wait;
};

void ProgramStartUp(const TStartUpHooks& hooks = {});
// ProgramStartUp's shell-mode step: the switch RunsAsShell, or this program
// as the session's shell, makes the program a shell, and a fatal halt of a
// shell powers the computer off instead of only ending the program.
void DetectShellMode();

// The database structure must be at the current version; else the message
// is shown, logged under "APP" and the program ends (fatal halt). Skipped
// after the RollbackToVer104 switch, whose start goes on at version 104.
void CheckDatabaseVersion(db::IDeskConnection& connection);

inline constexpr const char* kOldDbVersionText =
    "Версия структуры БД меньше требуемой. Произведите обновление структуры БД на главном компьютере";

// The switches of the station database upgrade at start.
struct TStationUpgradeSwitches {
    bool rollbackTo86 = false;   // RollbackToVer86
    bool rollbackTo104 = false;  // RollbackToVer104
    bool forceUpgrade = false;   // force_upgrade
    std::string udbv;            // udbv: the start version
    bool dbgupg = false;         // dbgupg: the stored step runs again
};
TStationUpgradeSwitches StationUpgradeSwitchesFromCommandLine();

enum class TUpgradeAtStart {
    goOn,        // the database is at the current version (or rolled back to 104)
    endProcess,  // rolled back to 86: the process ends with exit code 1
    tooOld,      // below the current version and not upgraded here
};

// The workstation's upgrade at start, in order: the rollback to 86 (and the
// end), the upgrade on the main computer or with force_upgrade, the
// version check, the rollback to 104. A failed upgrade raises
// EUpgradeFailed with its reason, the database as it was.
TUpgradeAtStart UpgradeStationDbAtStart(db::IDeskConnection& connection,
                                        const data::stationdb::TUpgradeSettings& settings, bool mainComputer,
                                        const TStationUpgradeSwitches& switches);

// forecourt's: the above from the command line on the station database of
// the installation, then the trade database upgrade; ends the process on a
// rollback to 86 (exit code 1), with kOldDbVersionText on an old database
// and with the reason of a failed upgrade. waitMessage shows the program's
// wait message while an upgrade runs (the upgrader's WaitMessage).
void UpgradeStationDbOrHalt(db::IDeskConnection& connection, std::function<void(bool shown)> waitMessage = {});

// The running program's exception report: logged under "APP" and shown only
// while someone is there to read it; an exception raised while one is being
// reported is logged as "RECURSIVE EXCEPTION: " and not shown; a third level
// is dropped.
class TAppExceptionHandler {
public:
    void HandleException(const std::string& message);
    // Start-up: every exception is fatal (untraced).
    [[noreturn]] void HandleStartupException(const std::string& message);

    // Called after the report with the exception's text (the application
    // objects' own handling).
    std::function<void(const std::string&)> onAppException;

private:
    std::uint8_t InRecursiveReport = 0;
    std::uint8_t InHandler = 0;
};

}  // namespace station

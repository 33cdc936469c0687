/*
 * Settles process-wide state in a fixed order, brings the station database to a usable version or
 * ends the process, and reports exceptions while the program runs. ProgramStartUp belongs before
 * the database steps, because the paths and the common log it sets up are what they use. Reading
 * the switches is kept apart from acting on them: UpgradeStationDbAtStart returns an outcome, and
 * UpgradeStationDbOrHalt turns it into an exit, a fatal halt or a normal return. DetectShellMode
 * sets how every later fatal halt behaves.
 */
#include "station/data/program_startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/shell_services.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/crash_trace.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/port_numbers.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/search_paths.h"
#include "core/drivers/nirt_driver.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "devices/serial/app_utils.h"
#include "platform/os/command_line.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "station/data/app_mode.h"

namespace station {

namespace {

// Blanks around the number are dropped, so " 5 " gives 5, while "12x" gives the fallback. The
// range is not checked: "-5" comes back as -5, and callers deal with the sign themselves.
int IntOr(const std::string& text, int fallback)
{
    std::int32_t v = 0;
    return rtl::TryStrToInt(rtl::text::Trim(text), v) ? v : fallback;
}

}  // namespace

int LogSizeFromCommandLine()
{
    const core::TLogSizeSwitch logSize = core::LogSizeSwitch(kDefaultLogSizeMb);
    if (logSize.malformed)
        core::ShowError("Неправильный параметр LogSize", "Ошибка");
    const int size = logSize.megabytes;
    // The size found first serves as the default of the second lookup. With "64" found first and
    // no other form of the switch, the text "64" passes through and gives 64. Text that is not a
    // number falls back to the constant 32, not to the size found first.
    return IntOr(core::GetParamStrValue("LogSize", std::to_string(size)), kDefaultLogSizeMb);
}

int StartDelayFromCommandLine() { return IntOr(core::GetParamStrValue("StartDelay", "0"), 0); }

int StartDelaySeconds(bool shellMode)
{
    if (!shellMode)
        return StartDelayFromCommandLine();
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        // The value is looked for after the key has opened; a missing key and a missing value both
        // mean no delay.
        if (!registry.OpenKeyReadOnly("Software\\Nirtek Systems") || !registry.ValueExists("StartDelayInShellMode"))
            return 0;
        return registry.ReadInteger("StartDelayInShellMode");
    } catch (const std::exception&) {
        // A value of another kind delays nothing.
        return 0;
    }
}

bool LogStartLineWanted(int logLevel, const std::string& dataFolder)
{
    // A station whose data lives on a RAM disk spares its memory: the start
    // line of every run is left out unless a fuller log is asked for.
    return logLevel >= core::kLogLevelFullLog || core::DriveTypeOfPath(dataFolder) != core::kDriveRamDisk;
}

void RaiseLogLevelUnderDebugger(bool underDebugger)
{
    if (underDebugger && !core::HasParamStr("nodbglog"))
        core::SetLogLevel(core::kLogLevelExtraLog);
}

void DetectShellMode()
{
    core::DetectRunsAsShell();
    // Detection has to come first, because RunsAsShell is read here for the halt mode and again in
    // ProgramStartUp to choose where the delay comes from.
    serial::SetPowerOffOnFatalHalt(core::RunsAsShell());
}

void ProgramStartUp(const TStartUpHooks& hooks)
{
    try {
        // Amounts in whole currency units with "-cd0", before anything shows
        // or rounds one.
        core::ucy::ApplyCurrencyDecimalsSwitch();
        DetectShellMode();
        // Zero and negative delays are skipped. A hook replaces the sleep entirely, so it must
        // itself block for the given seconds: start-up goes on as soon as it returns.
        if (const int delay = StartDelaySeconds(core::RunsAsShell()); delay > 0) {
            if (hooks.wait)
                hooks.wait(delay);
            else
                std::this_thread::sleep_for(std::chrono::seconds(delay));
        }
        core::SetTempDirBaseName("ATmp");
        core::InitRudPath(true, false);
        // Comes before the log is opened, since the choice of writing the start line there reads
        // the level that may be raised here.
        RaiseLogLevelUnderDebugger(core::IsDebuggerAttached());
        // A driver's error says what failed in its message; its stack
        // tells nothing more.
        static const bool driverErrorsUntraced = (core::DontTraceExceptionsOfType<core::EDriverError>(), true);
        (void)driverErrorsUntraced;
        // Relative file names resolve against the station folder from here on. A failure is thrown
        // rather than passed over, so that it reaches the fatal halt below.
        if (::chdir(os::NativePath(core::RudPath()).c_str()) != 0)
            throw rtl::Exception("Не удалось перейти в каталог выполняемых файлов");
        core::ExitIfAlreadyRunning();
        const int logSize = LogSizeFromCommandLine();
        // The size is converted from megabytes to bytes: 32 becomes 33554432.
        core::OpenCommonLog(os::JoinPath(core::GetLogDirectory(), "forecourt.log"), logSize * 1048576, true, true,
                            LogStartLineWanted(core::GetLogLevel(), core::RudDataDir()));
        core::InitPortNums(core::RudPath() + "RudPorts.ini",
                           core::IniLinesValue(core::LocalRudPathIniContent(), "SrvType"),
                           core::HasParamStr("2"));
        // The copy a restore cut short left beside the database goes.
        try {
            // Runs once the log is open, so that both outcomes can be recorded. The inner try
            // keeps a failed clean-up from reaching the outer handlers, where it would stop the
            // program.
            if (data::stationdb::RemoveRestoreLeftovers(core::RudDbDir()))
                core::Log("APP", "Удалена копия базы данных, оставшаяся от прерванного восстановления");
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Копия прерванного восстановления не удалена: ") + e.what());
        }
    } catch (const rtl::Exception& e) {
        serial::FatalHalt(e.Message(), false);
    } catch (const std::exception& e) {
        serial::FatalHalt(e.what(), false);
    }
}

void CheckDatabaseVersion(db::IDeskConnection& connection)
{
    // Only a lower version is refused; a database newer than kStationDbVersion passes.
    if (data::stationdb::GetPxDbVer(connection) >= data::stationdb::kStationDbVersion ||
        core::HasParamStr("RollbackToVer104"))
        return;
    // The log line and the dialog come before the halt, because FatalHalt does not return.
    core::Log("APP", kWrongDbVersionText);
    core::ShowError(kWrongDbVersionText, "Ошибка");
    serial::FatalHalt(kWrongDbVersionText, false);
}

TStationUpgradeSwitches StationUpgradeSwitchesFromCommandLine()
{
    TStationUpgradeSwitches s;
    s.rollbackTo86 = core::HasParamStr("RollbackToVer86");
    s.rollbackTo104 = core::HasParamStr("RollbackToVer104");
    s.forceUpgrade = core::HasParamStr("force_upgrade");
    s.udbv = core::GetParamStrValue("udbv", "");
    s.dbgupg = core::HasParamStr("dbgupg");
    return s;
}

TUpgradeAtStart UpgradeStationDbAtStart(db::IDeskConnection& connection,
                                        const data::stationdb::TUpgradeSettings& settings, bool mainComputer,
                                        const TStationUpgradeSwitches& switches)
{
    namespace sdb = data::stationdb;
    // This rollback wins over the other switches: with both rollback switches given, neither the
    // upgrade, the version check nor the rollback to 104 is reached.
    if (switches.rollbackTo86) {
        sdb::RollbackToVersion86(connection, settings);
        return TUpgradeAtStart::endProcess;
    }
    if (mainComputer || switches.forceUpgrade)
        sdb::CheckUpgradePxDB(connection, settings, switches.udbv, switches.dbgupg);
    // The version is read after the upgrade, so a database just upgraded passes. On another
    // computer without force_upgrade nothing has changed it, and an old one is reported as tooOld.
    if (sdb::GetPxDbVer(connection) < sdb::kStationDbVersion) return TUpgradeAtStart::tooOld;
    // Has to follow the version check, which would refuse a database already taken back to 104.
    if (switches.rollbackTo104) sdb::RollbackToVersion104(connection, settings);
    return TUpgradeAtStart::goOn;
}

void UpgradeStationDbOrHalt(db::IDeskConnection& connection, std::function<void(bool shown)> waitMessage)
{
    data::stationdb::TUpgradeSettings settings;
    settings.DbFolder = core::RudDbDir();
    settings.DataDir = core::RudDataDir();
    settings.WaitMessage = std::move(waitMessage);
    const TStationUpgradeSwitches switches = StationUpgradeSwitchesFromCommandLine();
    // Computer names are compared without regard to case, so "POST1" and "post1" are the same
    // machine.
    const bool mainComputer = rtl::text::SameText(core::ThisComputerName(), core::GetMainComputerName());
    TUpgradeAtStart outcome = TUpgradeAtStart::goOn;
    try {
        outcome = UpgradeStationDbAtStart(connection, settings, mainComputer, switches);
        // The trade database is touched only after the station database has passed, and under the
        // same condition as its upgrade. A rollback to 86 or an old database skips it.
        if (outcome == TUpgradeAtStart::goOn && (mainComputer || switches.forceUpgrade)) {
            data::tradedb::RegisterInstallationTradeDbUpgrade();
            data::stationdb::RunTradeDbUpgrade();
        }
    } catch (const std::exception& e) {
        core::Log("APP", e.what());
        serial::FatalHalt(e.what(), false);
    }
    // std::exit does not unwind the stack: local objects here and in the callers are not
    // destroyed.
    if (outcome == TUpgradeAtStart::endProcess) std::exit(1);
    if (outcome == TUpgradeAtStart::tooOld) {
        core::Log("APP", kOldDbVersionText);
        serial::FatalHalt(kOldDbVersionText, false);
    }
}

void TAppExceptionHandler::HandleException(const std::string& message)
{
    // InHandler marks a report in progress. If logging throws, the catch below calls this method
    // again with the flag set, so the new message takes the recursive branch; control then returns
    // here and the first report is finished.
    if (!InHandler) {
        InHandler = 1;
        try {
            core::Log(core::kLogLevelLog, "APP", message);
            if (IsAttendedMode())
                core::ShowError(message, "Ошибка");
        } catch (const rtl::Exception& e) {
            HandleException(e.Message());
        } catch (const std::exception& e) {
            HandleException(e.what());
        }
        // Cleared before the callback, so that an exception reported from inside it counts as a
        // new first-level report.
        InHandler = 0;
        if (onAppException)
            onAppException(message);
        return;
    }
    if (!InRecursiveReport) {
        InRecursiveReport = 1;
        try {
            // Whatever this last log attempt throws is swallowed, so the flag below is reset in
            // any case.
            core::Log("APP", "RECURSIVE EXCEPTION: " + message);
        } catch (...) {
        }
        InRecursiveReport = 0;
    }
}

void TAppExceptionHandler::HandleStartupException(const std::string& message) { serial::FatalHalt(message, false); }

}  // namespace station

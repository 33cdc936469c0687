// dbsetup: where the trade database lies, written as DBPath of the Firebird
// settings file (trade.ini, or the file after -ini).
#include <QApplication>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/crash_trace.h"
#include "core/ui/guarded_application.h"
#include "core/ui/stop_signal_exit.h"
#include "core/ui/qt_dialog_service.h"
#include "data/db/station_db.h"
#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"
#include "platform/os/paths.h"
#include "platform/ui/qt_translations.h"
#include "tools/dbsetup/db_setup_logic.h"
#include "tools/dbsetup/ui/db_setup_form.h"
#include "nr_build_version.h"

namespace {

// The station database of the installation, when its folders can be found,
// for the workstations the server browser offers.
std::string StationDbFile()
{
    // A station folder on a share that is not mounted offers no
    // workstations rather than a wait for the network.
    core::SetNetworkWaiter([](const std::string&, const std::function<bool()>&, std::int64_t) {});
    try {
        core::InitRudPath(false, true);
        return core::RudDbDir() + data::stationdb::kStationDbFileName;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: настройка пути к базе данных магазина");

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    // Blocked before any thread starts; the tool's window is its whole run,
    // so a stop signal ends it at once (no library's handler can take it).
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string programFolder = os::ExtractFilePath(core::ExeFileName());
    const std::string settingsFile = tools::dbsetup::ChooseSettingsFile(args, programFolder);
    // The settings file of a station lies in the station's folder.
    core::TraceIntoStationLogs(os::ExtractFilePath(settingsFile));
    core::ui::TGuardedApplication application(argc, argv);
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText);
    ui::LoadQtTranslations(application, nullptr);
    QApplication::setApplicationDisplayName(tools::dbsetup::kDbSetupCaption);
    core::ui::QtDialogService windows;
    core::SetDialogService(&windows);
    tools::dbsetup::TDbSetupLogic logic(settingsFile, core::ThisComputerName());
    logic.Load();
    tools::dbsetup::TDbSetupForm form(logic, [] {
        return tools::dbsetup::ServerChoices(core::ThisComputerName(), StationDbFile());
    });
    form.exec();
    return 0;
}

// tablemender: verify and repair of the station database's tables (the
// folder on the command line, else the installation's station folder) and
// the re-creation of the installation's Firebird shop database.
#include <QApplication>
#include <QGuiApplication>

#include <exception>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/file_version.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/crash_trace.h"
#include "core/ui/guarded_application.h"
#include "core/ui/stop_signal_exit.h"
#include "core/ui/qt_dialog_service.h"
#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "platform/ui/qt_translations.h"
#include "tools/tablemender/table_mender.h"
#include "tools/tablemender/ui/table_mender_form.h"

NR_FILE_VERSION(1, 0, 0, 0);

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    // Blocked before any thread starts; the tool's window is its whole run,
    // so a stop signal ends it at once (no library's handler can take it).
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    core::ui::TGuardedApplication application(argc, argv);
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText);
    ui::LoadQtTranslations(application, nullptr);
    QApplication::setApplicationDisplayName(tools::tablemender::kMenderTitle);
    // Offscreen a refusal at start takes its default button and ends.
    core::ui::TProgramDialogService dialogs;
    const tools::tablemender::TMenderArgs args =
        tools::tablemender::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.Error.empty()) {
        core::CustomDlg(core::TMsgDlgKind::Error, args.Error, "Ошибка", {"OK"}, 0);
        return 1;
    }
    // The installation is found as every program finds it, from -AppDir;
    // a database folder given alone names its station (db or data/db below
    // it), so the shop step reaches that station's settings file too.
    if (args.AppDir.empty() && !args.Folder.empty()) {
        const std::string station = tools::tablemender::StationFolderOfDbFolder(args.Folder);
        if (!station.empty()) {
            std::vector<std::string> line(argv, argv + argc);
            line.insert(line.end(), {"-AppDir", station});
            os::SetCommandLine(std::move(line));
        }
    }
    const std::string current = os::ExcludeTrailingSlash(os::CurrentFolder());
    std::string folder = args.Folder;
    if (folder.empty() && !args.AppDir.empty()) {
        try {
            core::InitRudPath(false, true);
            folder = os::ExcludeTrailingSlash(core::RudDbDir());
        } catch (const std::exception& e) {
            core::CustomDlg(core::TMsgDlgKind::Error, e.what(), "Ошибка", {"OK"}, 0);
            return 1;
        }
    }
    if (folder.empty())
        folder = tools::tablemender::FindDbFolder(os::GetEnv("NR_DB_DIR").value_or(""), current,
                                                  os::ExtractFileDir(core::ExeFileName()));
    const std::string logFolder =
        tools::tablemender::FindLogFolder(os::GetEnv("NR_LOGS_FOLDER").value_or(""), folder, current);
    // The station program and the configurator of this installation hold
    // its instance lock while they run; the repair waits for both to end.
    tools::tablemender::TMenderSettings settings{folder, {}, {core::MuxName()}};
    const std::string busy = tools::tablemender::StationBusyText(settings);
    if (!busy.empty()) {
        core::CustomDlg(core::TMsgDlgKind::Error, busy, "Ошибка", {"OK"}, 0);
        return 1;
    }
    tools::tablemender::TTableMenderForm form(settings, args, logFolder, tools::tablemender::InstallationShopStep());
    form.setWindowTitle(QString::fromStdString(std::string(tools::tablemender::kMenderCaption) + " вер. " +
                                               core::sysutil::FileVersionText(core::ExeFileName())));
    form.exec();
    return 0;
}

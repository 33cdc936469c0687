// pathsetter: the station folder, the server kind and a network folder's
// credentials in afspath.ini, which every program reads at start-up.
#include <QApplication>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/crash_trace.h"
#include "core/ui/guarded_application.h"
#include "core/ui/stop_signal_exit.h"
#include "core/ui/qt_dialog_service.h"
#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"
#include "platform/os/paths.h"
#include "platform/ui/qt_translations.h"
#include "tools/pathsetter/path_setter_logic.h"
#include "tools/pathsetter/ui/path_setter_form.h"
#include "nr_build_version.h"

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: настройка пути к станции");

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    // Blocked before any thread starts; the tool's window is its whole run,
    // so a stop signal ends it at once (no library's handler can take it).
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    core::TraceIntoStationLogs(core::GetParamStrValue("AppDir", os::ExtractFilePath(core::ExeFileName())));
    core::ui::TGuardedApplication application(argc, argv);
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText);
    ui::LoadQtTranslations(application, nullptr);
    QApplication::setApplicationDisplayName(tools::pathsetter::kPathSetterCaption);
    core::ui::QtDialogService windows;
    core::SetDialogService(&windows);
    // -AppDir names the program folder, as for every program of the
    // system: the station's own afspath.ini is reached without a copy of
    // the program in the station folder.
    const std::string appDir = core::GetParamStrValue("AppDir", "");
    tools::pathsetter::TPathSetterLogic logic(tools::pathsetter::ChoosePathIniFile(
        appDir.empty() ? os::ExtractFilePath(core::ExeFileName()) : appDir));
    if (const auto info = logic.Load())
        core::CustomDlg(core::TMsgDlgKind::Information, *info, "Информация", {"OK"}, 0);
    tools::pathsetter::TPathSetterForm form(logic);
    form.exec();
    return 0;
}

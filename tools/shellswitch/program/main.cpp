// shellswitch: makes a program of the system the whole session of one user
// account (the kiosk log-in), or gives the user the session back. Runs as
// root; the programs come from this program's own folder.
#include <unistd.h>
#include <pwd.h>

#include <QApplication>

#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/crash_trace.h"
#include "core/ui/guarded_application.h"
#include "core/ui/stop_signal_exit.h"
#include "core/ui/qt_dialog_service.h"
#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"
#include "platform/os/paths.h"
#include "platform/ui/qt_translations.h"
#include "tools/shellswitch/shell_switch_logic.h"
#include "tools/shellswitch/ui/shell_switch_form.h"
#include "nr_build_version.h"

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: переключение оболочки");

int main(int argc, char** argv)
{
    using namespace tools::shellswitch;
    os::SetCommandLine(argc, argv);
    // Blocked before any thread starts; the tool's window is its whole run,
    // so a stop signal ends it at once (no library's handler can take it).
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    core::ui::TGuardedApplication application(argc, argv);
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText);
    ui::LoadQtTranslations(application, nullptr);
    QApplication::setApplicationDisplayName(kShellSwitchCaption);
    core::ui::QtDialogService windows;
    core::SetDialogService(&windows);
    SwitchEnvironment env;
    env.accounts = PasswdAccounts();
    const passwd* self = ::getpwuid(::geteuid());
    env.currentUser = self ? self->pw_name : "";
    env.isAdministrator = ::geteuid() == 0;
    env.installationFolder = os::ExtractFilePath(core::ExeFileName());
    TShellSwitchLogic logic(env);
    if (const auto error = logic.StartError()) {
        core::CustomDlg(core::TMsgDlgKind::Error, *error, "Ошибка", {"OK"}, 0);
        return 1;
    }
    TShellSwitchForm form(logic);
    form.exec();
    return 0;
}

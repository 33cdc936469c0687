// reportstudio: the shift report templates of the program folder, with our
// template designer and a live preview on the station's data. With a
// template file as its one argument the designer opens on it at once.
#include <QApplication>

#include <string>
#include <vector>

#include "core/base/money/ucy.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/crash_trace.h"
#include "core/ui/guarded_application.h"
#include "core/ui/stop_signal_exit.h"
#include "core/ui/qt_dialog_service.h"
#include "data/report/qt/qt_text_metrics.h"
#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"
#include "platform/ui/qt_translations.h"
#include "tools/reportstudio/template_list_logic.h"
#include "tools/reportstudio/ui/report_studio.h"
#include "nr_build_version.h"

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: редактор шаблонов отчетов");

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    // The previews' amounts in whole currency units with "-cd0".
    core::ucy::ApplyCurrencyDecimalsSwitch();
    // Blocked before any thread starts; the tool's window is its whole run,
    // so a stop signal ends it at once (no library's handler can take it).
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    core::ui::TGuardedApplication application(argc, argv);
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText);
    ui::LoadQtTranslations(application, nullptr);
    QApplication::setApplicationDisplayName(tools::reportstudio::kStudioTitle);
    core::ui::QtDialogService windows;
    core::SetDialogService(&windows);
    // Previews laid out by the fonts they are painted in.
    report::qt::InstallQtTextMetrics();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return tools::reportstudio::RunReportStudio(args);
}

// forecourt: the operator workstation program. It starts into its main
// window; without a display (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM), or with the switch "headless", it runs headless and
// follows the pumps until SIGTERM or SIGINT. Both share the start-up: the
// process-wide start, the event hub, the station database, the station data
// module's start of work and the pump pollers. With QT_QPA_PLATFORM=offscreen
// the boxes answer themselves as headless ones do.
#include "core/base/runtime/log.h"
#include "core/base/runtime/top_level_errors.h"
#include "core/base/system/crash_trace.h"
#include "nr_build_version.h"
#include "platform/os/command_line.h"
#include "platform/os/stop_signals.h"
#include "station/app/trace_to_event_log.h"
#include "station/data/program_startup.h"
#include "station/forecourt/start/headless_run.h"
#include "station/forecourt/start/start_choice.h"
#include "station/forecourt/start/windowed_run.h"
#include "station/plugins/plugin_manager.h"

// The program's version and build stamp, read by the about window.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: рабочее место оператора");

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    station::InstallTraceToEventLog();
    station::TAppExceptionHandler handler;
    // The exceptions the top-level handlers meet are the running program's.
    core::SetTopLevelReport([&handler](const std::exception& e) { handler.HandleException(e.what()); });
    // The plug-ins hear of every exception the program reports.
    handler.onAppException = [](const std::string& message) { station::PluginManager().OnAppException(message); };
    const int code = forecourt::RunsHeadless() ? forecourt::RunHeadless(stop, handler)
                                               : forecourt::RunWindowed(argc, argv, stop, handler);
    core::SetTopLevelReport({});
    core::FinalizeLogFiles();
    return code;
}

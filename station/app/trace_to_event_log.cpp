#include "station/app/trace_to_event_log.h"

#include <atomic>
#include <mutex>

#include "core/base/system/crash_trace.h"
#include "data/events/event_log.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/plugins/plugin_manager.h"

namespace station {

namespace {

std::mutex g_logLock;
data::TEventLog* g_log = nullptr;  // guarded by g_logLock
std::atomic<bool> g_inHook{false};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// The record later, from the main thread, into the log that is current then.
void WriteLater(std::string text)
{
    rtl::UiDispatcher* ui = rtl::UiDispatcherOrNull();
    if (!ui)
        return;
    ui->Post([text = std::move(text)] {
        std::lock_guard<std::mutex> lock(g_logLock);
        if (g_log)
            g_log->LogException(text, "");
    });
}

}  // namespace

void InstallTraceToEventLog() { core::SetTraceHook(TraceToEventLog); }

void SetTraceEventLog(data::TEventLog* log)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log = log;
}

void DropTraceEventLog(const data::TEventLog* log)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_log == log)
        g_log = nullptr;
}

void TraceToEventLog(const std::vector<std::string>& lines)
{
    if (g_inHook.exchange(true))
        return;
    try {
        const std::string text = Joined(lines);
        {
            std::unique_lock<std::mutex> lock(g_logLock, std::try_to_lock);
            if (!lock.owns_lock()) {
                WriteLater(text);
            } else if (g_log) {
                if (g_log->TryLock()) {
                    try {
                        g_log->LogException(text, "");
                    } catch (...) {
                        g_log->Unlock();
                        throw;
                    }
                    g_log->Unlock();
                } else {
                    WriteLater(text);
                }
            }
        }
        // The plug-ins are loaded and unloaded by the main thread, which
        // alone calls them.
        if (rtl::InUiThread()) {
            TRudPluginManager& plugins = PluginManager();
            if (plugins.Loaded())
                plugins.OnAppException(text);
        } else if (rtl::UiDispatcher* ui = rtl::UiDispatcherOrNull()) {
            ui->Post([text] {
                TRudPluginManager& plugins = PluginManager();
                if (plugins.Loaded())
                    plugins.OnAppException(text);
            });
        }
    } catch (...) {
        // A trace that cannot be passed on is kept in its file only.
    }
    g_inHook.store(false);
}

}  // namespace station

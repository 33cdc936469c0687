#include "core/base/runtime/top_level_errors.h"

#include <mutex>
#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/crash_trace.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

std::mutex g_reportLock;
TopLevelReport g_report;

TopLevelReport CurrentReport()
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    return g_report;
}

}  // namespace

TopLevelReport SetTopLevelReport(TopLevelReport report)
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    std::swap(g_report, report);
    return report;
}

bool IsSilentAbort(const std::exception_ptr& error) noexcept
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const rtl::EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

void HandleTopLevelException() noexcept
{
    const std::exception_ptr current = std::current_exception();
    if (!current || IsSilentAbort(current))
        return;
    TraceCurrentException();
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        try {
            if (const TopLevelReport report = CurrentReport())
                report(e);
            else
                ShowError(e.what(), "Ошибка");
        } catch (...) {
            // The report's own failure must not take the program down.
        }
    } catch (...) {
        try {
            const rtl::Exception unknown("неизвестная ошибка");
            if (const TopLevelReport report = CurrentReport())
                report(unknown);
            else
                ShowError(unknown.what(), "Ошибка");
        } catch (...) {
        }
    }
}

}  // namespace core

/*
 * Traces the current exception, then rethrows it to sort it by type and pass its text on.
 */
#include "station/forecourt/start/start_failure.h"

#include <exception>

#include "core/base/system/crash_trace.h"
#include "platform/rtl/exceptions.h"

namespace forecourt {

[[noreturn]] void EndStart(station::TAppExceptionHandler& handler)
{
    core::TraceCurrentException();
    try {
        // With no exception being handled, a bare throw calls std::terminate.
        throw;
    } catch (const rtl::Exception& e) {
        handler.HandleStartupException(e.Message());
    } catch (const std::exception& e) {
        handler.HandleStartupException(e.what());
    }
    handler.HandleStartupException("неизвестная ошибка");
}

}  // namespace forecourt

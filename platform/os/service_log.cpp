// The service log sink; see service_log.h.
#include "platform/os/service_log.h"

#include <atomic>

namespace os {
namespace {

std::atomic<ServiceLogSink> g_sink{nullptr};

}  // namespace

ServiceLogSink SetServiceLogSink(ServiceLogSink sink) { return g_sink.exchange(sink); }

void ServiceLog(std::string_view tag, std::string_view message) noexcept
{
    if (ServiceLogSink sink = g_sink.load()) {
        try {
            sink(tag, message);
        } catch (...) {
            // A log that fails must not turn a reported failure into another.
        }
    }
}

}  // namespace os

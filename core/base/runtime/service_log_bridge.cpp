// The operating-system helpers' reasons (platform/os/service_log.h) go to
// the program log. The sink is set when this library loads, so every
// process that links core logs them without a start-up call; platform/os
// itself cannot reach the log, which lives above it.
#include <string_view>

#include "core/base/runtime/log.h"
#include "platform/os/service_log.h"

namespace core {
namespace {

void ToProgramLog(std::string_view tag, std::string_view message) { Log(tag, message); }

[[maybe_unused]] const bool g_registered = (os::SetServiceLogSink(&ToProgramLog), true);

}  // namespace
}  // namespace core

// Where the operating-system helpers write why a system service failed
// (a missing bus, a refused request, a drive that would not go): the
// program log once core is loaded, which registers itself as the sink when
// its library loads; nothing before that, or in a process without core.
// One plain function pointer, so a test captures the lines by putting its
// own in place.
#pragma once

#include <string_view>

namespace os {

using ServiceLogSink = void (*)(std::string_view tag, std::string_view message);

// Replaces the sink (nullptr: lines go nowhere); returns the previous one.
ServiceLogSink SetServiceLogSink(ServiceLogSink sink);
// Hands one line to the sink; never raises.
void ServiceLog(std::string_view tag, std::string_view message) noexcept;

}  // namespace os

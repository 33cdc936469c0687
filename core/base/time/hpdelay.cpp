// Busy-wait delay over the monotonic clock; see hpdelay.h.
#include "core/base/time/hpdelay.h"

#include "core/base/time/monotime.h"

namespace core::hpdelay {

void DelayMicros(std::int64_t micros)
{
    if (micros <= 0) return;
    const std::int64_t start = monotime::Current();
    const std::int64_t span = monotime::FromMicros(micros);
    while (monotime::NanosSince(start) < span) {
        // Spin: the delay is shorter than any sleep the scheduler honours.
    }
}

}  // namespace core::hpdelay

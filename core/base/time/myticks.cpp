// Millisecond tick; see myticks.h.
#include "core/base/time/myticks.h"

#include "core/base/time/monotime.h"

namespace core::myticks {

std::int64_t TickCount() { return monotime::Millis(); }

}  // namespace core::myticks

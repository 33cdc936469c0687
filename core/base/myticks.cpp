// Millisecond tick; see myticks.h.
#include "core/base/myticks.h"

#include "core/base/monotime.h"

namespace core::myticks {

std::int64_t TickCount() { return monotime::Millis(); }

}  // namespace core::myticks

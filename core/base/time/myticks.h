// A 64-bit millisecond tick from the monotonic clock, counted from the
// library's start (not the system's, unlike monotime::TickCount). The office
// link and the workstation network link measure their time-outs with it; a
// tick never wraps and never jumps when the date is set.
#pragma once

#include <cstdint>

namespace core::myticks {

std::int64_t TickCount();

}  // namespace core::myticks

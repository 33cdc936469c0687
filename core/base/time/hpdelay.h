// Busy-wait delays in microseconds, for serial line turn-around times (1500
// and 3000 us) and frame transmission times, where a sleep would overshoot by
// a scheduler tick. The processor stays busy for the whole delay, so keep it
// to a few milliseconds; anything longer belongs in a real wait.
#pragma once

#include <cstdint>

namespace core::hpdelay {

// Returns at once, without reading the clock, for 0 (or less).
void DelayMicros(std::int64_t micros);

}  // namespace core::hpdelay

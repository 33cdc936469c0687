// The clock and the waits of the dispenser lines: the tick count of the
// silence rules, the busy waits around RS-485 direction changes and the
// pauses before frames. Every protocol driver takes them from here, so a
// test or the bench installs one clock for all of them and checks the RTS
// sequence to the microsecond without sleeping.
//
// The real timing reads the system tick count (which the tests' fake clock
// also moves), busy-waits on the monotonic clock and sleeps through the
// pump pacing.
#pragma once

#include <cstdint>

namespace pumps {

class LineTiming {
public:
    virtual ~LineTiming() = default;
    // Milliseconds of the system tick count.
    virtual std::int64_t TickMs();
    // A busy wait for line turn-around times.
    virtual void BusyWaitMicros(std::int64_t micros);
    virtual void SleepMs(std::int32_t ms);
};
// Installs timing (nullptr: the real one); returns the previous one
// (nullptr for the real one).
LineTiming* SetLineTiming(LineTiming* timing);
LineTiming& CurrentLineTiming();

}  // namespace pumps

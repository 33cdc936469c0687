// The clock and the waits of the serial frame layers (the Modbus RTU master
// and the nirt frame exchange): the milliseconds the inter-frame gap is
// measured on, the busy waits around RS-485 direction changes and the
// sleeps while a frame leaves the line or a collision settles. A fuzz
// target or a test installs its own, whose clock moves by what is waited,
// and runs thousands of exchanges a second; a real line keeps the real one.
#pragma once

#include <cstdint>

namespace serial {

class LineWaits {
public:
    virtual ~LineWaits() = default;
    // Milliseconds of the monotonic clock (which the tests' fake clock also
    // moves).
    virtual std::int64_t Millis();
    // A busy wait for line turn-around times.
    virtual void BusyWaitMicros(std::int64_t micros);
    // Nothing for 0 or less.
    virtual void SleepMs(std::int64_t ms);
};
// Installs waits (nullptr: the real ones); returns the previous ones
// (nullptr for the real ones).
LineWaits* SetLineWaits(LineWaits* waits);
LineWaits& CurrentLineWaits();

}  // namespace serial

// The system clocks every time measurement starts from, and the one place
// that sets the wall clock.
//
// The monotonic and boot clocks never jump when someone sets the date; the
// boot clock also keeps counting while the computer sleeps, which is what
// "time since the system started" means to the rest of the code. Setting the
// clock is a direct clock_settime today; it is meant to move to systemd's
// timedated, so it sits behind a replaceable function that tests swap out
// instead of touching the real clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace os {

// CLOCK_MONOTONIC in nanoseconds (stops while the system sleeps).
std::int64_t MonotonicNanos();
// CLOCK_BOOTTIME in nanoseconds since the system started, sleep included.
std::int64_t BootNanos();

// Sets the wall clock (UTC). False on failure with the error in
// os::GetLastError() (EPERM without the right to set the time, EINVAL for a
// time the kernel rejects).
bool SetWallClock(const timespec& utc);

// What SetWallClock runs; the default calls clock_settime(CLOCK_REALTIME).
// Replacing it is a start-up or test step, not guarded against concurrent
// callers. Returns the previous function; an empty function restores the
// default.
using WallClockSetter = std::function<bool(const timespec& utc)>;
WallClockSetter ReplaceWallClockSetter(WallClockSetter setter);

}  // namespace os

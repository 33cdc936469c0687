// The one monotonic clock behind every time-out, deadline, polling interval
// and elapsed-time measurement: nanoseconds since this library started,
// unaffected by anyone setting the date.
//
// A stamp is a signed 64-bit nanosecond count from the library's own zero
// point (the first reading when the library loads), so stamps never travel
// to other processes or into stored data. A deadline is a stamp in the
// future; kNever (the largest 64-bit value) is a deadline that never comes.
// The source is CLOCK_BOOTTIME, which keeps counting while the computer
// sleeps, read through the vDSO without a system call. Arithmetic saturates
// at the 64-bit limits instead of wrapping, so an absurd time-out becomes
// "never" rather than a deadline in the past.
//
// Tests replace the source with SetClockSource and advance it themselves;
// nothing here may cache a reading across calls, or that seam stops working.
#pragma once

#include <cstdint>
#include <limits>

namespace core::monotime {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// Nanoseconds since the library started (the same value under both names).
std::int64_t Current();
std::int64_t Nanos();
// Nanoseconds since the operating system started.
std::int64_t NanosSinceOsStart();
std::int64_t NanosSince(std::int64_t stamp);
std::int64_t Micros();
std::int64_t Millis();

std::int64_t ToMillis(std::int64_t nanos);  // truncated toward zero
std::int64_t FromMillis(std::int64_t millis);
std::int64_t FromMicros(std::int64_t micros);

std::int64_t MillisSince(std::int64_t stamp);
double SecondsSinceFloat(std::int64_t stamp);
// Whole seconds, halves to the even neighbour (2.5 s -> 2, 3.5 s -> 4).
std::int64_t SecondsSince(std::int64_t stamp);

// Time left until a deadline, 0 once it has passed.
std::int64_t NanosRemains(std::int64_t deadline);
std::int64_t MillisRemains(std::int64_t deadline);
std::int32_t MillisRemainsInt(std::int64_t deadline);  // at most 2147483647
bool Reached(std::int64_t deadline);
// A time-out in milliseconds for poll/epoll_wait and our own waits: -1
// (infinite) for the deadline 0 and for a deadline too far for an int,
// otherwise the milliseconds left.
std::int32_t TimeoutForDeadline(std::int64_t deadline);

std::int64_t AddMillis(std::int64_t stamp, std::int64_t millis);
std::int64_t AfterMillis(std::int64_t millis);
// A deadline millis from now; a negative time-out means kNever.
std::int64_t DeadlineAfterMillis(std::int64_t millis);
std::int64_t AfterSeconds(std::int32_t seconds);
// Milliseconds since the operating system started.
std::int64_t TickCount();

// The source of NanosSinceOsStart: nanoseconds since the system started.
// Tests install a function they advance by hand; nullptr restores the
// system clock. Returns the previous source (nullptr for the system's). The
// zero point stays where the library started, so a test source should start
// from a real NanosSinceOsStart() reading.
using ClockSource = std::int64_t (*)();
ClockSource SetClockSource(ClockSource source);

}  // namespace core::monotime

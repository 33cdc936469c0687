// Monotonic clock arithmetic over CLOCK_BOOTTIME; see monotime.h for the
// stamp and deadline rules. Every subtraction and scaling saturates: stamps
// come from callers, and a wrapped deadline would fire at once or never.
#include "core/base/time/monotime.h"

#include <atomic>

#include "platform/os/clock.h"

namespace core::monotime {

namespace {

constexpr std::int64_t kNanosPerMilli = 1000000;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Null stands for the system clock.
std::atomic<ClockSource> gSource{nullptr};
// The zero point: the first reading when the library loads.
const std::int64_t gStartOffset = os::BootNanos();

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which limit was crossed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kNever : kMin;
    return r;
}

std::int64_t SaturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    // A difference overflows only with opposite signs; subtracting a negative b can then only run
    // past the upper limit.
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kNever : kMin;
    return r;
}

std::int64_t SaturatingMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kMin : kNever;
    return r;
}

}  // namespace

ClockSource SetClockSource(ClockSource source)
{
    // The exchange hands back the previous source in one step, so a test can put it back
    // afterwards.
    return gSource.exchange(source, std::memory_order_acq_rel);
}

std::int64_t NanosSinceOsStart()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the source in between.
    const ClockSource source = gSource.load(std::memory_order_acquire);
    return source ? source() : os::BootNanos();
}

std::int64_t Current() { return SaturatingSub(NanosSinceOsStart(), gStartOffset); }
std::int64_t Nanos() { return Current(); }
std::int64_t NanosSince(std::int64_t stamp) { return SaturatingSub(Current(), stamp); }
std::int64_t Micros() { return Current() / 1000; }
std::int64_t Millis() { return Current() / kNanosPerMilli; }

std::int64_t ToMillis(std::int64_t nanos) { return nanos / kNanosPerMilli; }
std::int64_t FromMillis(std::int64_t millis) { return SaturatingMul(millis, kNanosPerMilli); }
std::int64_t FromMicros(std::int64_t micros) { return SaturatingMul(micros, 1000); }

std::int64_t MillisSince(std::int64_t stamp) { return NanosSince(stamp) / kNanosPerMilli; }

double SecondsSinceFloat(std::int64_t stamp) { return static_cast<double>(NanosSince(stamp)) / 1e9; }

std::int64_t SecondsSince(std::int64_t stamp)
{
    // Rounded on the integer nanoseconds, so that an exact half really is one.
    const std::int64_t nanos = NanosSince(stamp);
    std::int64_t whole = nanos / 1000000000;
    const std::int64_t rest = nanos % 1000000000;
    // Comparing twice the rest with a full second avoids fractions. For 3.5 s, whole is 3 and
    // twice is exactly 1000000000; 3 is odd, so it becomes 4. For -1.5 s, -1 becomes -2.
    const std::int64_t twice = (rest < 0 ? -rest : rest) * 2;
    if (twice > 1000000000 || (twice == 1000000000 && whole % 2 != 0))
        whole += rest < 0 ? -1 : 1;
    return whole;
}

std::int64_t NanosRemains(std::int64_t deadline)
{
    const std::int64_t left = SaturatingSub(deadline, Current());
    return left < 0 ? 0 : left;
}

// Truncates, so the last 999999 ns before a deadline already count as 0 ms although Reached is
// still false.
std::int64_t MillisRemains(std::int64_t deadline) { return NanosRemains(deadline) / kNanosPerMilli; }

std::int32_t MillisRemainsInt(std::int64_t deadline)
{
    const std::int64_t ms = MillisRemains(deadline);
    return ms > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                         : static_cast<std::int32_t>(ms);
}

bool Reached(std::int64_t deadline) { return Current() >= deadline; }

std::int32_t TimeoutForDeadline(std::int64_t deadline)
{
    // Must come first: as an ordinary stamp 0 is long past and would give a time-out of 0 instead
    // of an endless wait.
    if (deadline == 0) return -1;
    const std::int64_t ms = MillisRemains(deadline);
    if (ms > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(ms);
}

std::int64_t AddMillis(std::int64_t stamp, std::int64_t millis)
{
    return SaturatingAdd(stamp, FromMillis(millis));
}

std::int64_t AfterMillis(std::int64_t millis) { return AddMillis(Current(), millis); }

std::int64_t DeadlineAfterMillis(std::int64_t millis)
{
    // AfterMillis would turn -1 into a deadline one millisecond ago, so negative values are caught
    // here.
    return millis < 0 ? kNever : AfterMillis(millis);
}

std::int64_t AfterSeconds(std::int32_t seconds)
{
    // A 32-bit count of seconds times 1000000000 stays below 2.15e18 and fits 64 bits, so only the
    // addition needs to saturate.
    return SaturatingAdd(Current(), static_cast<std::int64_t>(seconds) * 1000000000);
}

// Counts from the system's start, so the result must not be mixed with Millis or with stamps.
std::int64_t TickCount() { return NanosSinceOsStart() / kNanosPerMilli; }

}  // namespace core::monotime

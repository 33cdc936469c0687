// System clocks and the wall-clock setter; see clock.h for why setting goes
// through a replaceable function.
#include "platform/os/clock.h"

#include <cerrno>
#include <utility>

#include "platform/os/last_error.h"

namespace os {

namespace {

std::int64_t ReadClock(clockid_t id)
{
    timespec ts{};
    // Both clocks exist on every kernel we run on; a failure would leave 0.
    clock_gettime(id, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool SetWithClockSettime(const timespec& utc)
{
    if (clock_settime(CLOCK_REALTIME, &utc) == 0) return true;
    CaptureErrno();
    return false;
}

WallClockSetter& Setter()
{
    static WallClockSetter setter = SetWithClockSettime;
    return setter;
}

}  // namespace

std::int64_t MonotonicNanos() { return ReadClock(CLOCK_MONOTONIC); }

std::int64_t BootNanos() { return ReadClock(CLOCK_BOOTTIME); }

bool SetWallClock(const timespec& utc)
{
    SetLastError(0);
    return Setter()(utc);
}

WallClockSetter ReplaceWallClockSetter(WallClockSetter setter)
{
    WallClockSetter previous = std::move(Setter());
    Setter() = setter ? std::move(setter) : WallClockSetter(SetWithClockSettime);
    return previous;
}

}  // namespace os

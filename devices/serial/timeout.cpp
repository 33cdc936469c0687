// Time-outs on the monotonic millisecond clock (see the header).
#include "devices/serial/timeout.h"

#include "core/base/time/monotime.h"

namespace serial {

// Keeps a time-out as a start tick, a duration and an optional frozen tick, and works out the
// state afresh on each query. Each operation runs through Locked, so a subclass that overrides
// Lock and Unlock makes it atomic.
std::uint32_t TimeoutClockMillis()
{
    return static_cast<std::uint32_t>(core::monotime::TickCount());
}

template <class F>
auto TSimpleTimeout::Locked(F body)
{
    struct Guard {
        TSimpleTimeout& owner;
        explicit Guard(TSimpleTimeout& o) : owner(o) { owner.Lock(); }
        ~Guard() { owner.Unlock(); }
    } guard(*this);
    return body();
}

void TSimpleTimeout::Start(std::int32_t ms)
{
    Locked([&] {
        started_ = true;
        paused_ = false;
        duration_ = ms;
        startTime_ = TimeoutClockMillis();
    });
}

int TSimpleTimeout::GetState()
{
    return Locked([&] {
        if (!started_)
            return kTimeoutNotStarted;
        const std::uint32_t now = paused_ ? pauseTime_ : TimeoutClockMillis();
        // Unsigned subtraction survives the 32-bit wrap: a start at 0xFFFFFFF0 read at 0x10 gives
        // 0x20, so 32 ms have elapsed.
        const auto elapsed = static_cast<std::int32_t>(now - startTime_);
        return duration_ == -1 || elapsed < duration_ ? kTimeoutRunning : kTimeoutExpired;
    });
}

bool TSimpleTimeout::IsStarted()
{
    return Locked([&] { return started_; });
}

bool TSimpleTimeout::IsPaused()
{
    return Locked([&] { return paused_; });
}

void TSimpleTimeout::Pause()
{
    Locked([&] {
        // A second Pause must not move pauseTime_, since GetState measures up to it.
        if (started_ && !paused_) {
            pauseTime_ = TimeoutClockMillis();
            paused_ = true;
        }
    });
}

void TSimpleTimeout::Stop()
{
    Locked([&] {
        started_ = false;
        paused_ = false;
        duration_ = 0;
    });
}

}  // namespace serial

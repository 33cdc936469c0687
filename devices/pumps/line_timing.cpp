// The dispenser lines' clock and waits; see the header.
#include "devices/pumps/line_timing.h"

#include <atomic>

#include "core/base/time/hpdelay.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/pump_wait.h"

namespace pumps {

namespace {

LineTiming g_realTiming;
std::atomic<LineTiming*> g_timing{&g_realTiming};

}  // namespace

std::int64_t LineTiming::TickMs()
{
    return core::monotime::TickCount();
}

void LineTiming::BusyWaitMicros(std::int64_t micros)
{
    core::hpdelay::DelayMicros(micros);
}

void LineTiming::SleepMs(std::int32_t ms)
{
    // PumpSleep takes an unsigned count, so a negative ms would turn into a very long wait; zero
    // and below return at once.
    if (ms > 0) PumpSleep(static_cast<std::uint32_t>(ms));
}

LineTiming* SetLineTiming(LineTiming* timing)
{
    // The pointer is borrowed: timing has to outlive its installation, as CurrentLineTiming hands
    // out a reference to it.
    LineTiming* previous = g_timing.exchange(timing != nullptr ? timing : &g_realTiming);
    return previous == &g_realTiming ? nullptr : previous;
}

LineTiming& CurrentLineTiming()
{
    return *g_timing.load();
}

}  // namespace pumps

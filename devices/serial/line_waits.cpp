// The serial frame layers' clock and waits; see the header.
#include "devices/serial/line_waits.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/time/hpdelay.h"
#include "core/base/time/monotime.h"

namespace serial {

namespace {

LineWaits g_realWaits;
// Never null, as SetLineWaits puts the real waits in place of nullptr; CurrentLineWaits relies on
// this. The object is not owned, so it must live until other waits are installed.
std::atomic<LineWaits*> g_waits{&g_realWaits};

}  // namespace

std::int64_t LineWaits::Millis()
{
    return core::monotime::Millis();
}

void LineWaits::BusyWaitMicros(std::int64_t micros)
{
    core::hpdelay::DelayMicros(micros);
}

void LineWaits::SleepMs(std::int64_t ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LineWaits* SetLineWaits(LineWaits* waits)
{
    LineWaits* previous = g_waits.exchange(waits != nullptr ? waits : &g_realWaits);
    // The real waits are reported as nullptr, so handing the result back to SetLineWaits restores
    // them.
    return previous == &g_realWaits ? nullptr : previous;
}

LineWaits& CurrentLineWaits()
{
    return *g_waits.load();
}

}  // namespace serial

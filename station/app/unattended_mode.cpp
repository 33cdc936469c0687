/*
 * Does one round of the timer's work on each Tick: it asks the hooks for the present state, tries
 * automatic mode first, and only on an unattended station goes on to the restart, the overflowed
 * pumps and the shift. The one thing kept between rounds is the busy flag, which RunShift holds
 * while a shift opens or closes, so a Tick that arrives meanwhile stops before that work. An unset
 * hook answers with the fallback given at its call.
 */
#include "station/app/unattended_mode.h"

#include <cmath>

#include "station/data/station_data.h"

namespace station {

namespace {

template <class T, class F>
T Ask(const F& f, T fallback)
{
    return f ? f() : fallback;
}

}  // namespace

bool ShiftDueByDuration(rtl::TDateTime start, rtl::TDateTime now, std::int32_t relayDurationMinutes)
{
    // The small addend keeps a whole minute from being floored to the one before by the inexact
    // day fractions. The comparison is strict: with 480 minutes, a shift begun at 10:00 is not due
    // at 18:00 but is at 18:01.
    const double minutes = std::floor((now.Value() - start.Value()) * 24.0 * 60.0 + 1e-9);
    return minutes > relayDurationMinutes;
}

void TUnattendedTimer::RunShift(const std::function<void()>& work)
{
    if (!work)
        return;
    busy_ = true;
    try {
        work();
    } catch (...) {
        // Cleared on an exception as well, otherwise later ticks would stop at the busy check for
        // good.
        busy_ = false;
        throw;
    }
    busy_ = false;
}

void TUnattendedTimer::Tick()
{
    const std::int32_t idleMinutes = Ask(hooks_.idleMinutesForBotMode, 0);
    // Whole minutes are compared: with a limit of 5, 299 idle seconds give 4 and do nothing, 300
    // give 5 and start the mode.
    if (Ask(hooks_.appMode, std::uint8_t{0}) == 0 && idleMinutes > 0 && !Ask(hooks_.automaticMode, false) &&
        Ask(hooks_.idleSeconds, std::int64_t{0}) / 60 >= idleMinutes) {
        if (hooks_.startBotMode)
            hooks_.startBotMode();
        return;
    }
    // Without the attended hook the station counts as attended, so nothing below runs by mistake.
    if (Ask(hooks_.attended, true) || Ask(hooks_.terminating, false) || busy_)
        return;

    if (Ask(hooks_.dispenseLock, std::uint8_t{0}) == kDispenseLockRestart) {
        std::string message;
        if (hooks_.canExit && hooks_.canExit(message) && hooks_.reboot)
            hooks_.reboot();
    }

    if (hooks_.pumps)
        for (const TOverflowPump& p : hooks_.pumps())
            if (p.overflow && p.msInState > kOverflowCancelMs && hooks_.cancelStart)
                hooks_.cancelStart(p.id);

    std::int32_t minutes = Ask(hooks_.relayDurationMinutes, 0);
    if (minutes == 0 && Ask(hooks_.workplaceType, 0) == 4)
        minutes = kPaymentTerminalRelayMinutes;
    if (minutes <= 0)
        return;
    const std::uint8_t state = Ask(hooks_.relayState, std::uint8_t{0});
    // States 2 and 3 match neither branch, so a shift already opening or closing is left alone
    // until a later round.
    if (state == 1) {
        if (hooks_.shiftDue && hooks_.shiftDue(minutes) && !Ask(hooks_.anyPumpBusy, false) &&
            (!Ask(hooks_.selfServiceTerminal, false) ||
             (Ask(hooks_.mainComputer, true) && Ask(hooks_.terminalServiceMenu, false))))
            RunShift(hooks_.closeRelay);
    } else if (state == 0) {
        RunShift(hooks_.openRelay);
    }
}

}  // namespace station

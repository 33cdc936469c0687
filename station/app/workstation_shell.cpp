/*
 * Connects the unattended timer to the live station. ReadShellSettings takes one configuration
 * row, and UnattendedHooksFor turns it, the data module and the optional parts into the closures
 * the timer calls on every tick. Settings and plain values are copied into the closures, while the
 * data module, exit controller and shield are held by pointer and must outlive the hooks. Pump,
 * shift and mode state is asked for anew at each call.
 */
#include "station/app/workstation_shell.h"

#include <algorithm>
#include <cmath>

#include "core/base/system/system_helpers.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/pump.h"
#include "station/app/exit_logic.h"
#include "station/app/screen_shield.h"
#include "station/data/app_mode.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace station {

TShellSettings ReadShellSettings(db::IDeskConnection& connection)
{
    TShellSettings s;
    const db::TDeskRows rows = connection.Query("SELECT * FROM \"afscfg\" LIMIT 1");
    // With no row the defaults stay: zero idle minutes keep automatic mode off, and a zero length
    // means no shift automation except on workplace type 4, which then gets its own length.
    if (rows.Rows.empty())
        return s;
    const TRowView r(rows, 0);
    s.relayDurationMinutes = r.IntOr("RelayDurationMinutes", 0);
    s.idleMinutesForBotMode = r.IntOr("IdleMinutesForBotMode", 0);
    s.relayChangeSchedule = r.Text("RelayChangeSchedule");
    return s;
}

TUnattendedHooks UnattendedHooksFor(TData& data, const TShellSettings& settings, const TShellParts& parts)
{
    TUnattendedHooks h;
    TData* d = &data;
    h.appMode = [] { return GetAppMode(); };
    h.idleMinutesForBotMode = [m = settings.idleMinutesForBotMode] { return m; };
    h.automaticMode = [] { return AutomaticMode(); };
    h.idleSeconds = [] { return core::sysutil::IdleSeconds(); };
    // The hook stays unset without a shield, and the timer tests for that. ModalWindowActive is
    // asked when the mode starts, not when the hooks are built.
    if (parts.shield)
        h.startBotMode = [shield = parts.shield] { shield->StartBotMode(false, shield->ModalWindowActive()); };
    h.attended = [] { return IsAttendedMode(); };
    TExitController* exit = parts.exit;
    h.terminating = [exit] { return exit && exit->Terminating(); };
    h.dispenseLock = [] { return GetDispenseLock(); };
    h.canExit = [d](std::string& message) {
        TExitChecks checks;
        checks.anyPumpBusy = [d] { return d->AnyPumpBusy(); };
        // The check answers true when nothing stands in the way, and that is passed on as an empty
        // text; otherwise the refusal it filled in is the answer.
        checks.fuelDeliveryRefusal = [d] {
            std::string refusal;
            return d->Notices().Logistics().CheckNoFuelDeliveries("Выход из программы", refusal, false) ? std::string()
                                                                                                      : refusal;
        };
        return CanExit(checks, message);
    };
    if (exit)
        h.reboot = [exit] {
            // The forced flag is set first, so that it is already in place when Terminate runs.
            exit->SetForcedExit(true);
            exit->Terminate(kExitReboot);
        };
    h.pumps = [d] {
        std::vector<TOverflowPump> out;
        // One reading of the clock serves all pumps, so their times in state are comparable within
        // a list.
        const std::int64_t now = core::monotime::Current();
        for (pumps::TPump* p : d->Forecourt().pumps.Items())
            out.push_back({p->ID(), p->GetCtlState() == pumps::psOverflow,
                           core::monotime::ToMillis(now - p->LastStateTime)});
        return out;
    };
    h.cancelStart = [d](std::int32_t id) {
        // Looked up again by id, as the list the timer walks holds only copied values; a pump no
        // longer found is skipped.
        if (pumps::TPump* p = d->Forecourt().pumps.Find(id))
            p->CancelStart();
    };
    h.relayDurationMinutes = [m = settings.relayDurationMinutes] { return m; };
    h.workplaceType = [t = parts.workplaceType] { return t; };
    h.relayState = [d] { return d->GetRelayState(); };
    // The schedule text is parsed once, here, and the closure keeps the result.
    h.shiftDue = [d, schedule = TimesOfDayScheduler(settings.relayChangeSchedule)](std::int32_t minutes) {
        const std::optional<rtl::TDateTime> start = d->Shift().startTime;
        if (!start)
            return false;
        const rtl::TDateTime now = d->ShiftServices().Clock().Now();
        // A schedule with entries decides alone and the length is ignored. The timer still asks
        // only when the length it passes is above zero.
        if (!schedule.Schedule().IsEmpty())
            return schedule.ShootTimeBetween(*start, now);
        return ShiftDueByDuration(*start, now, minutes);
    };
    h.anyPumpBusy = [d] { return d->AnyPumpBusy(); };
    h.selfServiceTerminal = [s = parts.selfServiceTerminal] { return s; };
    h.mainComputer = [d] { return d->IsMainComputer(); };
    h.terminalServiceMenu = [] { return PaymentTerminalServiceMenu(); };
    h.closeRelay = [d] { d->CloseRelay(); };
    h.openRelay = [d] { d->OpenRelay(); };
    return h;
}

}  // namespace station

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
    if (rows.Rows.empty())
        return s;
    const TRowView r(rows, 0);
    s.relayDurationMinutes = r.IntOr("RelayDurationMinutes", 0);
    s.idleMinutesForBotMode = r.IntOr("IdleMinutesForBotMode", 0);
    s.relayChangeSchedule = r.Text("RelayChangeSchedule");
    return s;
}

TTimeScheduler::TTimeScheduler(const std::string& text)
{
    std::string token;
    auto flush = [&] {
        const std::size_t colon = token.find(':');
        if (colon != std::string::npos && colon > 0 && colon <= 2 && token.size() - colon - 1 == 2) {
            bool digits = true;
            for (std::size_t i = 0; i < token.size(); ++i)
                digits = digits && (i == colon || (token[i] >= '0' && token[i] <= '9'));
            if (digits) {
                const int h = std::stoi(token.substr(0, colon)), m = std::stoi(token.substr(colon + 1));
                if (h < 24 && m < 60)
                    minutes_.push_back(h * 60 + m);
            }
        }
        token.clear();
    };
    for (char c : text) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            flush();
        else
            token += c;
    }
    flush();
    std::sort(minutes_.begin(), minutes_.end());
    minutes_.erase(std::unique(minutes_.begin(), minutes_.end()), minutes_.end());
}

bool TTimeScheduler::ItIsActionTime(rtl::TDateTime since, rtl::TDateTime now) const
{
    if (now.Value() <= since.Value())
        return false;
    // Whole minutes since the day of since began, for both moments.
    const double day = std::floor(since.Value());
    const auto minuteOf = [day](rtl::TDateTime t) {
        return static_cast<std::int64_t>(std::floor((t.Value() - day) * 1440.0 + 1e-7));
    };
    const std::int64_t from = minuteOf(since), to = minuteOf(now);
    for (std::int64_t d = 0; d * 1440 <= to; ++d)
        for (std::int32_t m : minutes_) {
            const std::int64_t at = d * 1440 + m;
            if (at > from && at <= to)
                return true;
        }
    return false;
}

TUnattendedHooks UnattendedHooksFor(TData& data, const TShellSettings& settings, const TShellParts& parts)
{
    TUnattendedHooks h;
    TData* d = &data;
    h.appMode = [] { return GetAppMode(); };
    h.idleMinutesForBotMode = [m = settings.idleMinutesForBotMode] { return m; };
    h.automaticMode = [] { return AutomaticMode(); };
    h.idleSeconds = [] { return core::sysutil::IdleSeconds(); };
    if (parts.shield)
        h.startBotMode = [shield = parts.shield] { shield->StartBotMode(false, false); };
    h.attended = [] { return IsAttendedMode(); };
    TExitController* exit = parts.exit;
    h.terminating = [exit] { return exit && exit->Terminating(); };
    h.dispenseLock = [] { return GetDispenseLock(); };
    h.canExit = [d](std::string& message) {
        TExitChecks checks;
        checks.anyPumpBusy = [d] { return d->AnyPumpBusy(); };
        checks.fuelDeliveryRefusal = [d] {
            std::string refusal;
            return d->Notices().Logistics().CheckNoFuelDeliveries("Выход из программы", refusal, false) ? std::string()
                                                                                                      : refusal;
        };
        return CanExit(checks, message);
    };
    if (exit)
        h.reboot = [exit] {
            exit->SetForcedExit(true);
            exit->Terminate(kExitReboot);
        };
    h.pumps = [d] {
        std::vector<TOverflowPump> out;
        const std::int64_t now = core::monotime::Current();
        for (pumps::TPump* p : d->Forecourt().pumps.Items())
            out.push_back({p->ID(), p->GetCtlState() == pumps::psOverflow,
                           core::monotime::ToMillis(now - p->LastStateTime)});
        return out;
    };
    h.cancelStart = [d](std::int32_t id) {
        if (pumps::TPump* p = d->Forecourt().pumps.Find(id))
            p->CancelStart();
    };
    h.relayDurationMinutes = [m = settings.relayDurationMinutes] { return m; };
    h.workplaceType = [t = parts.workplaceType] { return t; };
    h.relayState = [d] { return d->GetRelayState(); };
    h.shiftDue = [d, schedule = TTimeScheduler(settings.relayChangeSchedule)](std::int32_t minutes) {
        const std::optional<rtl::TDateTime> start = d->Shift().startTime;
        if (!start)
            return false;
        const rtl::TDateTime now = d->ShiftServices().Clock().Now();
        if (!schedule.Empty())
            return schedule.ItIsActionTime(*start, now);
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

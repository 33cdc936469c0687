// The workstation shell's services over the station data module: the
// settings of the station configuration the shell reads, the shift change
// schedule, and the unattended-mode timer's hooks filled from the data
// module, the forecourt, the exit and the screen shield. One place that
// both the windowed and the headless program use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/time/time_schedule.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "station/app/unattended_mode.h"

namespace station {

class TData;
class TExitController;
class TScreenShield;

struct TShellSettings {
    std::int32_t relayDurationMinutes = 0;
    std::int32_t idleMinutesForBotMode = 0;
    std::string relayChangeSchedule;
};
// From the station configuration row (missing fields and nulls: 0, "").
TShellSettings ReadShellSettings(db::IDeskConnection& connection);

// The close schedule (and the tank measurement times) as a schedule of
// shoot times: times of day "h:mm" separated by ';', ',' or blanks, entries
// that are no time of day left out; due when one of them fell after the
// moment given and not after now.
inline core::TTimeScheduler TimesOfDayScheduler(const std::string& text)
{
    return core::TTimeScheduler(core::TTimeSchedule::FromTimesOfDay(text));
}

struct TShellParts {
    TExitController* exit = nullptr;   // restarts; none: no restart
    TScreenShield* shield = nullptr;   // automatic mode; none: not started
    std::int32_t workplaceType = 0;
    bool selfServiceTerminal = false;
};
// The unattended timer's hooks over the data module (the settings are read
// once, at the call).
TUnattendedHooks UnattendedHooksFor(TData& data, const TShellSettings& settings, const TShellParts& parts);

}  // namespace station

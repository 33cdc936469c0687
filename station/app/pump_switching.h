// The operator's pump on/off ("Подключение/отключение ТРК") applied to the
// station: the pumps whose switch changes get their pumpstat "OnLine" and
// their enabled state, a connection record each (the tank when connected,
// 0 when not), every fuelling point takes its enabled pumps again and the
// notice FuelingPointsChanged goes out; the card terminals are told. A
// choice equal to the current state changes nothing and writes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "station/app/main_menu_logic.h"

namespace station {

class TData;

// The pumps as the dialog offers them.
std::vector<TPumpOnOffState> PumpOnOffStates(TData& data);

struct TPumpSwitchHooks {
    // The card terminals hear of the change (type 53 on every terminal).
    std::function<void()> notifyTerminals;
};

// Under the data lock "Подключение/отключение ТРК"; the switches made.
std::vector<TPumpSwitch> ApplyPumpOnOff(TData& data, const std::set<std::int32_t>& chosen,
                                        const TPumpSwitchHooks& hooks);

}  // namespace station

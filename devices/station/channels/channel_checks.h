// The forecourt lights and the check of the channel controller at start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devices/station/channels/ccd.h"

namespace devices {

// "Каналы: 1:- 2:+ 3:?5?" (state 1 "-", 2 "+", other "?" state "?").
std::string ChannelStatesLine(TCCD& controller);

// Waits up to 5 s for the registered channels; errors go to the reporter
// under "Управление внешними каналами", else the states are logged.
void CheckChannelControllers(TCCD* controller,
                             const std::function<void(const std::string& text, const std::string& caption)>& report);

struct TLightSwitch {
    bool mainComputer = true;
    // Each enabled pump's light (main computer).
    std::function<void(bool on)> switchPumps;
    TCCD* controller = nullptr;
    std::int32_t lightChannel = 0;
};
// On the main computer: the pumps, then the light channel when above 0;
// elsewhere: the main computer through the link port, when installed.
void SwitchForecourtLights(const TLightSwitch& lights, bool on);

}  // namespace devices

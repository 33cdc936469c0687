// Forecourt lights and the start-up check of the channels.
#include "devices/station/channels/channel_checks.h"

#include "core/base/runtime/log.h"

namespace devices {

std::string ChannelStatesLine(TCCD& controller)
{
    std::string line = "Каналы:";
    for (std::int32_t ch : controller.Channels()) {
        const std::uint8_t s = controller.GetChannelState(ch);
        line += " " + std::to_string(ch) + ":";
        if (s == kCcdOff)
            line += "-";
        else if (s == kCcdOn)
            line += "+";
        else
            line += "?" + std::to_string(s & 0x7F) + "?";
    }
    return line;
}

void CheckChannelControllers(TCCD* controller,
                             const std::function<void(const std::string& text, const std::string& caption)>& report)
{
    if (!controller) return;
    controller->WaitForChannels(5000);
    std::vector<std::string> errors;
    if (controller->CollectErrors(errors)) {
        std::string text;
        for (const std::string& e : errors) text += (text.empty() ? "" : "\n") + e;
        if (report) report(text, "Управление внешними каналами");
        return;
    }
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "CCD", ChannelStatesLine(*controller));
}

void SwitchForecourtLights(const TLightSwitch& lights, bool on)
{
    if (!lights.mainComputer) {
        if (IChannelLinkPort* port = ChannelLinkPort()) port->SetPumpLight(on);
        return;
    }
    if (lights.switchPumps) lights.switchPumps(on);
    if (lights.lightChannel > 0 && lights.controller) lights.controller->SetChannel(lights.lightChannel, on);
}

}  // namespace devices

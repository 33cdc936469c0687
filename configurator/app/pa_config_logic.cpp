#include "configurator/app/pa_config_logic.h"

#include <cmath>
#include <cstring>

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace configurator {

std::uint16_t PARegisterCount(bool discrete, std::int32_t dataFormat, std::uint16_t values)
{
    const bool real = !discrete && dataFormat >= 1 && dataFormat <= 4;
    return static_cast<std::uint16_t>(real ? values * 2 : values);
}

std::vector<std::string> PARegisterLines(bool discrete, std::int32_t dataFormat, std::uint16_t values,
                                         const serial::TModbusRegSet& set)
{
    std::vector<std::string> lines;
    const int first = set.FirstReg();
    const bool real = !discrete && dataFormat >= 1 && dataFormat <= 4;
    for (int i = 0; i < values; ++i) {
        if (discrete) {
            lines.push_back(rtl::Format("%.4d: %d", {first + i, int(set.GetValue(i))}));
        } else if (!real) {
            const int v = set.GetValue(i);
            lines.push_back(rtl::Format("%.4d: 0x%.4x %.5d", {first + i, v, v}));
        } else {
            const std::uint16_t r0 = set.GetValue(2 * i), r1 = set.GetValue(2 * i + 1);
            lines.push_back(rtl::Format("%.4d: 0x%.4x 0x%.4x %.3f",
                                        {first + 2 * i, int(r0), int(r1),
                                         double(devices::DecodeModbusValue(dataFormat, r0, r1))}));
        }
    }
    return lines;
}

std::optional<std::string> PARealWords(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return std::nullopt;
    std::string dotted = t;
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double v = std::strtod(dotted.c_str(), &end);
    if (end == dotted.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38)
        return std::nullopt;
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const int low = int(bits & 0xFFFF), high = int(bits >> 16);
    return rtl::Format("0x%.4x 0x%.4x   %.5d %.5d", {low, high, low, high});
}

TPAActions PAActionsFor(bool portOpen, bool deviceServer, bool core)
{
    TPAActions a;
    const bool idle = !portOpen && !deviceServer && !core;
    a.OpenPort = a.StartDevSrv = a.StartRuntime = idle;
    a.ClosePort = a.ReadRegisters = portOpen && !deviceServer && !core;
    a.StopDevSrv = deviceServer;
    a.StopRuntime = core;
    a.Settings = !deviceServer && !core;
    return a;
}

void TPAMonitor::SetRows(const std::vector<std::int32_t>& tanks, const std::vector<std::int32_t>& valves)
{
    tanks_.clear();
    valves_.clear();
    for (std::int32_t n : tanks)
        tanks_[n];
    for (std::int32_t n : valves)
        valves_[n];
}

bool TPAMonitor::Apply(const devices::TPAChangeRecord& record)
{
    if (record.Kind == 100) {
        const auto& r = static_cast<const devices::TPALevelMeterChange&>(record);
        const auto it = tanks_.find(r.TankNo);
        if (it == tanks_.end() || (r.LmIndex != 1 && r.LmIndex != 2))
            return false;
        const int lm = r.LmIndex - 1;
        TPATankMonitor& m = it->second;
        if (r.FaultChanged)
            m.Fault[lm] = r.Fault ? 1 : 0;
        if (r.LevelChanged)
            m.Level[lm] = r.Level;
        if (!r.DensityPresent)
            m.Density[lm].reset();
        else if (r.DensityChanged)
            m.Density[lm] = r.Density;
        return true;
    }
    if (record.Kind == 300) {
        const auto& r = static_cast<const devices::TPAValveChange&>(record);
        const auto it = valves_.find(r.ValveNo);
        if (it == valves_.end())
            return false;
        TPAValveMonitor& m = it->second;
        if (r.OpenedChanged)
            m.Opened = r.Opened ? 1 : 0;
        if (r.ClosedChanged)
            m.Closed = r.Closed ? 1 : 0;
        if (r.FaultChanged)
            m.Fault = r.Fault ? 1 : 0;
        return true;
    }
    return false;
}

const TPATankMonitor* TPAMonitor::Tank(std::int32_t number) const
{
    const auto it = tanks_.find(number);
    return it == tanks_.end() ? nullptr : &it->second;
}

const TPAValveMonitor* TPAMonitor::Valve(std::int32_t number) const
{
    const auto it = valves_.find(number);
    return it == valves_.end() ? nullptr : &it->second;
}

}  // namespace configurator

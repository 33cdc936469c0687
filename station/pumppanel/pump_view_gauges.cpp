/*
 * Collects the gauges of one pump into a plain value that can be compared with the previous one.
 * ViewGaugesOf reads the tank, then the status snapshot, then the loading-arm flags;
 * ReportedFigures also works alone on a snapshot and overwrites just its own four fields.
 */
#include "station/pumppanel/pump_view_gauges.h"

#include <cmath>
#include <cstring>

#include "core/values/utf8.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_types.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "station/pumppanel/pump_view_state.h"

namespace pumppanel {

std::string FormatFixed(double value, int decimals)
{
    if (decimals < 0) {
        // For example, 1230 with -2 is divided twice to 12.3 and shown without decimals as 12.
        for (int i = decimals; i < 0; ++i) value /= 10;
        decimals = 0;
    }
    if (decimals > 4) decimals = 4;
    return rtl::FloatToStrF(value, rtl::FloatFormat::Fixed, 15, decimals);
}

std::uint32_t TankGaugeColour(double remainder, double dead, double reserve)
{
    // Both limits are strict: with dead 500 and reserve 1000, 499 is red, 500 to 1499 yellow and
    // 1500 lime.
    if (remainder < dead) return colour::kRed;
    if (remainder < dead + reserve) return colour::kYellow;
    return colour::kLime;
}

TLoaderImages LoaderImagesOf(std::uint8_t flags)
{
    // The working bit wins when both bits are set; with neither set the arm is between positions.
    auto position = [](bool working, bool parked) {
        return working ? TArmPosition::working : parked ? TArmPosition::parked : TArmPosition::between;
    };
    TLoaderImages r;
    r.grounded = flags & 0x01;
    r.ladder = position(flags & 0x04, flags & 0x02);
    r.post = position(flags & 0x10, flags & 0x08);
    r.overflow = flags & 0x20;
    return r;
}

void ReportedFigures(const pumps::PumpStatus& st, bool hasJob, std::uint8_t viewState, TViewGauges& out)
{
    const bool running = hasJob && viewState != 8;
    out.flowShown = running && (st.capabilities & pumps::kCapShowValue2);
    out.flow = out.flowShown ? FormatFixed(st.value2, st.value2Digits) : std::string();
    out.pressureShown = running && (st.capabilities & pumps::kCapShowValue1);
    if (out.pressureShown) {
        std::string unit;
        // The unit is ANSI in a fixed-size field that may lack a terminator, so the length is
        // bounded before conversion.
        core::AnsiToUtf8(std::string_view(st.value1Unit, strnlen(st.value1Unit, sizeof st.value1Unit)), unit);
        out.pressure = rtl::text::Trim(FormatFixed(st.value1, st.value1Digits) + " " + unit);
    } else {
        out.pressure.clear();
    }
}

TViewGauges ViewGaugesOf(pumps::TPump& pump, std::uint8_t viewState)
{
    TViewGauges g;
    if (pumps::TTank* tank = pump.Tank(); tank && tank->HasGradTable()) {
        g.tankShown = true;
        g.tankMax = static_cast<std::int32_t>(tank->MaxVolume());
        const double r = tank->ActualRemainder();
        // The number drops the fraction, but the colour below uses the exact remainder.
        g.tankValue = static_cast<std::int32_t>(std::trunc(r));
        g.tankColour = TankGaugeColour(r, tank->DeadRemainder, tank->ReserveRemainder);
    }
    ReportedFigures(pump.Status(), pump.HasJob(), viewState, g);
    g.loadingArm = pump.GetCtlFlags() & pumps::kCapDriverProperty;
    if (g.loadingArm) g.loader = LoaderImagesOf(pumps::MakeStatusFlags(pump.Status()));
    return g;
}

}  // namespace pumppanel

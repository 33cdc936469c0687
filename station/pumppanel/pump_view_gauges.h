// What a pump view shows besides its order: the remainder gauge of the
// current pump's tank, the flow rate and pressure its controller reports
// while a job runs, and the position images of a tank-truck loading arm.
#pragma once

#include <cstdint>
#include <string>

namespace pumps {
class TPump;
struct PumpStatus;
}

namespace pumppanel {

// value with a reported number of decimals: "0" .. "0.0000" (more than 4
// count as 4); a negative count divides the value by 10 per step below 0.
std::string FormatFixed(double value, int decimals);

// Red below the dead remainder, yellow below dead plus reserve, else lime
// (litres; colours 0x00BBGGRR).
std::uint32_t TankGaugeColour(double remainder, double dead, double reserve);

// A loading arm's images from its loader flags (bit 0 grounding, 1 ladder
// parked, 2 ladder working, 3 post parked, 4 post working, 5 overflow).
enum class TArmPosition : std::uint8_t { parked, between, working };
struct TLoaderImages {
    bool grounded = false;
    TArmPosition ladder = TArmPosition::between, post = TArmPosition::between;
    bool overflow = false;
    bool operator==(const TLoaderImages&) const = default;
};
TLoaderImages LoaderImagesOf(std::uint8_t flags);

struct TViewGauges {
    bool tankShown = false;
    std::int32_t tankMax = 0, tankValue = 0;  // whole litres
    std::uint32_t tankColour = 0;
    bool flowShown = false, pressureShown = false;
    std::string flow, pressure;
    bool loadingArm = false;  // the controller reports the arm's state
    TLoaderImages loader;
    bool operator==(const TViewGauges&) const = default;
};

// The gauges of the pump in the view state (8: free, no figures).
TViewGauges ViewGaugesOf(pumps::TPump& pump, std::uint8_t viewState);
// The flow rate and pressure part alone, from a status snapshot.
void ReportedFigures(const pumps::PumpStatus& status, bool hasJob, std::uint8_t viewState, TViewGauges& out);

}  // namespace pumppanel

// The tank-car calibration file comes from the installation: any bytes
// must read as tables or raise, never crash; what reads gives volumes
// within each table's own range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "station/depot/tank_car_calibration.h"

namespace {

void Check(const depot::TTankCarCalibration& c)
{
    for (const depot::TTankCarType& t : c.Types()) {
        const std::int32_t low = c.GetVolume(t.typeId, t.minLevel - 1);
        const std::int32_t high = c.GetVolume(t.typeId, t.maxLevel == INT32_MAX ? t.maxLevel : t.maxLevel + 1);
        if (high != t.maxVolume) std::abort();
        const std::int32_t middle = c.GetVolume(t.typeId, t.minLevel / 2 + t.maxLevel / 2);
        if (middle < low || middle > high) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        Check(*depot::TTankCarCalibration::FromHeld(bytes));
    } catch (const std::exception&) {
    }
    try {
        Check(*depot::TTankCarCalibration::FromStored(bytes));
    } catch (const std::exception&) {
    }
    return 0;
}

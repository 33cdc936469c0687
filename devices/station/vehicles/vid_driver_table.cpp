// The one table of this program's vehicle identification drivers.
#include "devices/station/vehicles/demo_vid.h"
#include "devices/station/vehicles/vid_driver.h"
#include "devices/station/vehicles/vimo.h"
#include "devices/station/vehicles/vsu.h"

namespace devices {

// A factory makes a new driver per call. Since the first registration of a type wins, calling this
// again, or after another registration of types 1 to 3, leaves the existing entries in place.
void RegisterVidDrivers()
{
    struct TRow {
        std::int32_t type;
        VidDriverFactory factory;
    };
    const TRow rows[] = {
        {1, [] { return std::make_unique<TDemoVidDriver>(); }},
        {2, [] { return std::make_unique<TCtrVidDriver>(); }},
        {3, [] { return std::make_unique<TVimoVidDriver>(); }},
    };
    for (const TRow& r : rows) RegisterVidDriver(r.type, r.factory);
}

}  // namespace devices

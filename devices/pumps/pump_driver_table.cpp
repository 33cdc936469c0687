// The driver table; see the header.
#include "devices/pumps/pump_driver_table.h"

#include "devices/pumps/demo_pump.h"
#include "devices/pumps/drivers/bachmann/bachmann_controller.h"
#include "devices/pumps/drivers/dart/dart_controller.h"
#include "devices/pumps/drivers/shelf/shelf_controller.h"
#include "devices/pumps/drivers/wdLJ86x/wdlj_controller.h"

namespace pumps {

namespace {

// Sorted by code.
const PumpDriverRow kRows[] = {
    {0, "<Эмуляция>", &kDemoPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, ""},
    {7, "Scheidt&Bachmann", &bachmann::kBachmannPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "bachmann"},
    {14, "HS Scheidt&Bachmann", &bachmann::kHSBachmannPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "bachmann"},
    {19, "Wayne Dresser DART", &dart::kWayneDresserPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "dart"},
    {22, "Wayne Dresser LJ86X", &wdlj::kWDLJ86XPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "wdLJ86x"},
    {50, "Шельф", &shelf::kShelfPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "shelf"},
    {55, "Europump (S4/Petpossan)", &dart::kEuropumpPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "dart"},
};

}  // namespace

std::span<const PumpDriverRow> PumpDriverTable()
{
    return kRows;
}

void RegisterPumpDrivers(std::uint32_t program)
{
    for (const PumpDriverRow& row : kRows) {
        if (row.flags & program) RegisterPumpDriver(row.code, *row.driverClass);
    }
}

}  // namespace pumps

// The driver table; see the header.
#include "devices/pumps/pump_driver_table.h"

#include "devices/pumps/demo_pump.h"
#include "devices/pumps/drivers/shelf/shelf_controller.h"

namespace pumps {

namespace {

// Sorted by code.
const PumpDriverRow kRows[] = {
    {0, "<Эмуляция>", &kDemoPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, ""},
    {50, "Шельф", &shelf::kShelfPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "shelf"},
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

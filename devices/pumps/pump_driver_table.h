// The one reviewed place that maps pump type codes to driver classes.
// Stations store these codes in their pump settings, so a row's code never
// changes meaning; the table is kept sorted by code and a test checks that
// codes are unique and that every driver folder under drivers/ has its row.
#pragma once

#include <cstdint>
#include <span>

#include "devices/pumps/pump_driver.h"

namespace pumps {

// Which programs carry a driver.
constexpr std::uint32_t kDriverInWorkstation = 0x1;
constexpr std::uint32_t kDriverInConfigurator = 0x2;

struct PumpDriverRow {
    int code;
    const char* name;  // the type name of the code, as in the type table
    const PumpDriverClass* driverClass;
    std::uint32_t flags;
    const char* folder;  // folder under devices/pumps/drivers/, "" for the built-in ones
};

std::span<const PumpDriverRow> PumpDriverTable();
// Registers every row (start-up); rows whose flags miss the program's are
// left out.
void RegisterPumpDrivers(std::uint32_t program);

}  // namespace pumps

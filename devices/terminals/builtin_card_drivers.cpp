#include "devices/terminals/builtin_card_drivers.h"

#include "devices/terminals/bank/pilot_term.h"

namespace terminals {

const std::vector<TBuiltinCardDriver>& BuiltinCardDrivers()
{
    // The functions come with the terminals' own folders.
    static const std::vector<TBuiltinCardDriver> rows = {
        {"nrterm.dll", nullptr, nullptr, nullptr},
        {"pilot.dll", &PilotGetCardDriverInfo, &PilotInitTerm, nullptr},
    };
    return rows;
}

}  // namespace terminals

#include "devices/terminals/builtin_card_drivers.h"

#include "devices/terminals/maker/nr_term_library.h"

namespace terminals {

const std::vector<TBuiltinCardDriver>& BuiltinCardDrivers()
{
    // The bank terminal's functions come with its own folder.
    static const std::vector<TBuiltinCardDriver> rows = {
        {"nrterm.dll", NrTermGetCardDriverInfo, NrTermInitTerm, NrTermFiniTerm},
        {"pilot.dll", nullptr, nullptr, nullptr},
    };
    return rows;
}

}  // namespace terminals

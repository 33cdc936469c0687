#include "devices/terminals/builtin_card_drivers.h"

#include "devices/terminals/bank/pilot_setup.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/maker/nr_term_library.h"

namespace terminals {

const std::vector<TBuiltinCardDriver>& BuiltinCardDrivers()
{
    static const std::vector<TBuiltinCardDriver> rows = {
        {NrTermGetCardDriverInfo, NrTermGetDriverRemarks, NrTermSetupTerm, NrTermRemoveTerm, NrTermReadCardUID,
         NrTermInitTerm, NrTermFiniTerm},
        {&PilotGetCardDriverInfo, nullptr, &PilotSetupTerm, &PilotRemoveTerm, nullptr, &PilotInitTerm, &PilotFiniTerm},
    };
    return rows;
}

}  // namespace terminals

// The card-terminal drivers this program carries inside itself, one row
// each: the driver file name a CardTerms row gives for it, and the same
// three functions a driver library exports. The driver manager takes a
// terminal whose file matches a row (letter case aside) from the row and
// never loads a library of that name.
//
// A row without functions is a driver this build does not carry yet: its
// terminals stay without a driver, with the reason logged.
#pragma once

#include <vector>

#include "platform/abi/card_terminal_abi.h"

namespace terminals {

struct TBuiltinCardDriver {
    const char* fileName;
    NrGetCardDriverInfoFunc GetCardDriverInfo;
    NrInitTermFunc InitTerm;
    NrFiniTermFunc FiniTerm;  // optional
};

// The maker's card terminal ("nrterm.dll") and the bank terminal
// ("pilot.dll").
const std::vector<TBuiltinCardDriver>& BuiltinCardDrivers();

}  // namespace terminals

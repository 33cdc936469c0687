// The card-terminal drivers this program carries inside itself: the same
// entries a driver library exports, one row each. The driver manager asks
// each row for its description after the libraries of the drivers folder
// and serves the terminals of its device name from it; a library that
// claims a built-in device name is never loaded.
#pragma once

#include <vector>

#include "platform/abi/card_terminal_abi.h"

namespace terminals {

// Entries a row does not offer stay null; a built-in driver has no
// SetupTerm2.
struct TBuiltinCardDriver {
    NrGetCardReaderDriverInfoFunc GetCardReaderDriverInfo;
    NrGetDriverRemarksFunc GetDriverRemarks;
    NrSetupTermFunc SetupTerm;
    NrRemoveTermFunc RemoveTerm;
    NrReadCardUIDFunc ReadCardUID;
    NrInitTermFunc InitTerm;
    NrFiniTermFunc FiniTerm;
};

// The maker's card terminal ("Нирт") and the bank terminal ("СБЕРКАРТ"), in
// this order.
const std::vector<TBuiltinCardDriver>& BuiltinCardDrivers();

// The device names no driver library may take.
inline constexpr const char* kNirtDriverName = "Нирт";
inline constexpr const char* kPilotDriverName = "СБЕРКАРТ";

}  // namespace terminals

// The bank library emulator: entries with the library's signatures that
// answer each call as the library would, asking the operator for the answer
// in a multi-input dialog (multi_input.h), so that a station's whole card
// payment flow runs without a PIN pad or a bank. It answers in the
// records' own layout and attaches receipts like the library.
//
// Its defaults (card tail, card hash, the loyalty box, the GUI callback) are
// process-wide, as the library's own state would be.
#pragma once

#include <cstdint>
#include <string>

#include "devices/terminals/bank/pilot_nt.h"

namespace terminals {

struct TPilotEmulatorDefaults {
    std::string cardTail = "1234";
    std::string cardHash = "0123456789ABCDEF0123456789ABCDEF01234567";
    bool loyalty = false;
    NrPilotGuiCallback guiCallback = nullptr;
};

TPilotEmulatorDefaults GetPilotEmulatorDefaults();
void SetPilotEmulatorDefaults(const TPilotEmulatorDefaults& defaults);
void SetPilotEmulatorLoyalty(bool loyalty);
void SetPilotEmulatorGuiCallback(NrPilotGuiCallback callback);
void SetPilotEmulatorCard(const std::string& tail, const std::string& hash);

// The emulator's entries (module stays null).
void FillPilotEmulatorEntries(TPilotNtEntries& entries);

// The fixed terminal identifier of the emulator.
inline constexpr const char* kPilotEmulatorTerminalId = "00012345";

}  // namespace terminals

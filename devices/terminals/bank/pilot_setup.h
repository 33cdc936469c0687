// The bank terminal's set-up as a built-in card-reader driver entry: the
// terminal's settings file read, shown in the settings window with the
// station's products, and saved when the window closes with OK.
//
// The window belongs to the configurator's windows, which register it at
// start-up; a program without it (the workstation) answers the set-up with
// an error box and 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/abi/card_terminal_abi.h"

namespace terminals {

class TPilotPcxConfig;

struct TPilotProduct {
    std::int32_t code = 0;
    std::string name;  // UTF-8, at most 31 characters
};

class IPilotSetupForm {
public:
    virtual ~IPilotSetupForm() = default;
    // Main thread, modal. True when closed with OK (the settings hold what
    // was entered), false when cancelled.
    virtual bool Edit(std::int32_t terminalId, const std::vector<TPilotProduct>& products,
                      TPilotPcxConfig& settings) = 0;
};

// Registers the window (nullptr: none); returns the previous one.
IPilotSetupForm* SetPilotSetupForm(IPilotSetupForm* form);

// SetupTerm of the built-in driver: -1 when saved or cancelled, 0 after an
// error box.
std::int32_t PilotSetupTerm(std::int32_t terminalId, const char* terminalName, const char* hostFolder,
                            std::int32_t productCount, const NrCardProductEntry* products);

}  // namespace terminals

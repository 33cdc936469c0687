// Ending the process and turning the computer off: the operating-system
// half of a fatal halt. What the user is told before either happens stays
// with the caller.
//
// What a reader must know before changing this:
//  1. The power service is a seam (SetComputerPower) so that tests never
//     power anything off; the default asks systemd-logind over the system
//     bus (system_bus.h), not interactively, so a missing permission is a
//     refusal, not a question. A refusal or a missing bus comes back as
//     false with the reason (and the bus logs it), never as an exception.
//  2. HaltProcess ends the process at once: no destructors, no exit
//     handlers, no stream flush. Whatever must reach a disk is flushed by
//     the caller first.
#pragma once

#include <string>

namespace os {

// Turning the computer off.
class IComputerPower {
public:
    virtual ~IComputerPower() = default;
    // False with the reason when the request was refused.
    virtual bool PowerOff(std::string& error) = 0;
};

// Replaces the power service (nullptr restores logind); returns the previous
// one.
IComputerPower* SetComputerPower(IComputerPower* power);
// Asks the registered service, else logind, to power the computer off;
// false with the reason when refused. Never raises.
bool PowerOffComputer(std::string& error);

// Ends the process with the exit code, now.
[[noreturn]] void HaltProcess(int exitCode);

}  // namespace os

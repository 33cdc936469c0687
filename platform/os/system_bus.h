// The system services the workstation reaches on Linux over D-Bus (sd-bus):
// systemd for unit states and signals of services installed apart from this
// system (the power monitor), udisks for unmounting and ejecting USB drives,
// systemd-logind for powering the computer off, systemd-timedated for
// setting the clock.
// One small interface, so that tests put a fake in its place.
//
// Without a system bus (no libsystemd at build time, no bus socket, no
// permission) every call raises ESystemBusUnavailable, after writing the
// reason to the service log (service_log.h, the program log once core is
// loaded): such helpers fail loudly, never silently. A refused call raises
// rtl::EOSError, also after logging why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace os {

class ESystemBusUnavailable : public rtl::EOSError {
public:
    using EOSError::EOSError;
};

struct TUnitState {
    std::string loadState;    // "loaded", "not-found", ...
    std::string activeState;  // "active", "activating", "inactive", ...
    std::string subState;
};

class SystemBus {
public:
    virtual ~SystemBus() = default;
    // Raises on a bus failure; a unit that is not installed answers with
    // loadState "not-found".
    virtual TUnitState UnitState(std::string_view unit) = 0;
    // Sends the signal to the unit's main process.
    virtual void KillUnit(std::string_view unit, int signal) = 0;
    // udisks: blocks by kernel name ("sdb1"), drives by object path.
    // The drive object of a block device; raises when there is none.
    virtual std::string BlockDrive(std::string_view block) = 0;
    virtual void UnmountFilesystem(std::string_view block) = 0;
    // Powers the drive off (the safe removal of a USB stick).
    virtual void PowerOffDrive(std::string_view drive) = 0;
    // Ejects the medium, for drives that refuse to power off.
    virtual void EjectDrive(std::string_view drive) = 0;
    // systemd-logind: powers the computer off (not interactive: a missing
    // permission is refused, not asked for). Returns once the request is
    // accepted; raises when it is refused.
    virtual void PowerOffComputer() = 0;
    // systemd-logind: reboots the computer, ends the caller's own session
    // (log off). Buses that cannot do it raise ESystemBusUnavailable.
    virtual void RebootComputer();
    virtual void TerminateOwnSession();
    // systemd-timedated: sets the wall clock (microseconds since the epoch,
    // UTC), not interactive. Buses that cannot do it raise
    // ESystemBusUnavailable.
    virtual void SetSystemTime(std::int64_t usecUtc);
};

// The registered bus, else the system bus through sd-bus.
SystemBus& GetSystemBus();
// Replaces the bus (nullptr restores sd-bus); returns the previous override.
SystemBus* SetSystemBus(SystemBus* bus);

}  // namespace os

// Finding and safely removing a USB flash drive, for copying exchange
// packages and backups to a stick. Drives are found in sysfs and the mount
// table; unmounting and powering off go through udisks over D-Bus
// (system_bus.h), with the polkit rule the project installs.
//
// Where Windows gives a drive letter, this gives the mount folder of the
// first mounted file system on a removable disk.
#pragma once

#include <string>

namespace os {

// Where the disks and the mounts are read (tests point them at a fake tree).
struct TStorageProbe {
    std::string sysRoot = "/sys";
    std::string mountInfo = "/proc/self/mountinfo";
};

// The mount folder of the first (by disk name) mounted file system on a
// removable disk, or empty when there is none.
std::string FindRemovableDrive(const TStorageProbe& probe = {});

// Unmounts every mounted file system of the first USB disk and powers the
// drive off; when it refuses, ejects it instead. True when the drive went
// away; false (with the reason in the log) when there is no USB disk, the
// system bus is missing or both requests were refused. Never raises.
bool EjectUsbStorage(const TStorageProbe& probe = {});

}  // namespace os

// The folders the templates loader searches, and the kind of drive a folder
// lives on. The office link owns the inbound user-files folder and records
// it here when it first creates it; the workstation then builds the search
// list from it before it starts the loader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Drive kinds in the numbering stored settings and the loader use.
enum TDriveType : int {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,  // the folder does not exist
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

struct TSearchPath {
    std::string path;
    int driveType = kDriveUnknown;
};
using TSearchPathArr = std::vector<TSearchPath>;

// The kind of drive holding the folder: network file systems are remote,
// tmpfs and ramfs RAM disks, optical file systems CD-ROM, a block device the
// kernel marks removable (USB sticks, card readers) removable.
int DriveTypeOfPath(std::string_view path);

// The office link's inbound user-files folder; empty until it is set.
std::string UserInboundDirName();
void SetUserInboundDirName(std::string_view folder);

// The search list as InitSearchPaths last built it.
TSearchPathArr SearchPaths();
// SearchPaths becomes one entry: UserInboundDirName and its drive type.
void InitSearchPaths();

}  // namespace core

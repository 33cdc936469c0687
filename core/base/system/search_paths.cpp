// Drive kinds from the mount table and sysfs; the search list under a lock
// because the office link may record its folder from its own thread.
#include "core/base/system/search_paths.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/os/mount_table.h"


namespace core {
namespace {

std::mutex g_lock;
std::string g_inbound;
TSearchPathArr g_searchPaths;

// The file-system type of the mount that holds the real path.
std::string FsTypeOf(const std::string& realPath)
{
    std::string best, bestType;
    for (const os::MountEntry& m : os::ReadMountTable("/proc/self/mountinfo")) {
        const bool holds = realPath == m.folder || m.folder == "/" ||
                           (realPath.compare(0, m.folder.size(), m.folder) == 0 && realPath.size() > m.folder.size() &&
                            realPath[m.folder.size()] == '/');
        if (holds && m.folder.size() >= best.size()) {
            best = m.folder;
            bestType = m.type;
        }
    }
    return bestType;
}

bool ReadsOne(const std::string& file)
{
    std::ifstream in(file);
    std::string value;
    return in >> value && value == "1";
}

// The block device's own "removable" flag, or its whole disk's for a
// partition.
bool IsRemovableDevice(dev_t device)
{
    const std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    return ReadsOne(base + "/removable") || ReadsOne(base + "/../removable");
}

}  // namespace

int DriveTypeOfPath(std::string_view path)
{
    const std::string p(path);
    struct stat st {};
    char real[PATH_MAX];
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || !::realpath(p.c_str(), real))
        return kDriveNoRootDir;
    const std::string type = FsTypeOf(real);
    static const char* const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph"};
    for (const char* r : remote)
        if (type == r)
            return kDriveRemote;
    if (type == "tmpfs" || type == "ramfs")
        return kDriveRamDisk;
    if (type == "iso9660" || type == "udf")
        return kDriveCdRom;
    // A folder no mount of the table holds (a chroot's or a container's root
    // is no mount of its own) is there all the same: its device says what it
    // is, as for any other.
    return IsRemovableDevice(st.st_dev) ? kDriveRemovable : kDriveFixed;
}

std::string UserInboundDirName()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_inbound;
}

void SetUserInboundDirName(std::string_view folder)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_inbound = std::string(folder);
}

TSearchPathArr SearchPaths()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_searchPaths;
}

void InitSearchPaths()
{
    const std::string folder = UserInboundDirName();
    TSearchPathArr paths{{folder, DriveTypeOfPath(folder)}};
    std::lock_guard<std::mutex> l(g_lock);
    g_searchPaths = std::move(paths);
}

}  // namespace core

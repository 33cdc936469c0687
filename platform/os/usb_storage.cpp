// USB drives from sysfs: /sys/block/<disk> links into the device tree, and a
// disk on a USB bus has "/usb" in that path (the counterpart of a USBSTOR
// device instance). Partitions are the disk's subfolders named after it.
#include "platform/os/usb_storage.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "platform/os/mount_table.h"
#include "platform/os/service_log.h"
#include "platform/os/system_bus.h"

namespace os {
namespace {

// The blocks are bare kernel names such as "sdb" and "sdb1", the same form that Mounts uses for
// its keys and that the bus calls receive, so they can be looked up and passed on without
// conversion.
struct Disk {
    std::string name;
    bool removable = false;
    bool usb = false;
    std::vector<std::string> blocks;  // the disk and its partitions
};

// A folder that cannot be opened gives an empty list, so a missing sysfs tree reads as "no disks"
// and not as an error.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    // readdir promises no order; sorting makes the "first" disk repeatable. The order is by bytes,
    // so "sdb10" comes before "sdb2".
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Disk> Disks(const TStorageProbe& probe)
{
    std::vector<Disk> disks;
    const std::string blockFolder = probe.sysRoot + "/block";
    for (const std::string& name : Entries(blockFolder)) {
        Disk disk;
        disk.name = name;
        const std::string path = blockFolder + "/" + name;
        std::ifstream removable(path + "/removable");
        std::string flag;
        // The extraction drops the trailing newline and fails on a missing or empty file, which
        // leaves the disk not removable.
        disk.removable = removable >> flag && flag == "1";
        char real[PATH_MAX];
        // The entry is a link, so only its resolved path shows the bus. When it cannot be
        // resolved, usb stays false.
        if (::realpath(path.c_str(), real))
            disk.usb = std::string(real).find("/usb") != std::string::npos;
        disk.blocks.push_back(name);
        // For "sdb" this keeps "sdb1" and passes over attribute folders such as "queue".
        for (const std::string& sub : Entries(path))
            if (sub.size() > name.size() && sub.compare(0, name.size(), name) == 0)
                disk.blocks.push_back(sub);
        disks.push_back(std::move(disk));
    }
    return disks;
}

// Mount folder by block name ("sdb1"), first mount of each.
std::map<std::string, std::string> Mounts(const TStorageProbe& probe)
{
    std::map<std::string, std::string> mounts;
    // "/dev/sdb1" becomes the key "sdb1"; sources such as "tmpfs" are skipped. emplace leaves an
    // existing key alone, which is what keeps the first mount.
    for (const MountEntry& m : ReadMountTable(probe.mountInfo))
        if (m.source.rfind("/dev/", 0) == 0)
            mounts.emplace(m.source.substr(5), m.folder);
    return mounts;
}

}  // namespace

std::string FindRemovableDrive(const TStorageProbe& probe)
{
    const auto mounts = Mounts(probe);
    for (const Disk& disk : Disks(probe)) {
        // Either sign is enough, because a USB hard disk commonly reports removable as 0.
        if (!disk.removable && !disk.usb)
            continue;
        // The disk itself stands before its partitions, so a stick formatted without a partition
        // table is found too.
        for (const std::string& block : disk.blocks) {
            const auto found = mounts.find(block);
            if (found != mounts.end())
                return found->second;
        }
    }
    return {};
}

bool EjectUsbStorage(const TStorageProbe& probe)
{
    const auto mounts = Mounts(probe);
    for (const Disk& disk : Disks(probe)) {
        // The removable flag does not count here: only a disk with a USB path is ejected.
        if (!disk.usb)
            continue;
        try {
            SystemBus& bus = GetSystemBus();
            // File systems are unmounted before the power-off. If one unmount throws, the outer
            // handler returns false and the drive is not touched.
            for (const std::string& block : disk.blocks)
                if (mounts.count(block))
                    bus.UnmountFilesystem(block);
            const std::string drive = bus.BlockDrive(disk.name);
            // A refused power-off is logged and falls back to ejecting. An exception from
            // EjectDrive leaves this handler for the outer one, so the result is then false.
            try {
                bus.PowerOffDrive(drive);
            } catch (const std::exception& e) {
                ServiceLog("USB", std::string("Отключение USB-накопителя ") + disk.name + " отклонено: " + e.what());
                bus.EjectDrive(drive);
            }
            ServiceLog("USB", "USB-накопитель " + disk.name + " извлечен");
            return true;
        } catch (const std::exception& e) {
            ServiceLog("USB", std::string("Не удалось извлечь USB-накопитель ") + disk.name + ": " + e.what());
            return false;
        }
    }
    ServiceLog("USB", "USB-накопитель не найден");
    return false;
}

}  // namespace os

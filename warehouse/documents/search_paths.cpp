/*
 * Builds the ordered list of folders searched for exchange documents. ReadExchangeSettings gathers
 * the raw settings from the database and the workstation's settings file, PrepareSearchPaths turns
 * them into de-duplicated folders sorted by rank, and TMountRanks can supply those ranks from the
 * mount table. PrepareDocScanPaths runs the same build, drops the ranks the loader must not touch
 * and stores the rest in a process-wide list under a mutex. DocScanPaths hands out a copy of that
 * list, which stays empty until the first preparation.
 */
#include "warehouse/documents/search_paths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>

#include "core/base/system/file_utils.h"
#include "core/base/system/search_paths.h"
#include "data/modules/warehouse_dbm.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/settings_file.h"

namespace warehouse {
namespace {

std::mutex g_docScanLock;
TSearchPathArr g_docScanPaths;

bool ReadsOne(const std::string& file)
{
    // A file that is absent or unreadable makes the extraction fail, so it counts as "not 1"
    // rather than as an error.
    std::ifstream in(file);
    std::string value;
    return in >> value && value == "1";
}

// The kernel's removable flag of a block device, or of its whole disk for a
// partition.
bool KernelSaysRemovable(const std::string& source)
{
    if (source.rfind("/dev/", 0) != 0)
        return false;
    const std::string base = "/sys/class/block/" + source.substr(5);
    // For "/dev/sdb1" the first path has no flag file, because a partition carries none; the sysfs
    // entry is a link into its disk's directory, so "/.." reaches the flag of sdb.
    return ReadsOne(base + "/removable") || ReadsOne(base + "/../removable");
}

bool IsRemoteType(const std::string& type)
{
    static const char* const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph"};
    for (const char* r : remote)
        if (type == r)
            return true;
    return false;
}

bool Holds(const std::string& mount, const std::string& path)
{
    if (mount == "/" || path == mount)
        return true;
    // The separator test keeps a mount from claiming a sibling with the same prefix: "/mnt/a"
    // holds "/mnt/a/x" but not "/mnt/ab".
    return path.size() > mount.size() && path.compare(0, mount.size(), mount) == 0 && path[mount.size()] == '/';
}

bool IsUncText(std::string_view folder)
{
    return folder.size() > 1 && os::IsPathSeparator(folder[0]) && os::IsPathSeparator(folder[1]);
}

void AddFolder(TSearchPathArr& folders, const std::string& folder)
{
    // The first spelling of a folder wins and keeps its place. The local rank given here is
    // provisional; PrepareSearchPaths sets the real one once the list is complete.
    for (const TSearchPath& known : folders)
        if (core::sysutil::IsSameFileNames(known.folder, folder))
            return;
    folders.push_back({folder, kRankLocal});
}

std::string TextOf(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }

}  // namespace

TMountRanks::TMountRanks(std::vector<os::MountEntry> mounts, std::function<bool(const std::string&)> removableDevice)
    : mounts_(std::move(mounts)), removable_(std::move(removableDevice))
{
    // Calling an empty std::function throws, so the default is filled in here and RankOf can call
    // it unchecked.
    if (!removable_)
        removable_ = KernelSaysRemovable;
}

TMountRanks TMountRanks::System() { return TMountRanks(os::ReadMountTable("/proc/self/mountinfo")); }

std::int32_t TMountRanks::RankOf(std::string_view folder) const
{
    // The folder as the kernel would reach it; a link that leads elsewhere
    // counts where it leads.
    std::string path = os::ExcludeTrailingSlash(os::ExpandPath(os::NativePath(folder)));
    char real[PATH_MAX];
    // When realpath fails, as for a folder that does not exist, the expanded text is matched
    // instead.
    if (::realpath(path.c_str(), real))
        path = real;
    // The longest matching mount point wins: "/mnt/usb/in" matches both "/" and "/mnt/usb" and
    // takes the latter. On equal length the later table entry wins, so a file system mounted over
    // another at the same point is the one ranked.
    const os::MountEntry* best = nullptr;
    for (const os::MountEntry& m : mounts_)
        if (Holds(m.folder, path) && (!best || m.folder.size() >= best->folder.size()))
            best = &m;
    // No mount of the table holds it: a chroot or a container whose root is
    // no mount of its own shows none for its root. A folder that is there is
    // on this computer's disk; only one that is not counts as nowhere.
    if (!best)
        return os::DirExists(path) ? kRankLocal : kRankOther;
    if (IsRemoteType(best->type))
        return kRankNetwork;
    if (best->type == "iso9660" || best->type == "udf" || removable_(best->source))
        return kRankRemovable;
    return kRankLocal;
}

bool PrepareSearchPaths(std::string_view baseFolder, const TSearchPathSources& sources, const TFolderRanker& ranker,
                        TSearchPathArr& folders)
{
    // The output is emptied first, so baseFolder must not view a string held in it.
    folders.clear();
    for (std::int32_t code : sources.otherObjects) {
        const auto found = sources.exchangePathForObj.find(code);
        if (found == sources.exchangePathForObj.end())
            continue;
        const std::string path = rtl::text::Trim(found->second);
        if (!path.empty())
            AddFolder(folders, os::IncludeTrailingSlash(path));
    }
    // The per-object subfolders hang below the input folder, or below baseFolder when no input is
    // set. With input "/in", objects 3 and 7 and base "/ex" this adds "/in/", "/in/3/", "/in/7/",
    // "/ex/".
    std::string base;
    const std::string input = rtl::text::Trim(sources.inputPath);
    if (!input.empty()) {
        base = os::IncludeTrailingSlash(input);
        AddFolder(folders, base);
    } else {
        base = os::IncludeTrailingSlash(baseFolder);
    }
    for (std::int32_t code : sources.otherObjects)
        AddFolder(folders, base + std::to_string(code) + "/");
    if (!baseFolder.empty())
        AddFolder(folders, os::IncludeTrailingSlash(baseFolder));
    if (sources.useOfficeForDocExchange && !sources.officeInbound.empty())
        AddFolder(folders, os::IncludeTrailingSlash(sources.officeInbound));

    // A folder written with two leading separators is ranked as network by its text alone, before
    // the ranker is asked. Without a ranker the remaining folders count as local.
    for (TSearchPath& path : folders) {
        if (path.folder.size() <= 1)
            path.rank = kRankLocal;
        else if (IsUncText(path.folder))
            path.rank = kRankNetwork;
        else
            path.rank = ranker ? ranker(path.folder) : kRankLocal;
    }
    // The sort must be stable, since the order of adding is the priority within a rank: ranks 1,
    // 0, 0 give the second, third, then first folder.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const TSearchPath& a, const TSearchPath& b) { return a.rank < b.rank; });
    return !folders.empty();
}

void PrepareDocScanPaths(std::string_view exchangeFolder, const TSearchPathSources& sources,
                         const TFolderRanker& ranker)
{
    // The list is built and ranked before the lock is taken, so file system calls never hold up a
    // reader of the old list.
    TSearchPathArr all;
    PrepareSearchPaths(exchangeFolder, sources, ranker, all);
    TSearchPathArr kept;
    for (TSearchPath& path : all)
        if (path.rank == kRankLocal || path.rank == kRankNetwork)
            kept.push_back(std::move(path));
    std::lock_guard<std::mutex> guard(g_docScanLock);
    g_docScanPaths = std::move(kept);
}

TSearchPathArr DocScanPaths()
{
    // The copy is made while the guard still lives, so a caller can walk it during a later
    // preparation.
    std::lock_guard<std::mutex> guard(g_docScanLock);
    return g_docScanPaths;
}

TExchangeSettings ReadExchangeSettings(data::TWarehouseDbm& dbm, std::int32_t ownObject)
{
    TExchangeSettings settings;
    const db::TDeskRows config =
        dbm.SelectRowsFb("select ioLongPath, inputPath, useOfficeForDocExchange from TradeConfig", {}, 1);
    if (!config.Rows.empty()) {
        // The indexes follow the column order of the select. With no row the defaults stand, and a
        // null flag reads as false.
        const std::vector<rtl::Variant>& row = config.Rows[0];
        settings.exchangeFolder = rtl::text::Trim(TextOf(row[0]));
        settings.sources.inputPath = TextOf(row[1]);
        settings.sources.useOfficeForDocExchange = !(row[2].IsNull() || row[2].IsEmpty()) && rtl::VarToBool(row[2]);
    }
    const db::TDeskRows objects = dbm.SelectRowsFb("select code from tradeObjs where code <> ?", {ownObject});
    for (const std::vector<rtl::Variant>& row : objects.Rows)
        if (!row[0].IsNull() && !row[0].IsEmpty())
            settings.sources.otherObjects.push_back(rtl::VarToInt(row[0]));
    // The files the data module reads the per-object folders from.
    TSettingsFile ini;
    // Needs otherObjects filled already, as it looks up one key per code. If the file can't be
    // loaded the map stays empty and PrepareSearchPaths adds no object-specific folders.
    if (ini.LoadWorkstation(dbm.IniFileName(), dbm.SkladarIniFileName()))
        for (std::int32_t code : settings.sources.otherObjects)
            if (ini.Has("ExchangePathForObj" + std::to_string(code)))
                settings.sources.exchangePathForObj[code] = ini.Value("ExchangePathForObj" + std::to_string(code));
    settings.sources.officeInbound = core::UserInboundDirName();
    return settings;
}

}  // namespace warehouse

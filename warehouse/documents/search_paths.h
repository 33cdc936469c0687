// The exchange folders where document files from other trade objects
// arrive: the per-object folders of the workstation's settings, the input
// folder, one subfolder per object below it, the exchange folder itself and
// the office link's inbound folder. Each folder is ranked by where it lives
// so that network and removable folders are looked at after local ones, and
// the templates loader leaves removable ones (a stick, a disc) to the
// scanner of the receipt editor, which looks only when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/mount_table.h"

namespace data {
class TWarehouseDbm;
}

namespace warehouse {

enum TFolderRank : std::int32_t {
    kRankLocal = 0,
    kRankNetwork = 1,
    kRankRemovable = 2,
    kRankOther = 3,
};

struct TSearchPath {
    std::string folder;  // ends with a separator
    std::int32_t rank = kRankLocal;
};
using TSearchPathArr = std::vector<TSearchPath>;

// The rank of a folder as the file system holding it says: network file
// systems 1, optical discs and devices the kernel marks removable 2, a
// folder no mount holds 3, every other 0. The mount table is read once.
class TMountRanks {
public:
    // removableDevice: whether a mount source ("/dev/sdb1") is a removable
    // device; by default the kernel's flag in /sys/class/block.
    explicit TMountRanks(std::vector<os::MountEntry> mounts,
                         std::function<bool(const std::string& source)> removableDevice = {});
    // This process's mount table.
    static TMountRanks System();

    std::int32_t RankOf(std::string_view folder) const;

private:
    std::vector<os::MountEntry> mounts_;
    std::function<bool(const std::string&)> removable_;
};

using TFolderRanker = std::function<std::int32_t(std::string_view folder)>;

// What the folder list is built from (the settings file and TradeConfig).
struct TSearchPathSources {
    // Codes of the other trade objects, in the database's order.
    std::vector<std::int32_t> otherObjects;
    // The settings' "ExchangePathForObj" values by object code, untrimmed.
    std::map<std::int32_t, std::string> exchangePathForObj;
    std::string inputPath;
    bool useOfficeForDocExchange = false;
    // The office link's inbound folder for the user (empty when none).
    std::string officeInbound;
};

// The ranked, de-duplicated folder list from a base folder; true when it
// holds at least one folder. A folder is added only when none already in
// the list names the same place; the list is ordered by rank, folders of
// one rank keeping the order they were added in.
bool PrepareSearchPaths(std::string_view baseFolder, const TSearchPathSources& sources, const TFolderRanker& ranker,
                        TSearchPathArr& folders);

// The folders the templates loader looks through: PrepareSearchPaths of
// the exchange folder without the removable and other ranks, kept for the
// process until the next preparation.
void PrepareDocScanPaths(std::string_view exchangeFolder, const TSearchPathSources& sources,
                         const TFolderRanker& ranker);
TSearchPathArr DocScanPaths();

// The exchange settings as the trade database and the workstation's
// settings file hold them.
struct TExchangeSettings {
    std::string exchangeFolder;  // ioLongPath of TradeConfig, trimmed
    TSearchPathSources sources;
};
TExchangeSettings ReadExchangeSettings(data::TWarehouseDbm& dbm, std::int32_t ownObject);

}  // namespace warehouse

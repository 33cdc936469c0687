/*
 * Walks the exchange folders one at a time and yields the full path of each file whose extension
 * is the own object's code. Next drives a small state machine from NotStarted through Scanning to
 * Finished: the folder list is fetched on its first call, and a folder is listed only when the
 * walk reaches it. FileName hands out the path stored by the last successful Next and throws in
 * the other two states. A finished scanner stays finished, so another walk needs a new object.
 */
#include "warehouse/documents/doc_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "data/modules/warehouse_dbm.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"

namespace warehouse {
namespace {

// When the file was made: its birth time where the file system keeps one,
// else its last change.
std::int64_t MadeAt(const std::string& path)
{
    struct statx info {};
    // A file that cannot be examined gets 0, which sorts it ahead of files dated after 1970 but
    // keeps it in the list.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return 0;
    // Asking for the birth time does not guarantee it; stx_mask tells which fields were really
    // filled.
    const struct statx_timestamp& t = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool EndsWithExtension(const std::string& name, const std::string& extension)
{
    // With extension "5" the name "0003.5" passes; ".5" is too short, and "0003.15" fails because
    // a 1, not a dot, stands before the 5.
    return name.size() > extension.size() + 1 && name.compare(name.size() - extension.size(), extension.size(),
                                                               extension) == 0 &&
           name[name.size() - extension.size() - 1] == '.';
}

// The names of the folder's files with that extension, oldest first.
std::vector<std::string> ListByMaking(const std::string& folder, const std::string& extension)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::int64_t, std::string>> found;
    std::error_code error;
    const std::string native = os::NativePath(folder);
    fs::directory_iterator it(native, error);
    // A folder that cannot be opened gives an empty list instead of an exception, and an error
    // midway keeps the names found so far.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        if (EndsWithExtension(name, extension))
            found.emplace_back(MadeAt(it->path().string()), name);
    }
    // Pairs compare by time first and then by name, so files with equal times still come in a
    // fixed order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [made, name] : found)
        names.push_back(std::move(name));
    return names;
}

}  // namespace

TDocScanner::TDocScanner(TFolderSource folders, std::int32_t ownObject)
    : source_(std::move(folders)), ownObject_(ownObject)
{
}

TDocScanner TDocScanner::ForDatabase(data::TWarehouseDbm& dbm, std::int32_t ownObject)
{
    // The lambda runs at the first Next, not here, and holds dbm by reference, so dbm must live at
    // least until then.
    return TDocScanner(
        [&dbm, ownObject] {
            const TExchangeSettings settings = ReadExchangeSettings(dbm, ownObject);
            const TMountRanks ranks = TMountRanks::System();
            TSearchPathArr folders;
            PrepareSearchPaths(settings.exchangeFolder, settings.sources, [&ranks](std::string_view folder) {
                return ranks.RankOf(folder);
            }, folders);
            return folders;
        },
        ownObject);
}

bool TDocScanner::Next()
{
    if (state_ == TState::NotStarted) {
        folders_ = source_ ? source_() : TSearchPathArr();
        state_ = folders_.empty() ? TState::Finished : TState::Scanning;
    }
    if (state_ != TState::Scanning)
        return false;
    // A loop rather than a single step, so that folders without matching files are passed over.
    // The index starts at -1, so the first pass opens folder 0.
    while (!listed_ || entry_ >= listing_.size()) {
        listed_ = false;
        listing_.clear();
        entry_ = 0;
        ++folderIndex_;
        if (folderIndex_ >= static_cast<std::int32_t>(folders_.size())) {
            state_ = TState::Finished;
            fileName_.clear();
            return false;
        }
        listing_ = ListByMaking(folders_[folderIndex_].folder, std::to_string(ownObject_));
        listed_ = true;
    }
    fileName_ = os::JoinPath(folders_[folderIndex_].folder, listing_[entry_]);
    ++entry_;
    return true;
}

const std::string& TDocScanner::FileName() const
{
    if (state_ != TState::Scanning)
        throw rtl::Exception("Out of scan");
    return fileName_;
}

}  // namespace warehouse

// TLogsArchivator: packs the program's log files into a zip archive, for
// example to send them for diagnosis. Entries are named by their path
// relative to the logs folder (subfolders included); files above 1 GiB are
// left out and named to the caller instead, since a zip without the Zip64
// extension cannot promise to hold them beside the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams/zip.h"

namespace data {

inline constexpr std::int64_t kMaxArchivedLogSize = 1'073'741'824;

class TLogsArchivator {
public:
    // Takes the program log's current folder (or the given one) and creates
    // a new, empty archive with that name.
    explicit TLogsArchivator(std::string_view archiveFileName, std::string_view logsFolder = {});
    ~TLogsArchivator();

    // Adds every file of the logs folder that matches the mask; the paths of
    // files too large to archive go to skipped when it is given.
    void CollectFiles(std::string_view mask, std::vector<std::string>* skipped);
    // Finishes the archive (the destructor does it too, without errors).
    void Close();

    const std::string& LogsFolder() const { return logsFolder_; }

private:
    void CollectFolder(const std::string& folder, const std::string& relative, std::string_view mask,
                       std::vector<std::string>* skipped);

    std::string archiveFileName_;
    // The archive's file identity: the logs folder may reach it by another
    // path (a linked folder), and reading it into itself fails.
    bool haveArchiveId_ = false;
    std::uint64_t archiveDev_ = 0, archiveIno_ = 0;
    std::string logsFolder_;
    core::TZip zip_;
};

}  // namespace data

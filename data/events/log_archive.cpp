// Log archiving; see log_archive.h.
#include "data/events/log_archive.h"

#include <sys/stat.h>

#include "core/base/runtime/log_file.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"

namespace data {

// Packs the matching files of a folder tree into a zip, going down into subfolders and building
// each entry name from the folder names passed on the way. The constructor settles both paths,
// opens the archive and notes its device and inode; the walk uses path and identity to keep the
// archive out of itself. CollectFiles adds to the same zip_ that Close finishes, so collecting
// comes first.
TLogsArchivator::TLogsArchivator(std::string_view archiveFileName, std::string_view logsFolder)
    : archiveFileName_(os::ExpandPath(archiveFileName)),
      logsFolder_(os::IncludeTrailingSlash(logsFolder.empty() ? core::GetLogDirectory() : std::string(logsFolder)))
{
    zip_.OpenEmpty(archiveFileName_);
    struct stat st {};
    // This has to follow OpenEmpty, as a new archive has no inode before it exists. If stat fails,
    // only the path comparison is left.
    if (stat(os::NativePath(archiveFileName_).c_str(), &st) == 0) {
        haveArchiveId_ = true;
        archiveDev_ = st.st_dev;
        archiveIno_ = st.st_ino;
    }
}

TLogsArchivator::~TLogsArchivator() = default;

void TLogsArchivator::Close() { zip_.Close(); }

void TLogsArchivator::CollectFiles(std::string_view mask, std::vector<std::string>* skipped)
{
    CollectFolder(logsFolder_, "", mask, skipped);
}

void TLogsArchivator::CollectFolder(const std::string& folder, const std::string& relative, std::string_view mask,
                                    std::vector<std::string>* skipped)
{
    std::vector<os::FileInfo> entries;
    // A folder that cannot be listed is passed over without a report, and the walk goes on.
    if (!os::ListFolder(folder, entries))
        return;
    for (const os::FileInfo& entry : entries) {
        if (entry.name == "." || entry.name == "..")
            continue;
        const std::string path = folder + entry.name;
        // Links are not followed: the archive holds this folder's own files.
        if (entry.isLink)
            continue;
        if (entry.isDir) {
            // The mask is not applied to folder names. File b.log in subfolder a is stored as
            // "a/b.log".
            CollectFolder(path + "/", relative + entry.name + "/", mask, skipped);
            continue;
        }
        if (!os::MatchesFileMask(entry.name, mask) || os::ExpandPath(path) == archiveFileName_)
            continue;
        struct stat st {};
        if (haveArchiveId_ && stat(os::NativePath(path).c_str(), &st) == 0 && st.st_dev == archiveDev_ &&
            st.st_ino == archiveIno_)
            continue;
        // A file of exactly 1 GiB is still archived.
        if (entry.size > kMaxArchivedLogSize) {
            if (skipped != nullptr)
                skipped->push_back(path);
            continue;
        }
        zip_.AddFile(path, relative + entry.name);
    }
}

}  // namespace data

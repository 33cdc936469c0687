/*
 * Keeps a small file on disk for a document whose posting is under way, and a map in memory from
 * (kind, id) to that file's path. Note creates the file and the map entry; Seal and Forget then
 * work through the entry and do nothing without one. After a restart the map is empty, so List
 * reads the folder, SealedRecords gives a note's content and Adopt puts the found note back into
 * the map. The mutex guards the map, not the folder.
 */
#include "data/tradedocs/storage/pending_postings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace {

constexpr const char* kSuffix = ".pending";
// A note's sealed copy while it is written.
constexpr const char* kSealSuffix = ".seal";

// Kind names and ids are letters, digits and "_" only; anything else never
// makes a note (and never names a file outside the folder).
bool PlainName(const std::string& text)
{
    // The length limit keeps the file name short: 20 digits, two dashes, two names of up to 64 and
    // ".pending" make at most 158 bytes, 163 with ".seal", below the usual limit of 255.
    if (text.empty() || text.size() > 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

// The dash works as separator because PlainName admits none inside the kind or the id.
std::string Tail(const std::string& kind, const std::string& docID) { return "-" + kind + "-" + docID + kSuffix; }

}  // namespace

TPendingPostingsFolder::TPendingPostingsFolder(std::string folder) : folder_(std::move(folder)) {}

void TPendingPostingsFolder::Note(const std::string& kind, const std::string& docID)
{
    // A refused name leaves no map entry either, so later Seal and Forget calls for it do nothing.
    if (!PlainName(kind) || !PlainName(docID)) return;
    if (!os::ForceFolders(folder_))
        throw rtl::Exception("Не удалось создать каталог " + folder_ + ": " + std::strerror(errno));
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char moment[32];
    // Zero padding makes the order of names the order of time: 1700000000000000000 has 19 digits
    // and becomes 01700000000000000000. Without it a shorter number could sort after a longer one.
    std::snprintf(moment, sizeof moment, "%020lld", static_cast<long long>(now));
    const std::string path = os::JoinPath(folder_, moment + Tail(kind, docID));
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        throw rtl::Exception("Не удалось записать отметку о проведении документа " + path + ": " +
                             std::strerror(errno));
    ::close(fd);
    std::lock_guard guard(lock_);
    // For a document noted for the first time the map creates an empty path here, which means
    // there is no older file to remove.
    std::string& previous = made_[{kind, docID}];
    // The older note goes only after the new one exists, so a kill between the two leaves two
    // notes rather than none. Equal paths mean the same clock reading; unlinking then would delete
    // the note just made.
    if (!previous.empty() && previous != path) ::unlink(previous.c_str());
    previous = path;
}

void TPendingPostingsFolder::Forget(const std::string& kind, const std::string& docID)
{
    std::lock_guard guard(lock_);
    const auto it = made_.find({kind, docID});
    if (it == made_.end()) return;
    ::unlink(it->second.c_str());
    made_.erase(it);
}

void TPendingPostingsFolder::Seal(const std::string& kind, const std::string& docID, const std::string& records)
{
    // The path is copied out under the lock so that the slow file writing below does not hold up
    // other documents.
    std::string note;
    {
        std::lock_guard guard(lock_);
        const auto it = made_.find({kind, docID});
        if (it == made_.end()) return;
        note = it->second;
    }
    // The copy lies in the note's own folder, so the rename stays within one file system and
    // replaces the note in a single step.
    const std::string copy = note + kSealSuffix;
    const int fd = ::open(copy.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw rtl::Exception("Не удалось записать отметку о проведении документа " + copy + ": " +
                                     std::strerror(errno));
    std::size_t done = 0;
    // A write may take only part of the data, so the loop goes on from the bytes already taken and
    // repeats a call interrupted by a signal.
    while (done < records.size()) {
        const ssize_t n = ::write(fd, records.data() + done, records.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    // The rename is tried only after a full write; a short one leaves the earlier note as it was.
    if (done != records.size() || ::rename(copy.c_str(), note.c_str()) != 0) {
        ::unlink(copy.c_str());
        throw rtl::Exception("Не удалось записать отметку о проведении документа " + note + ": " +
                             std::strerror(done != records.size() ? error : errno));
    }
}

void TPendingPostingsFolder::Adopt(const TPendingNote& note)
{
    std::lock_guard guard(lock_);
    // Once the path is in the map, a new Note for the same document also removes this file.
    made_[{note.kind, note.docID}] = note.file;
}

std::string TPendingPostingsFolder::SealedRecords(const TPendingNote& note)
{
    const int fd = ::open(note.file.c_str(), O_RDONLY | O_CLOEXEC);
    // A note that cannot be opened gives the same empty result as one never sealed.
    if (fd < 0) return {};
    std::string records;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        records.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return records;
}

std::vector<TPendingNote> TPendingPostingsFolder::List() const
{
    std::vector<std::string> names;
    // The folder is first created by Note, so its absence just means no notes.
    if (!os::DirExists(folder_)) return {};
    // A seal cut off before its rename: the note it was for is still whole.
    for (const os::FileInfo& f : os::ListFolder(folder_, "*" + std::string(kSuffix) + kSealSuffix))
        ::unlink(os::JoinPath(folder_, f.name).c_str());
    for (const os::FileInfo& f : os::ListFolder(folder_, "*" + std::string(kSuffix))) names.push_back(f.name);
    std::sort(names.begin(), names.end());
    std::vector<TPendingNote> notes;
    for (const std::string& name : names) {
        // <moment>-<kind>-<id>.pending
        const std::size_t end = name.size() - std::strlen(kSuffix);
        const std::size_t first = name.find('-');
        // For a 20-digit moment followed by "-Doc-42.pending", end is 27, first is 20 and last is
        // 24, which gives the kind "Doc" and the id "42".
        const std::size_t last = name.rfind('-', end);
        // A name with a single dash gives last equal to first and is skipped.
        if (first == std::string::npos || last == std::string::npos || last <= first) continue;
        TPendingNote note;
        note.kind = name.substr(first + 1, last - first - 1);
        note.docID = name.substr(last + 1, end - last - 1);
        // A further dash in the name falls into the kind, and this check then rejects it.
        if (!PlainName(note.kind) || !PlainName(note.docID)) continue;
        note.file = os::JoinPath(folder_, name);
        notes.push_back(std::move(note));
    }
    return notes;
}

}  // namespace data

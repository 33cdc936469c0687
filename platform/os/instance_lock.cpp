// Lock files held with flock in a private per-user folder (see
// instance_lock.h).
#include "platform/os/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/os/environment.h"
#include "platform/os/last_error.h"

namespace os {

namespace {

// A file name may hold 255 bytes; the cut leaves room for the hash and
// ".lock" with a margin.
constexpr std::size_t kKeptNameBytes = 200;

// FNV-1a over the bytes, as unsigned char so that bytes above 0x7F are not sign-extended into the
// upper half. Copies of the program must agree on this value: with another hash they would lock
// different files for the same long name.
std::uint64_t Fnv1a64(std::string_view text)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// "/" would lead out of the folder, and a leading "." could make a hidden name. "%" is escaped so
// that a name already holding "%2F" becomes "%252F" and cannot meet the escaped "/".
bool NeedsEscape(unsigned char c, bool first)
{
    return c == '/' || c == '%' || c < 0x20 || c == 0x7F || (first && c == '.');
}

// The folder's path, created (mode 0700) when create is set and it is missing.
std::string CheckedFolder(const std::string& path, bool create)
{
    // EEXIST is no failure here: an earlier run, or another copy starting at the same moment, may
    // have made the folder. The check below then decides whether it can be used.
    if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        CaptureErrno();
        return {};
    }
    if (!IsPrivateFolder(path))
        return {};
    return path;
}

}  // namespace

bool IsPrivateFolder(std::string_view path)
{
    const std::string p(path);
    struct stat st {};
    // lstat keeps a link from passing as the folder it points to; it ends as ENOTDIR below.
    if (lstat(p.c_str(), &st) != 0) {
        CaptureErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ENOTDIR);
        return false;
    }
    // One group or other bit is enough to refuse: 0700 & 077 is 0, while 0750 & 077 leaves 050.
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        SetLastError(EPERM);
        return false;
    }
    return true;
}

std::string UserRuntimeFolder()
{
    // One answer for every copy of a user's programs matters more than
    // honouring each copy's environment: a copy started outside the desktop
    // session (no XDG_RUNTIME_DIR) still finds the session's folder.
    if (std::optional<std::string> xdg = GetEnv("XDG_RUNTIME_DIR"); xdg && !xdg->empty()) {
        std::string folder = *xdg;
        // Besides giving callers a path without a final "/", this matters to the link test: lstat
        // follows a link when the path ends in a slash.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return CheckedFolder(folder, false);
    }
    const unsigned uid = static_cast<unsigned>(geteuid());
    const std::string session = "/run/user/" + std::to_string(uid);
    struct stat st {};
    // Once the session folder exists its verdict is final. If it fails the check, the empty text
    // is returned and /tmp is not tried.
    if (lstat(session.c_str(), &st) == 0)
        return CheckedFolder(session, false);
    return CheckedFolder("/tmp/nirtek-" + std::to_string(uid), true);
}

// For example, ".a/b" becomes "%2Ea%2Fb.lock". The empty name becomes a bare "%", which no other
// name can give, since a real "%" is written "%25".
std::string LockFileName(std::string_view lockName)
{
    std::string name;
    if (lockName.empty())
        name = "%";
    for (std::size_t i = 0; i < lockName.size(); ++i) {
        const auto c = static_cast<unsigned char>(lockName[i]);
        if (NeedsEscape(c, i == 0)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            name += hex;
        } else {
            name += static_cast<char>(c);
        }
    }
    // The length is tested after escaping, but the hash covers the unescaped name. At most 200
    // kept bytes, 17 for "~" and the hash and 5 for ".lock" make 222.
    if (name.size() > kKeptNameBytes) {
        std::size_t cut = kKeptNameBytes;
        // Keep UTF-8 sequences whole: back off continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        char hash[20];
        std::snprintf(hash, sizeof hash, "~%016llX", static_cast<unsigned long long>(Fnv1a64(lockName)));
        name = name.substr(0, cut) + hash;
    }
    return name + ".lock";
}

InstanceLock::InstanceLock(std::string lockName, std::string folder)
    : name_(std::move(lockName)), folder_(std::move(folder))
{
}

InstanceLock::~InstanceLock() { Release(); }

// Callers pass errno as the argument, so it is read before close can change it. Closing here means
// a failed attempt keeps no descriptor and TryAcquire can be called again.
InstanceLock::Status InstanceLock::Fail(int error)
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    error_ = error;
    SetLastError(error);
    status_ = Status::Failed;
    return status_;
}

InstanceLock::Status InstanceLock::TryAcquire()
{
    if (status_ == Status::Acquired)
        return status_;
    error_ = 0;
    std::string folder = folder_.empty() ? UserRuntimeFolder() : folder_;
    if (folder.empty() || !IsPrivateFolder(folder))
        return Fail(GetLastError() ? GetLastError() : EPERM);
    path_ = folder + "/" + LockFileName(name_);

    // There is no O_TRUNC because the lock is not yet won: truncating would wipe the note of the
    // copy that holds it. O_NOFOLLOW refuses a link in the file's place.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return Fail(errno);
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        return Fail(errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return Fail(EPERM);

    int rc;
    do {
        rc = flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        // The ordinary "another copy runs" answer, not an error: error_ stays 0 and the last error
        // is left alone.
        if (error == EWOULDBLOCK) {
            close(fd_);
            fd_ = -1;
            status_ = Status::HeldElsewhere;
            return status_;
        }
        return Fail(error);
    }
    status_ = Status::Acquired;
    return status_;
}

std::string InstanceLock::ReadNote() const
{
    if (status_ != Status::Acquired)
        return {};
    std::string text;
    char buffer[256];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        // The size is tested before appending, so a note ends after at most 17 blocks of 256
        // bytes, 4352 in all. A read error returns what was gathered so far.
        if (n <= 0 || text.size() > 4096)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

bool InstanceLock::WriteNote(std::string_view text)
{
    if (status_ != Status::Acquired)
        return false;
    // Emptying the file first keeps the tail of a longer old note from surviving behind a shorter
    // one. If the write then fails or is short, the old note is already gone.
    if (ftruncate(fd_, 0) != 0)
        return false;
    return text.empty() || pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void InstanceLock::Release()
{
    if (fd_ >= 0) {
        close(fd_);  // drops the flock with the last descriptor
        fd_ = -1;
    }
    status_ = Status::NotTried;
    error_ = 0;
}

}  // namespace os

// Files and folders (see folders.h).
#include "platform/os/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace os {

namespace {

void FromStatx(const struct statx& sx, FileInfo& info)
{
    info.isDir = S_ISDIR(sx.stx_mode);
    info.size = info.isDir ? 0 : static_cast<std::int64_t>(sx.stx_size);
    info.lastWriteUnix = sx.stx_mtime.tv_sec;
    info.lastWriteTime = UnixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    if (sx.stx_mask & STATX_BTIME)
        info.creationTime = UnixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
        info.creationTime = info.lastWriteTime;
}

// Fills info for name inside the folder dirfd (AT_FDCWD with a full name).
bool StatEntry(int dirfd, const char* name, FileInfo& info)
{
    struct statx sx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) {
        CaptureErrno();
        return false;
    }
    info.isLink = S_ISLNK(sx.stx_mode);
    if (info.isLink) {
        struct statx target {};
        // A dangling link keeps the link's own facts.
        if (statx(dirfd, name, 0, mask, &target) == 0)
            sx = target;
    }
    FromStatx(sx, info);
    std::uint32_t attrs = 0;
    if (info.isDir)
        attrs |= kAttrDirectory;
    if (!(sx.stx_mode & S_IWUSR))
        attrs |= kAttrReadOnly;
    if (info.name.size() > 1 && info.name[0] == '.' && info.name != "..")
        attrs |= kAttrHidden;
    if (info.isLink)
        attrs |= kAttrReparsePoint;
    info.attributes = attrs ? attrs : kAttrNormal;
    return true;
}

bool IsDirNoFollow(const std::string& native)
{
    struct stat st {};
    return lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveTreeNative(const std::string& native)
{
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        CaptureErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(native.c_str()) != 0 && errno != ENOENT) {
            CaptureErrno();
            return false;
        }
        return true;
    }
    // Entries of a folder we may not write cannot be removed; the owner can
    // always grant himself that.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        chmod(native.c_str(), (st.st_mode & 07777) | S_IRWXU);
    bool ok = true;
    if (DIR* dir = opendir(native.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = readdir(dir)) {
            std::string_view n(e->d_name);
            if (n != "." && n != "..")
                names.emplace_back(n);
        }
        closedir(dir);
        for (const std::string& n : names)
            ok = RemoveTreeNative(native + "/" + n) && ok;
    } else {
        CaptureErrno();
        ok = false;
    }
    if (rmdir(native.c_str()) != 0 && errno != ENOENT) {
        CaptureErrno();
        return false;
    }
    return ok;
}

}  // namespace

std::int64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    return (seconds + kFileTimeUnixOffset) * 10000000LL + nanoseconds / 100;
}

bool GetFileInfo(std::string_view path, FileInfo& info)
{
    info = FileInfo{};
    const std::string native = NativePath(path);
    info.name = ExtractFileName(ExcludeTrailingSlash(native));
    return StatEntry(AT_FDCWD, native.c_str(), info);
}

bool SetFileLastWrite(std::string_view path, std::int64_t unixSeconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

bool FileExists(std::string_view path)
{
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0) {
        CaptureErrno();
        return false;
    }
    return !S_ISDIR(st.st_mode);
}

bool DirExists(std::string_view path)
{
    if (path.empty())
        return false;
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0) {
        CaptureErrno();
        return false;
    }
    return S_ISDIR(st.st_mode);
}

std::int64_t FileSize(std::string_view path)
{
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0) {
        CaptureErrno();
        return -1;
    }
    return st.st_size;
}

bool WildcardMatch(std::string_view text, std::string_view mask)
{
    const std::u32string t = rtl::codec::Utf8ToUtf32(text);
    const std::u32string m = rtl::codec::Utf8ToUtf32(mask);
    auto same = [](char32_t a, char32_t b) {
        if (a == U'\\')
            a = U'/';
        if (b == U'\\')
            b = U'/';
        return a == b || rtl::text::LowerChar(a) == rtl::text::LowerChar(b);
    };
    // Greedy match that backs up to the last "*" on a mismatch.
    size_t ti = 0, mi = 0;
    size_t starMask = std::u32string::npos, starText = 0;
    while (ti < t.size()) {
        if (mi < m.size() && m[mi] == U'*') {
            starMask = mi++;
            starText = ti;
        } else if (mi < m.size() && (m[mi] == U'?' || same(m[mi], t[ti]))) {
            ++mi;
            ++ti;
        } else if (starMask != std::u32string::npos) {
            mi = starMask + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == U'*')
        ++mi;
    return mi == m.size();
}

bool MatchesFileMask(std::string_view name, std::string_view mask)
{
    if (mask == "*" || mask == "*.*")
        return true;
    std::string subject(name);
    if (mask.find('.') != std::string_view::npos && subject.find('.') == std::string::npos)
        subject += '.';
    return WildcardMatch(subject, mask);
}

bool ListFolder(std::string_view path, std::vector<FileInfo>& entries)
{
    entries.clear();
    const std::string native = NativePath(path.empty() ? std::string_view(".") : path);
    DIR* dir = opendir(native.c_str());
    if (!dir) {
        CaptureErrno();
        return false;
    }
    const int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..")
            continue;
        FileInfo info;
        info.name = std::string(n);
        // An entry that vanished between readdir and stat is skipped.
        if (StatEntry(fd, e->d_name, info))
            entries.push_back(std::move(info));
    }
    closedir(dir);
    return true;
}

std::vector<FileInfo> ListFolder(std::string_view path, std::string_view mask)
{
    std::vector<FileInfo> all, out;
    ListFolder(path, all);
    for (auto& e : all)
        if (MatchesFileMask(e.name, mask))
            out.push_back(std::move(e));
    return out;
}

bool CreateFolder(std::string_view path)
{
    const std::string native = NativePath(path);
    if (mkdir(native.c_str(), 0777) == 0)
        return true;
    const int code = CaptureErrno();
    struct stat st {};
    return code == EEXIST && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolders(std::string_view path)
{
    std::string native = ExcludeTrailingSlash(NativePath(path));
    if (native.empty()) {
        SetLastError(ENOENT);
        return false;
    }
    struct stat st {};
    if (stat(native.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        SetLastError(ENOTDIR);
        return false;
    }
    size_t slash = native.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (!ForceFolders(native.substr(0, slash)))
            return false;
    }
    if (mkdir(native.c_str(), 0777) == 0)
        return true;
    const int code = CaptureErrno();
    return code == EEXIST && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFolder(std::string_view path)
{
    if (rmdir(NativePath(path).c_str()) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

bool DeleteFile(std::string_view path)
{
    const std::string native = NativePath(path);
    if (IsDirNoFollow(native)) {
        SetLastError(EISDIR);
        return false;
    }
    if (unlink(native.c_str()) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

bool MakeWritable(std::string_view path)
{
    const std::string native = NativePath(path);
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0) {
        CaptureErrno();
        return false;
    }
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR))
        return true;
    if (chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

bool RemoveTree(std::string_view path)
{
    std::string native = NativePath(path);
    // "dir/" names the folder, not a link's target.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    // A caller's empty setting must never become "remove everything".
    if (native == "/") {
        SetLastError(EPERM);
        return false;
    }
    return RemoveTreeNative(native);
}

}  // namespace os

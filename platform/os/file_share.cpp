// Share modes over open-file-description locks (see file_share.h).
#include "platform/os/file_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/last_error.h"
#include "platform/os/paths.h"

static_assert(os::kSharingViolation == EBUSY, "sharing violation is reported as EBUSY");

namespace os {

namespace {

// Marker bytes, far past any real file end. l_start + l_len stays below the
// largest off_t.
constexpr off_t kMarkerBase = 0x7FFFFFFFFFFFF000LL;
enum Marker : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

struct Access {
    bool read = false;
    bool write = false;
    bool denyRead = false;
    bool denyWrite = false;
};

bool DecodeShare(std::uint32_t mode, Access& a)
{
    switch (mode & 0xF0) {
    case fmShareCompat:
    case fmShareExclusive: a.denyRead = a.denyWrite = true; return true;
    case fmShareDenyWrite: a.denyWrite = true; return true;
    case fmShareDenyRead: a.denyRead = true; return true;
    case fmShareDenyNone: return true;
    default: return false;
    }
}

bool DecodeMode(std::uint32_t mode, bool& create, Access& a)
{
    create = (mode & fmCreate) == fmCreate;
    if (create) {
        a.read = a.write = true;
    } else {
        switch (mode & 0x3) {
        case fmOpenRead: a.read = true; break;
        case fmOpenWrite: a.write = true; break;
        case fmOpenReadWrite: a.read = a.write = true; break;
        default: return false;
        }
        if (mode & ~0xF3u)
            return false;
    }
    return DecodeShare(mode, a);
}

bool LocksUnsupported(int code) { return code == ENOLCK || code == EOPNOTSUPP || code == EINVAL; }

// 0 on success, else an errno value.
int SetMarker(int fd, Marker m)
{
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + m;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// 0 and held set when another description holds the marker, else an errno.
int TestMarker(int fd, Marker m, bool& held)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kMarkerBase + m;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return errno;
    held = fl.l_type != F_UNLCK;
    return 0;
}

// 0 when the open may proceed, kSharingViolation on a conflict, else errno.
int TakeShareMarkers(int fd, const Access& a)
{
    const struct {
        bool mine;
        Marker marker;
    } sets[] = {{a.read, kHasRead}, {a.write, kHasWrite}, {a.denyRead, kDeniesRead}, {a.denyWrite, kDeniesWrite}};
    for (const auto& s : sets) {
        if (!s.mine)
            continue;
        if (int rc = SetMarker(fd, s.marker); rc != 0)
            return LocksUnsupported(rc) ? 0 : rc;
    }
    // What each of our wishes collides with in the others.
    const struct {
        bool mine;
        Marker opposite;
    } tests[] = {{a.read, kDeniesRead}, {a.write, kDeniesWrite}, {a.denyRead, kHasRead}, {a.denyWrite, kHasWrite}};
    for (const auto& t : tests) {
        if (!t.mine)
            continue;
        bool held = false;
        if (int rc = TestMarker(fd, t.opposite, held); rc != 0)
            return LocksUnsupported(rc) ? 0 : rc;
        if (held)
            return kSharingViolation;
    }
    return 0;
}

int Fail(int fd, int code)
{
    if (fd >= 0)
        close(fd);
    SetLastError(code);
    return -1;
}

int OpenWith(std::string_view path, int flags, const Access& access, bool truncate)
{
    const std::string native = NativePath(path);
    int fd;
    do {
        fd = open(native.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(kStationFileMode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        CaptureErrno();
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return Fail(fd, errno);
    if (S_ISDIR(st.st_mode))
        return Fail(fd, EISDIR);
    if (int rc = TakeShareMarkers(fd, access); rc != 0)
        return Fail(fd, rc);
    if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)
        return Fail(fd, errno);
    return fd;
}

}  // namespace

int OpenFileShared(std::string_view path, std::uint32_t mode)
{
    bool create = false;
    Access access;
    if (!DecodeMode(mode, create, access)) {
        SetLastError(EINVAL);
        return -1;
    }
    // Write-only opens are read-write underneath: the markers are read locks.
    int flags = access.write ? O_RDWR : O_RDONLY;
    if (create)
        flags |= O_CREAT;
    return OpenWith(path, flags, access, create);
}

int CreateNewFileShared(std::string_view path, std::uint32_t shareMode)
{
    Access access;
    access.read = access.write = true;
    if (!DecodeShare(shareMode, access)) {
        SetLastError(EINVAL);
        return -1;
    }
    return OpenWith(path, O_RDWR | O_CREAT | O_EXCL, access, false);
}

bool CreateStationFileIfMissing(std::string_view path)
{
    // Taken as written: the other library opens this very path.
    const std::string native(path);
    int fd;
    do {
        fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  static_cast<mode_t>(kStationFileMode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool IsSharingViolation(int code) { return code == kSharingViolation; }

std::string FileErrorText(int code)
{
    if (IsSharingViolation(code))
        return "The file is in use by another process";
    return SysErrorMessage(code);
}

}  // namespace os

// File stream over a share-mode descriptor (see file_stream.h).
#include "platform/os/file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"

namespace os {

namespace {

bool ModeReads(std::uint32_t mode)
{
    return (mode & fmCreate) == fmCreate || (mode & 0x3) != fmOpenWrite;
}

// Repeats a read or write call until count bytes have moved, the call
// reports end of data (0) or a real error (recorded as the last error);
// interrupted calls are retried. Returns the bytes moved.
template <class Byte, class Call>
std::int64_t TransferAll(Byte* data, std::int64_t count, Call call)
{
    std::int64_t done = 0;
    while (done < count) {
        ssize_t n = call(data + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CaptureErrno();
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

}  // namespace

TFileStream::TFileStream(std::string_view fileName, std::uint32_t mode)
    : fileName_(fileName), canRead_(ModeReads(mode))
{
    fd_ = OpenFileShared(fileName, mode);
    if (fd_ < 0) {
        const int code = GetLastError();
        const std::string reason = FileErrorText(code);
        if ((mode & fmCreate) == fmCreate)
            throw rtl::EFCreateError("Cannot create file \"" + fileName_ + "\". " + reason);
        throw rtl::EFOpenError("Cannot open file \"" + fileName_ + "\". " + reason);
    }
}

TFileStream::TFileStream(int handle, std::string fileName, std::uint32_t mode)
    : fd_(handle), fileName_(std::move(fileName)), canRead_(ModeReads(mode))
{
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    if (!canRead_) {
        SetLastError(EBADF);
        return 0;
    }
    return TransferAll(static_cast<char*>(buffer), count,
                       [this](char* at, size_t n) { return read(fd_, at, n); });
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    return TransferAll(static_cast<const char*>(buffer), count,
                       [this](const char* at, size_t n) { return write(fd_, at, n); });
}

std::int64_t TFileStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == rtl::SeekOrigin::Current)
        whence = SEEK_CUR;
    else if (origin == rtl::SeekOrigin::End)
        whence = SEEK_END;
    off_t pos = lseek(fd_, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        CaptureErrno();
        return -1;
    }
    return pos;
}

std::int64_t TFileStream::Size()
{
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        CaptureErrno();
        return -1;
    }
    return st.st_size;
}

void TFileStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0 || ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
        const int code = newSize < 0 ? EINVAL : errno;
        SetLastError(code);
        throw rtl::EOSError("Cannot resize file \"" + fileName_ + "\". " + SysErrorMessage(code), code);
    }
    if (Position() > newSize)
        Seek(newSize, rtl::SeekOrigin::Begin);
}

void TFileStream::Flush()
{
    if (fsync(fd_) != 0) {
        const int code = CaptureErrno();
        throw rtl::EWriteError("Cannot flush file \"" + fileName_ + "\". " + SysErrorMessage(code));
    }
}

}  // namespace os

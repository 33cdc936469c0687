// Exclusive opens and whole-file capture (see file_capture.h).
#include "core/base/system/file_capture.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/file_share.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"

namespace core::sysutil {

namespace {

std::mutex gPauseLock;
RetryPause gPause;

void Pause()
{
    RetryPause pause;
    {
        std::lock_guard<std::mutex> guard(gPauseLock);
        pause = gPause;
    }
    if (pause)
        pause(kRetryPauseMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
}

bool IsPlainRead(std::uint32_t mode)
{
    return (mode & os::fmCreate) != os::fmCreate && (mode & 0x3) == os::fmOpenRead;
}

std::uint32_t ExclusiveAccess(std::uint32_t mode)
{
    const std::uint32_t access = (mode & os::fmCreate) == os::fmCreate ? os::fmOpenReadWrite : (mode & 0x3);
    return access | os::fmShareExclusive;
}

}  // namespace

RetryPause SetRetryPause(RetryPause pause)
{
    std::lock_guard<std::mutex> guard(gPauseLock);
    RetryPause previous = std::move(gPause);
    gPause = std::move(pause);
    return previous;
}

std::unique_ptr<os::TFileStream> OpenFileExclusively(std::string_view name, std::uint32_t openMode, int seconds)
{
    const std::int64_t deadline = monotime::DeadlineAfterMillis(static_cast<std::int64_t>(seconds) * 1000);
    for (;;) {
        int fd;
        std::uint32_t mode;
        if (os::FileExists(name)) {
            mode = ExclusiveAccess(openMode);
            fd = os::OpenFileShared(name, mode);
        } else if (IsPlainRead(openMode)) {
            return nullptr;
        } else {
            // O_EXCL: a file someone created meanwhile is opened on the next
            // round rather than emptied.
            mode = os::fmCreate | os::fmShareExclusive;
            fd = os::CreateNewFileShared(name, os::fmShareExclusive);
        }
        if (fd >= 0)
            return std::make_unique<os::TFileStream>(fd, std::string(name), mode);
        if (monotime::Reached(deadline))
            return nullptr;
        // EEXIST: the file appeared between the test and the creation; the
        // next round opens it.
        if (os::GetLastError() != EEXIST)
            Pause();
    }
}

bool CaptureFileContentsInto(std::string_view name, rtl::TMemoryStream& stream, bool emptyAfterwards, int maxWaitMs)
{
    const std::int64_t deadline = monotime::DeadlineAfterMillis(maxWaitMs);
    const std::uint32_t mode =
        emptyAfterwards ? (os::fmOpenReadWrite | os::fmShareExclusive) : (os::fmOpenRead | os::fmShareDenyWrite);
    while (os::FileExists(name)) {
        const int fd = os::OpenFileShared(name, mode);
        if (fd < 0) {
            if (monotime::Reached(deadline))
                return false;
            if (os::GetLastError() != ENOENT)
                Pause();
            continue;
        }
        os::TFileStream file(fd, std::string(name), mode);
        const std::int64_t size = file.Size();
        if (size > 0) {
            const std::string bytes = file.ReadBytes(size);
            stream.WriteBuffer(bytes.data(), size);
            stream.Seek(0, rtl::SeekOrigin::End);
        }
        if (emptyAfterwards) {
            file.SetSize(0);
            file.Flush();
        }
        return true;
    }
    return false;
}

std::unique_ptr<rtl::TMemoryStream> CaptureFileContents(std::string_view name, bool emptyAfterwards)
{
    auto stream = std::make_unique<rtl::TMemoryStream>();
    if (!CaptureFileContentsInto(name, *stream, emptyAfterwards))
        return nullptr;
    stream->SetPosition(0);
    return stream;
}

}  // namespace core::sysutil

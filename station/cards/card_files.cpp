// The retry loop sleeps between attempts only while another open holds the
// file; any other refusal (a missing folder, no permission) cannot clear by
// waiting and ends at once, so a broken path costs no ten seconds.
#include "station/cards/card_files.h"

#include <cerrno>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"

namespace station {

int OpenFileWithTimeout(std::string_view path, std::uint32_t access, bool mustExist, std::int32_t timeoutMs)
{
    const std::int64_t first = core::monotime::Current();
    for (;;) {
        int fd = -1;
        if (mustExist) {
            fd = os::OpenFileShared(path, access | os::fmShareExclusive);
        } else {
            fd = os::OpenFileShared(path, access | os::fmShareExclusive);
            if (fd < 0 && os::GetLastError() == ENOENT) {
                fd = os::CreateNewFileShared(path, os::fmShareExclusive);
                if (fd < 0 && os::GetLastError() == EEXIST) continue;  // made by another meanwhile
            }
        }
        if (fd >= 0) return fd;
        const int error = os::GetLastError();
        if (!os::IsSharingViolation(error)) return -1;
        if (core::monotime::MillisSince(first) >= timeoutMs) {
            os::SetLastError(error);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

class TDiskCardFileOpener final : public ICardFileOpener {
public:
    std::unique_ptr<rtl::TStream> OpenForUpdate(const std::string& path, std::int32_t timeoutMs,
                                                std::string& error) override
    {
        const int fd = OpenFileWithTimeout(path, os::fmOpenReadWrite, false, timeoutMs);
        if (fd < 0) {
            error = os::FileErrorText(os::GetLastError());
            return nullptr;
        }
        return std::make_unique<os::TFileStream>(fd, path, os::fmOpenReadWrite | os::fmShareExclusive);
    }
};

}  // namespace

ICardFileOpener& DiskCardFileOpener()
{
    static TDiskCardFileOpener opener;
    return opener;
}

}  // namespace station

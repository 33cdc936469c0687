// Cutting a torn record off the end of an event file; see event_file_tail.h.
#include "data/events/event_file_tail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "data/events/event_record.h"
#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace {

// The shortest frame with a CRC: time, type, version, a one-byte Length and
// the five trailer bytes of versions 74 to 136.
constexpr std::int64_t kShortestFrame = 8 + 1 + 1 + 1 + 5;

class TTailWalk {
public:
    TTailWalk(std::string_view tail, std::int64_t lowest, bool fromFirst)
        : stream_(tail.data(), static_cast<std::int64_t>(tail.size())), lowest_(lowest), fromFirst_(fromFirst)
    {
    }

    std::int64_t FrameAt(std::int64_t p)
    {
        stream_.SetPosition(p);
        return TDataRec::IntactFrameSize(stream_);
    }

    bool CutFrameAt(std::int64_t p)
    {
        stream_.SetPosition(p);
        return TDataRec::IsCutFrameStart(stream_);
    }

    // Whether the frame at p follows a whole record (or is the first one).
    // A window that starts after the first record and holds no record
    // ending at p cannot tell, and takes the frame.
    bool FollowsAWholeRecord(std::int64_t p)
    {
        if (fromFirst_ && p == lowest_)
            return true;
        for (std::int64_t q = p - kShortestFrame; q >= lowest_; --q) {
            if (FrameAt(q) == p - q)
                return true;
        }
        return !fromFirst_;
    }

private:
    TReadOnlyStream stream_;
    std::int64_t lowest_;
    bool fromFirst_;
};

}  // namespace

std::int64_t WholeRecordsEnd(std::string_view tail, std::int64_t tailStart, std::int64_t firstRecord)
{
    const auto n = static_cast<std::int64_t>(tail.size());
    const std::int64_t end = tailStart + n;
    if (firstRecord >= end)
        return end;
    const bool fromFirst = firstRecord >= tailStart;
    const std::int64_t lowest = fromFirst ? firstRecord - tailStart : 0;
    TTailWalk walk(tail, lowest, fromFirst);
    for (std::int64_t p = n - kShortestFrame; p >= lowest; --p) {
        const std::int64_t size = walk.FrameAt(p);
        if (size <= 0)
            continue;
        if (p + size == n)
            return end;
        if (!walk.FollowsAWholeRecord(p))
            continue;  // a frame inside another record's data
        return walk.CutFrameAt(p + size) ? tailStart + p + size : end;
    }
    if (fromFirst)
        return walk.CutFrameAt(lowest) ? firstRecord : end;
    return -1;
}

std::int64_t TrimTornTail(os::TFileStream& file, std::int64_t firstRecord)
{
    const std::int64_t size = file.Size();
    if (size <= firstRecord)
        return 0;
    for (const std::int64_t window : {kTornTailFirstWindow, kTornTailLastWindow}) {
        const std::int64_t start = std::max(firstRecord, size - window);
        std::string bytes(static_cast<std::size_t>(size - start), '\0');
        if (file.Seek(start, rtl::SeekOrigin::Begin) != start)
            throw rtl::EOSError("Не удалось прочитать конец файла событий " + file.FileName(), os::GetLastError());
        file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        const std::int64_t end = WholeRecordsEnd(bytes, start, firstRecord);
        if (end >= 0) {
            if (end < size && ftruncate(file.Handle(), static_cast<off_t>(end)) != 0) {
                const int code = errno;
                throw rtl::EOSError("Не удалось отрезать недописанное событие в файле " + file.FileName(), code);
            }
            file.Seek(0, rtl::SeekOrigin::End);
            return size - end;
        }
        if (start == firstRecord)
            break;
    }
    file.Seek(0, rtl::SeekOrigin::End);
    return 0;
}

}  // namespace data

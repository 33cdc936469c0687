// Station-unique identifiers (see the header for the layout).
#include "core/office/rud_guid.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/checksums/crc8.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core {

namespace {

constexpr std::uint64_t kCountMask = (std::uint64_t{1} << 40) - 1;
// How far (in 0.6 ms units) the last count may lie ahead of the clock for
// the maker to wait for the clock rather than take the next count at once:
// about 10 ms, what a burst of another copy or a small clock step costs.
constexpr std::int64_t kMaxWaitUnits = 16;
constexpr const char* kCountFileName = "rud-guid.count";

std::int64_t SystemFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return os::UnixToFileTime(now.tv_sec, now.tv_nsec);
}

// The count file shared by the programs, opened once per process (a child
// made by fork opens its own: a lock taken through the parent's descriptor
// would not keep the two apart).
class TSharedCount {
public:
    ~TSharedCount() { Close(); }
    void SetPath(std::string path)
    {
        if (path == path_) return;
        Close();
        path_ = std::move(path);
        failed_ = false;
    }
    // Locks the file and reads the last count into last (-1 when the file
    // holds none); false when there is no usable file.
    bool Lock(std::int64_t& last)
    {
        if (!Open()) return false;
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) return Fail("заблокировать");
        unsigned char bytes[8] = {};
        const ssize_t n = ::pread(fd_, bytes, sizeof bytes, 0);
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
        last = n == static_cast<ssize_t>(sizeof bytes) && static_cast<std::int64_t>(value) >= 0
                   ? static_cast<std::int64_t>(value)
                   : -1;
        return true;
    }
    // Stores the count taken and unlocks.
    void StoreAndUnlock(std::int64_t count)
    {
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(count) >> (8 * i));
        if (::pwrite(fd_, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            Log("GUID", "не удалось записать последний счётчик идентификаторов в " + path_);
        ::flock(fd_, LOCK_UN);
    }

private:
    bool Open()
    {
        if (path_.empty() || failed_) return false;
        if (fd_ >= 0 && pid_ == ::getpid()) return true;
        // A descriptor inherited through fork is left to the parent.
        fd_ = -1;
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return Fail("открыть");
        pid_ = ::getpid();
        return true;
    }
    bool Fail(const char* what)
    {
        // Said once: the identifiers stay unique within this process.
        Log("GUID", std::string("не удалось ") + what + " файл счётчика идентификаторов " + path_ + ": " +
                        std::strerror(errno) + "; идентификаторы уникальны только в этой программе");
        Close();
        failed_ = true;
        return false;
    }
    void Close()
    {
        if (fd_ >= 0 && pid_ == ::getpid()) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    pid_t pid_ = 0;
    bool failed_ = false;
};

struct GuidState {
    std::mutex lock;
    RudGuidClock clock;
    std::int64_t lastCount = -1;
    bool sharedChosen = false;  // the default file was looked up
    TSharedCount shared;
};

GuidState& State()
{
    static GuidState state;
    return state;
}

std::uint8_t CheckByte(TRudGuid guid)
{
    std::uint8_t bytes[7];
    for (int i = 0; i < 7; ++i) bytes[i] = static_cast<std::uint8_t>(guid >> (8 * i));
    return UpdateCRC8(0xFE, bytes, 7);
}

}  // namespace

std::int64_t RudGuidBaseCount()
{
    // 2002-01-01 00:00:00 UTC.
    static const std::int64_t base = os::UnixToFileTime(1009843200, 0) / 6000;
    return base;
}

TRudGuid GenRudGuid(std::uint16_t rudId)
{
    GuidState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.sharedChosen) {
        state.sharedChosen = true;
        if (!state.clock) state.shared.SetPath(RudGuidCountFile());
    }
    std::int64_t sharedLast = -1;
    const bool shared = state.shared.Lock(sharedLast);
    const std::int64_t last = std::max(state.lastCount, sharedLast);
    std::int64_t count;
    for (;;) {
        const std::int64_t now = state.clock ? state.clock() : SystemFileTime();
        count = now / 6000 - RudGuidBaseCount();
        if (count > last) break;
        if (last - count > kMaxWaitUnits) {
            count = last + 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    state.lastCount = count;
    if (shared) state.shared.StoreAndUnlock(count);
    TRudGuid guid = (static_cast<std::uint64_t>(count) & kCountMask) |
                    (static_cast<std::uint64_t>(rudId) << 40);
    return guid | (static_cast<std::uint64_t>(CheckByte(guid)) << 56);
}

bool IsValidRudGuid(std::uint16_t rudId, TRudGuid guid)
{
    for (int turn = 0; turn < 8; ++turn) {
        const TRudGuid form = turn == 0 ? guid : (guid << (8 * turn)) | (guid >> (64 - 8 * turn));
        if (CheckByte(form) == static_cast<std::uint8_t>(form >> 56) &&
            static_cast<std::uint16_t>(form >> 40) == rudId)
            return true;
    }
    return false;
}

std::string RudGuidToString(TRudGuid guid)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, guid >>= 4) text[i] = digits[guid & 0xF];
    return text;
}

TRudGuid StringToRudGuid(std::string_view text)
{
    TRudGuid guid;
    if (!StringToRudGuid(text, guid))
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return guid;
}

bool StringToRudGuid(std::string_view text, TRudGuid& guid)
{
    std::int64_t value = 0;
    if (!rtl::TryStrToInt64("$" + std::string(text), value)) {
        guid = 0;
        return false;
    }
    guid = static_cast<TRudGuid>(value);
    return true;
}

RudGuidClock ReplaceRudGuidClock(RudGuidClock clock, std::string countFile)
{
    GuidState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    RudGuidClock previous = std::move(state.clock);
    state.clock = std::move(clock);
    state.lastCount = -1;
    state.sharedChosen = true;
    state.shared.SetPath(!countFile.empty() ? std::move(countFile) : state.clock ? std::string() : RudGuidCountFile());
    return previous;
}

std::string RudGuidCountFile()
{
    const std::string folder = os::UserRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + kCountFileName;
}

}  // namespace core

// Station-unique identifiers (see the header for the layout).
#include "core/office/rud_guid.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/checksums/crc8.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core {

namespace {

constexpr std::uint64_t kCountMask = (std::uint64_t{1} << 40) - 1;

std::int64_t SystemFileTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return os::UnixToFileTime(now.tv_sec, now.tv_nsec);
}

struct GuidState {
    std::mutex lock;
    RudGuidClock clock;
    std::int64_t lastCount = -1;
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
    std::int64_t count;
    for (;;) {
        const std::int64_t now = state.clock ? state.clock() : SystemFileTime();
        count = now / 6000 - RudGuidBaseCount();
        if (count != state.lastCount) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.lastCount = count;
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

RudGuidClock ReplaceRudGuidClock(RudGuidClock clock)
{
    GuidState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    RudGuidClock previous = std::move(state.clock);
    state.clock = std::move(clock);
    state.lastCount = -1;
    return previous;
}

}  // namespace core

// Time keys of the fuel inventory schedule as the office's configuration
// installs them: any 32-bit key, with any last and current moment, gives a
// moment and a due answer without failing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/db/time_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t key = 0;
    std::int32_t lastDay = 0, nowDay = 46000;
    if (size > 0)
        std::memcpy(&key, data, size < 4 ? size : 4);
    if (size >= 8)
        std::memcpy(&lastDay, data + 4, 4);
    if (size >= 12)
        std::memcpy(&nowDay, data + 8, 4);
    // Days of the years 1900 to 2200 and a fraction of the day.
    const double last = lastDay % 110000 + (size > 12 ? data[12] / 256.0 : 0);
    const double now = 1 + (static_cast<std::uint32_t>(nowDay) % 110000) + (size > 13 ? data[13] / 256.0 : 0);
    data::DecodeTimeKey(key);
    data::TimeKeyToDateTime(key, rtl::TDateTime(now));
    data::IsTimeKeyDue(key, rtl::TDateTime(last < 0 ? -last : last), rtl::TDateTime(now));
    return 0;
}

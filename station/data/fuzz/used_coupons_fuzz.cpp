// Used-coupon files as the back office (or anyone with the inbox) sends
// them: any bytes either give records or a clean error.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "station/data/station_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        station::ReadUsedCoupons(std::string_view(reinterpret_cast<const char*>(data), size),
                                 [](std::uint16_t, std::int32_t) {});
    } catch (const std::exception&) {
    }
    return 0;
}

// Fuzz target for the demo register's totals file: any content must read or
// be refused with the file error, never crash; what reads must write back
// to exactly the bytes it came from (an empty file reads as zero totals).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "devices/station/fiscal/demo_ecr_totals.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    devices::TDemoEcrTotals totals;
    try {
        totals = devices::DecodeDemoEcrTotals(std::span<const std::uint8_t>(data, size), "fuzz.fm2");
    } catch (const rtl::EReadError&) {
        return 0;
    }
    const auto again = devices::EncodeDemoEcrTotals(totals);
    if (size == 0) {
        for (std::uint8_t b : again)
            if (b != 0)
                std::abort();
    } else if (size != again.size() || std::memcmp(again.data(), data, size) != 0) {
        std::abort();
    }
    return 0;
}

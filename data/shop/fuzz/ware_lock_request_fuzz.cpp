// Fuzz target: reading a lock request of the ware operations as it comes
// over the station link. Damage must come out as false, never as a crash,
// a read outside the input or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/shop/ware_operations_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t family = 0;
    std::string text;
    data::DecodeWareLockRequest(std::string_view(reinterpret_cast<const char*>(data), size), family, text);
    return 0;
}

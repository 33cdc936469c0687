// Fuzz target for the system state stream a secondary workstation reads as
// it joins: a stream decodes only when it is whole, and then encodes back
// to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "station/link/system_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const auto state = station::DecodeSystemState(stream);
    if (!state) return 0;
    if (station::EncodeSystemState(*state) != stream) std::abort();
    return 0;
}

// Fuzz target for the pump records received over the station link: any
// input must read or be refused, never crash; what reads must write back to
// exactly the bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/pumps/pump_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (auto rec = pumps::PumpStateRecFromBytes(data, size)) {
        const std::vector<std::uint8_t> again = pumps::PumpStateRecBytes(*rec);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
        if (pumps::PumpStateRecSize(*rec) != size) std::abort();
    }
    if (auto req = pumps::PumpRequestRecFromBytes(data, size)) {
        const std::vector<std::uint8_t> again = pumps::PumpRequestRecBytes(*req);
        // Bytes 0-1 belong to the link and the flags read as booleans.
        if (again[2] != data[2] || std::memcmp(again.data() + 3, data + 3, 16) != 0 ||
            std::memcmp(again.data() + 21, data + 21, 8) != 0) {
            std::abort();
        }
    }
    if (auto status = pumps::PumpStatusFromBytes(data, size)) {
        if (pumps::PumpStatusBytes(*status) != std::vector<std::uint8_t>(data, data + size)) std::abort();
        std::string text;
        pumps::PumpStateToStr(status->state, status->subState, text);
        (void)pumps::StatusUnit(status->value1Unit);
    }
    return 0;
}

// Fuzz target for the ports file: any bytes applied over the defaults leave
// every port either as it was or at a value the file may set (1001..65535).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/system/port_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int32_t before[core::kPortMapSize];
    for (int i = 0; i < core::kPortMapSize; ++i)
        before[i] = *core::PortMap()[i].port;
    core::ApplyPortsFile(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < core::kPortMapSize; ++i) {
        const std::int32_t now = *core::PortMap()[i].port;
        if (now != before[i] && (now < 1001 || now > 65535))
            std::abort();
        *core::PortMap()[i].port = before[i];
    }
    return 0;
}

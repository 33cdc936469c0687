// Answers of the VSU server as data: the status maps and the sensor record
// are read from any bytes without reading outside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/station/vehicles/vsu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const devices::TVsuStatus status = devices::ParseVsuStatus(bytes);
    for (std::uint8_t b : status.mapA)
        if (b > 1) __builtin_trap();
    devices::TVsuSvidData record;
    (void)devices::ParseVsuSvidData(bytes, record);
    if (size > 0) {
        std::int32_t length = 0;
        (void)devices::VsuAnswerLength(data[0], size > 1 ? data[1] : 0, length);
    }
    return 0;
}

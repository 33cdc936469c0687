// CCNET answers and requests from the line: both splitters over any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/station/cash/ccnet_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out;
    if (devices::DecodeCcnetAnswer(data, size, out) == devices::TCcnetDecode::Ok && out.size() + 5 != size) __builtin_trap();
    std::uint8_t command = 0;
    devices::DecodeCcnetRequest(data, size, command, out);
    if (!out.empty()) (void)devices::CcnetRejectionText(out[0]);
    return 0;
}

// Arbitrary line bytes as Naina answers: the decoder ends in a status or a
// refusal without reading past the bytes, and a controller's polls and
// totals reads over them end without an exception reaching the poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/naina/naina_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::PollOverBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::naina;
    pumps::naina::TNainaStatus status;
    const int count = static_cast<int>(std::min<std::size_t>(size, kMaxFrame));
    if (DecodeAnswer(data, count, 3, status) == TDecodeResult::Ok && ((data[0] & 0x0F) != count || status.address > 15))
        std::abort();
    const char* keys = size > 0 && (data[0] & 1) ? "cfo" : "";
    PollOverBytes<TNainaPumpDriver, TNainaPumpController>(data, size, [keys](bool) { return keys; }, 5, 1);
    return 0;
}

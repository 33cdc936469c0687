// Arbitrary line bytes as СА-XXX answers: the receiver ends in a frame or a
// refusal without writing past the 68-byte frame, and a controller's polls
// and totals reads over them (echo on and off) end in a result or a driver
// error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/sa3x/sa3x_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::PollOverBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::sa3x;
    TSaFrame f;
    if (DecodeFrame(std::string_view(reinterpret_cast<const char*>(data), size), f) == TReceiveResult::Ok && f.data.size() > kMaxData)
        std::abort();
    PollOverBytes<TSa3xPumpDriver, TSa3xPumpController>(
        data, size, [](bool mirror) { return mirror ? "hm" : ""; }, 3, 2, true);
    return 0;
}

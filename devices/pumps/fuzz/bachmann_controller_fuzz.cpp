// The controller of Bachmann dispensers behind its frame decoder: arbitrary line bytes
// as the dispenser's answers, fed through the controller's polls and
// totals reads on a byte-fed port (echo off, then on), end without an
// exception reaching the poller, a crash or a read past the bytes.
#include <cstddef>
#include <cstdint>

#include "devices/pumps/drivers/bachmann/bachmann_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::bachmann;
    pumps::fuzzing::PollOverBytes<TBachmannPumpDriver, TBachmannPumpController>(
        data, size, [](bool) { return ""; }, 1, 1);
    return 0;
}

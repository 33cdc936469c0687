// Arbitrary line bytes as Etalon answers: decoding ends in an answer or a
// refusal without reading past the bytes, and a controller's polls over
// them end without an exception reaching the poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/pumps/drivers/etalon/etalon_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::etalon;
    TEtalonStatus s;
    if (DecodeStatus(data, static_cast<int>(size), s)) {
        if (s.volume > 999999 * 10 || s.nozzle > 7) std::abort();
        const int derived = DeriveStatus(s, s.volume < 0 ? 0 : s.volume, 20000, 0);
        if (derived != 0 && derived != 1 && derived != 2 && derived != 4 && derived != 16 && derived != 32 && derived != 0x80) std::abort();
    }
    std::int64_t ml = 0;
    if (DecodeCounter(data, static_cast<int>(size), ml) && ml < 0) std::abort();
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size);
    TEtalonPumpDriver driver(&port, "");
    pumps::PumpControllerDesc desc;
    desc.number = 1;
    desc.address = 1;
    desc.nozzle = 1;
    desc.price = rtl::Currency::FromDouble(45.50);
    auto* controller = driver.CreateController(desc);
    for (int i = 0; i < 4; ++i) controller->PollDevice();
    pumps::SetLineTiming(previous);
    return 0;
}

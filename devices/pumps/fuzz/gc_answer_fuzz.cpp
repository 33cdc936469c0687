// Arbitrary line bytes as GC21 XP / GC22 answers: packet decoding ends in
// data or a refusal without reading past the bytes, and a controller's
// polls over them end without an exception reaching the poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/gc/gc_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::gc;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> out;
    if (DecodePacket(bytes, 1, out) == TPacketResult::Ok && out.size() + 4 != size) std::abort();
    PacketText(bytes);
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        TGc22PumpDriver driver(&port, "");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* controller = static_cast<TGcPumpController*>(driver.CreateController(desc));
        controller->PauseMs = 0;
        controller->SetState(pumps::psResetting);
        for (int i = 0; i < 4; ++i) controller->PollDevice();
        controller->CounterRead();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

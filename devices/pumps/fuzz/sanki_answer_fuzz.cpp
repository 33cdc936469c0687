// Arbitrary line bytes as SANKI answers: frame decoding and record parsing
// end in a text or a refusal without reading past the bytes, and a
// controller's polls over them end without an exception reaching the
// poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/extended/sanki/sanki_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::sanki;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    if (DecodeFrame(bytes, text) == TFrameResult::Ok && text.size() + 7 != size) std::abort();
    TSankiRecord r;
    std::string error;
    if (ParseRecord(bytes, r, error) && (r.nozzle < 1 || r.nozzle > kNozzles || r.volumeMl < 0)) std::abort();
    std::int64_t ml = 0;
    if (ParseTotal(bytes, ml) && ml < 0) std::abort();
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        TSankiPumpDriver driver(&port, "");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* controller = static_cast<TSankiPumpController*>(driver.CreateController(desc));
        controller->SetState(pumps::psResetting);
        for (int i = 0; i < 4; ++i) controller->PollDevice();
        controller->CounterRead();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

// Arbitrary line bytes as PK-Electronics answers: decoding and the status
// ends in nozzles or a refusal without reading past the bytes, and a
// controller's polls over them end without an exception reaching the
// poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/pke/pke_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::pke;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> out;
    const std::string request = EncodeRequest(kCmdStatus, 1, 1, {});
    if (DecodeAnswer(bytes, request, out) == TAnswerResult::Ok) {
        if (out.size() + 3 != size) std::abort();
        for (const auto& n : ParseStatus(out)) {
            if (n.Vol < 0 || n.Vol > 0xFFFFFF) std::abort();
        }
    }
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        TPKElectronicsPumpDriver driver(&port, "");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* controller = static_cast<TPKElectronicsPumpController*>(driver.CreateController(desc));
        controller->SilenceMs = 0;
        controller->SetState(pumps::psResetting);
        for (int i = 0; i < 4; ++i) controller->PollDevice();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

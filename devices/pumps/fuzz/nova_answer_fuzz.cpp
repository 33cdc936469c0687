// Arbitrary line bytes as Nova answers: decoding and record parsing end in
// an answer or a refusal without reading past the bytes, and a
// controller's polls over them end without an exception reaching the
// poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/nova/nova_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::nova;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TNovaAnswer a;
    if (DecodeAnswer(bytes, 1, a) == TAnswerResult::Ok) {
        // "@", two characters, command, length, data and check in hex, "#".
        if (a.data.size() * 2 + 10 != size) std::abort();
        std::vector<TNozzleRecord> records;
        if (ParseStatus(a.data, records)) {
            for (const auto& r : records) {
                if (r.volumeMl < 0) std::abort();
            }
        }
        std::int64_t ml = 0;
        if (ParseTotaliser(a.data, ml) && ml < 0) std::abort();
    }
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        TNovaPumpDriver driver(&port, "nfs");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* controller = static_cast<TNovaPumpController*>(driver.CreateController(desc));
        controller->Connection()->PauseMs = 0;
        controller->SetState(pumps::psResetting);
        for (int i = 0; i < 4; ++i) controller->PollDevice();
        controller->CounterRead();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

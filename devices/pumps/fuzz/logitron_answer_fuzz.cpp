// Arbitrary line bytes as Logitron answers: the answer reader and the
// record fields accept or refuse without reading past the bytes, and what
// they accept stays within the fields' digits; the polls and totals read
// of both controllers (classic and Puma) over the same bytes end without
// an escaping exception and with a volume and a counter the fields allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/logitron/logitron_controller.h"
#include "devices/pumps/drivers/logitron/logitron_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"
#include "platform/rtl/exceptions.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::logitron;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TLgtAnswer a;
    std::int32_t code = 0;
    std::string error;
    if (LgtDecodeAnswer(bytes, a, code, error)) {
        if (a.bare == 0 && a.record.size() + 4 != size) std::abort();
    } else if (code < 1 || code > 4) {
        std::abort();
    }
    try {
        if (LgtDeliveryMl(bytes) < 0 || LgtDeliveryMl(bytes) > 999990) std::abort();
    } catch (const rtl::EConvertError&) {
    }
    try {
        if (LgtTotalMl(bytes) < 0 || LgtTotalMl(bytes) > 99999999000LL) std::abort();
    } catch (const rtl::EConvertError&) {
    }

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    for (const char* params : {"", "new"}) {
        BytesPort port(data, size);
        TLogitronPumpDriver driver(&port, params);
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        auto* c = driver.CreateController(desc);
        if (auto* classic = dynamic_cast<TLogitronPumpController*>(c)) classic->startActive = true;
        c->SetState(pumps::psOutput);
        c->Limited = true;
        c->Dose = 5000;
        for (int i = 0; i < 6; ++i) {
            c->PollDevice();
            if (c->Dispensed < 0 || c->Dispensed > 999990 || c->OverflowVolume < 0) std::abort();
        }
        c->CounterRead();
        if (c->CounterState == pumps::pcsReady && (c->Totaliser < 0 || c->Totaliser > 99999999000LL)) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

// Arbitrary line bytes as FCU answers: the reader stops within 132
// positions with a verdict, the answer readers accept or refuse without
// reading past the bytes; a pump controller's polls and totals read over
// the same bytes end without an escaping exception and with a volume and
// a counter the fields allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/pumps/drivers/nuovo_pignone/np_fcu_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::nuovo_pignone::fcu;
    std::string buffer;
    FcuRead verdict = FcuRead::More;
    for (std::size_t i = 0; i < size && verdict == FcuRead::More; ++i) verdict = FcuFeed(buffer, data[i]);
    if (buffer.size() > kMaxMessage) std::abort();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TFcuStatus s;
    if (FcuReadStatus(bytes, 2, s) && (s.volumeMl < 0 || s.volumeMl > 9999990)) std::abort();
    std::int32_t volume = 0;
    int nozzle = 0;
    if (FcuReadTransaction(bytes, volume, nozzle) && (volume < 0 || volume > 9999990)) std::abort();
    std::vector<std::int64_t> totals;
    if (FcuReadTotals(bytes, 8, totals) && totals.size() != 8) std::abort();

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        TNpgnWithFCUPumpDriver driver(&port, "");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 2;
        desc.nozzle = 1;
        auto* c = driver.CreateController(desc);
        c->SetState(pumps::psOutput);
        c->Limited = true;
        c->Dose = 5000;
        for (int i = 0; i < 8; ++i) {
            c->PollDevice();
            if (c->Dispensed < 0 || c->Dispensed > 9999990) std::abort();
        }
        c->CounterRead();
        if (c->CounterState == pumps::pcsReady && (c->Totaliser < 0 || c->Totaliser > 99999999990LL)) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

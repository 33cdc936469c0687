// Arbitrary line bytes as Iskra answers: the frame check and the field
// readers end in a reading or a refusal without reading past the bytes,
// and what they read stays within the fields' digits; a controller of
// each variant polls and reads its totals over the same bytes without an
// escaping exception and with volumes the fields allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/iskra/iskra_controller.h"
#include "devices/pumps/drivers/iskra/iskra_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::iskra;
    const int count = static_cast<int>(size);
    const FrameFault fault = CheckFrame(data, count);
    if (fault == FrameFault::None) {
        if (count < kFrameLength) std::abort();
        for (bool raw : {false, true}) {
            const TIskraAnswer a = ReadAnswer(data, raw);
            if (a.p < 0 || a.p > 999999 || a.v < 0 || a.v > 999999 || a.address < 0 || a.address > 0xFF) std::abort();
            if (a.state < 0 || a.state > 15 || a.extFlags < 0 || a.extFlags > 15 || a.code < 0 || a.code > 0xFF) std::abort();
        }
        std::int64_t ml = -1;
        if (ExtendedTotal(data, ml) && (ml < 0 || ml > 0xFFFFFFFFLL * 10)) std::abort();
        if (UzsgTotal(data, ml) && (ml < 0 || ml > 99999999990LL)) std::abort();
    }

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    struct Row {
        const pumps::PumpDriverClass* driverClass;
        const char* params;
    };
    const Row rows[] = {{&kIskraPumpDriverClass, ""}, {&kTimPumpDriverClass, "ext"}, {&kUzsg301PumpDriverClass, ""},
                        {&kUzsg303PumpDriverClass, "dd:10"}};
    for (const Row& row : rows) {
        BytesPort port(data, size);
        auto driver = row.driverClass->create(&port, row.params);
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        auto* c = static_cast<TIskraPumpController*>(driver->CreateController(desc));
        c->SetState(pumps::psOutput);
        c->Limited = true;
        c->Dose = 5000;
        for (int i = 0; i < 6; ++i) {
            c->PollDevice();
            if (c->Dispensed < 0 || c->Dispensed > 9999990 || c->OverflowVolume < 0) std::abort();
        }
        c->CounterState = pumps::pcsAcquiring;
        c->CounterRead();
        if (c->CounterState == pumps::pcsReady && c->Totaliser < 0) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

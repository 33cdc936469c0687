// Arbitrary line bytes as Nuovo Pignone answers: the answer readers accept
// or refuse without reading past the bytes, and what they accept stays
// within the fields' digits; the classic controller's polls and totals
// read over the same bytes (with and without the old firmware's shift)
// (and the newer controller's) end without an escaping exception and with a volume and a counter the
// fields allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::nuovo_pignone;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::uint8_t b = 0;
    if (NpPairAnswer(bytes, 0x19, b, error) && size < 3) std::abort();
    std::string pairs;
    if (NpPairsAnswer(bytes, 0x0A, 0xB4, 7, pairs, error)) {
        if (pairs.size() != 7 || size < 16) std::abort();
        std::int32_t volume = 0;
        if (NpTransaction(pairs, volume, b) && (volume < 0 || volume > 9999990)) std::abort();
    }
    std::vector<std::int64_t> totals;
    if (NpTotals(bytes, 3, totals)) {
        for (auto t : totals)
            if (t < 0 || t > 9999999999990LL) std::abort();
    }
    int nozzle = 0;
    if (NpLiftedNozzle(bytes, 0x0E, nozzle, error) && (nozzle < 0 || nozzle > static_cast<int>(size) * 2)) std::abort();

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    for (const char* params : {"nm;pc", "nm;old", "nm;pc;new", "nm;new;upu;cm;fs"}) {
        BytesPort port(data, size);
        TNPPumpDriver driver(&port, params);
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 2;
        auto* c = driver.CreateController(desc);
        c->SetState(pumps::psOutput);
        c->Limited = true;
        c->Dose = 5000;
        for (int i = 0; i < 6; ++i) {
            c->PollDevice();
            if (c->Dispensed < 0 || c->Dispensed > 9999990 || c->OverflowVolume < -5000) std::abort();
        }
        c->CounterRead();
        if (c->CounterState == pumps::pcsReady && (c->Totaliser < 0 || c->Totaliser > 9999999999990LL)) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

// Arbitrary line bytes as Tokheim answers: unpairing, the status answer
// and the totals answers end in a reading or a refusal without reading
// past the bytes, and what they accept stays within the fields' digits;
// both controllers' polls and totals reads over the same bytes end
// without an escaping exception and with a volume and a counter the
// fields allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/drivers/tokheim/tokheim_premier.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::tokheim;
    // The decoders take int lengths, so the size is narrowed once here and the same count is
    // passed to each of them.
    const int count = static_cast<int>(size);
    std::string plain;
    const PairFault fault = Unpair(data, count, plain);
    // A clean unpairing yields one byte for two, so 64 input bytes must give 32, and an odd size
    // can never be accepted.
    if (fault == PairFault::None && plain.size() * 2 != size) std::abort();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(plain.data());
    const int n = static_cast<int>(plain.size());
    // The decoders get both the raw input and the unpaired bytes, whatever fault Unpair gave, so
    // input that fails the pairing still reaches them. The second pointer looks into plain, which
    // must stay unchanged during the loop.
    for (const auto& [p, c] : {std::pair{data, count}, std::pair{bytes, n}}) {
        TStatusAnswer a;
        if (DecodeStatusAnswer(p, c, a)) {
            if (c < kStatusAnswerLength) std::abort();
            // The limits are four digits of price and six each of money and volume.
            if (a.price < 0 || a.price > 9999 || a.money < 0 || a.money > 999999 || a.volume < 0 || a.volume > 999999)
                std::abort();
            if (StatusClass(a.status) < 0 || StatusClass(a.status) > 8) std::abort();
        }
        // Kinds 0 and 4 lie just outside the accepted 1 to 3 and must be refused. The value starts
        // at -1, so accepting without setting it aborts too.
        for (int kind = 0; kind <= 4; ++kind) {
            std::int64_t value = -1;
            if (DecodeTotals(kind, p, c, value)) {
                if (kind < 1 || kind > 3 || c < 11 || value < 0 || value > 9999999999LL) std::abort();
            }
        }
    }
    std::int64_t m = 0;
    std::int64_t d = 0;
    std::string error;
    // Both numbers start at 0, so a scale accepted with either left unset fails the lower bound.
    if (CounterScale(std::string(reinterpret_cast<const char*>(data), size), m, d, error)) {
        if (m < 1 || d < 1 || m > 1000000000 || d > 1000000000) std::abort();
    }

    NoWaits timing;
    // Each block below destroys its driver and port before the previous timing is put back, and
    // that must happen before the local timing goes out of scope.
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        BytesPort port(data, size);
        TTokheimPumpDriver driver(&port, "pc:1");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        auto* c = static_cast<TTokheimPumpController*>(driver.CreateController(desc));
        c->SetState(pumps::psOutput);
        c->Limited = true;
        c->Dose = 5000;
        // Nothing is caught here, so an exception leaving a poll ends the run as a failure.
        for (int i = 0; i < 6; ++i) {
            c->PollDevice();
            // The upper bound is ten times the largest six-digit volume: 999999 x 10 = 9999990.
            if (c->Dispensed < 0 || c->Dispensed > 9999990 || c->OverflowVolume < 0) std::abort();
        }
        c->CounterRead();
        if (c->CounterState == pumps::pcsReady && (c->Totaliser < 0 || c->Totaliser > 9999999999LL)) std::abort();
    }
    {
        // A new port starts again at the first byte, independent of what the first controller
        // consumed.
        BytesPort port(data, size);
        TTokheimPumpDriver driver(&port, "prm;pc:3;rc:1");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        // The checked cast proves that the prm setting selected the premier controller.
        auto* c = dynamic_cast<TTokheimPremierPumpController*>(driver.CreateController(desc));
        if (c == nullptr) std::abort();
        c->SetState(pumps::psOutput);
        c->Limited = true;
        c->Dose = 5000;
        c->DeliverySeen = true;
        for (int i = 0; i < 6; ++i) {
            c->PollDevice();
            if (c->Dispensed < 0 || c->Dispensed > 9999990 || c->OverflowVolume < 0) std::abort();
        }
        c->CounterRead();
        // The totals bound here is eight digits, against ten for the controller above.
        if (c->CounterState == pumps::pcsReady && (c->Totaliser < 0 || c->Totaliser > 99999999LL)) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

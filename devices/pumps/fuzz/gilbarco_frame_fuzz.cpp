// Arbitrary line bytes through the Gilbarco answer decoders and as a
// dispenser's answers to a controller's polls: the totals decoder must end
// in a result within its bound, the transaction decoder must refuse or
// accept without reading past its input, and a poll must end in a state
// or a caught driver error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "devices/pumps/drivers/gilbarco/gilbarco_controller.h"
#include "devices/pumps/drivers/gilbarco/gilbarco_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

namespace {

// Closed while the driver sets it up, so its time-outs wait for the opening.
class LinePort : public BytesPort {
public:
    using BytesPort::BytesPort;
    bool IsOpened() const override { return opened; }
    bool opened = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::gilbarco;
    TotalsDecoder totals;
    for (std::size_t i = 0; i < size; ++i) {
        const auto step = totals.Feed(data[i]);
        if (totals.Grades().size() > static_cast<std::size_t>(kMaxGrades)) std::abort();
        if (step != TotalsDecoder::Step::More) break;
    }
    for (const auto& g : totals.Grades()) {
        if (g.code < 0 || g.code >= kMaxGrades || g.volume < 0) std::abort();
    }
    TransactionData t;
    if (DecodeTransaction(data, size, t) == AnswerError::None && (t.nozzle < 1 || t.nozzle > 16 || t.volume < 0))
        std::abort();
    if (LiftedNozzleOf(data, size) > 15) std::abort();

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    LinePort port(data, size);
    {
        TGilbarcoPumpDriver driver(&port, "nm");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(50.0);
        auto* c = driver.CreateController(desc);
        port.opened = true;
        c->SetState(pumps::psIdle);
        for (int i = 0; i < 4; ++i) {
            try {
                c->PollDevice();
                c->CounterRead();
            } catch (const std::exception&) {
            }
        }
    }
    ClearSideStates();
    pumps::SetLineTiming(previous);
    return 0;
}

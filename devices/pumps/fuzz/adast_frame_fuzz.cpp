// Arbitrary line bytes through the ADAST frame reader and field readers,
// and as a dispenser's answers to a controller's polls: the reader must end
// every frame in a frame or a refusal within its bounds, a frame it
// accepts must encode back to the same frame, a field must read or raise a
// conversion error, and a poll must end in a state or a caught error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "devices/pumps/drivers/adast/adast_controller.h"
#include "devices/pumps/drivers/adast/adast_frame.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

namespace {

// Closed while the driver sets it up; purging keeps the input.
class LinePort : public BytesPort {
public:
    using BytesPort::BytesPort;
    bool IsOpened() const override { return opened; }
    void PurgeComm() override {}
    bool opened = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::adast;
    TAdastFrameReader reader;
    reader.Start();
    for (std::size_t i = 0; i < size; ++i) {
        const auto step = reader.Feed(data[i]);
        if (step == TAdastFrameReader::Step::More) continue;
        if (step == TAdastFrameReader::Step::Done) {
            const TAdastFrame& f = reader.Frame();
            if (f.DataLength() > kMaxLength - 1) std::abort();
            const std::string again = f.Encode();
            TAdastFrameReader back;
            back.Start();
            TAdastFrameReader::Step s = TAdastFrameReader::Step::More;
            for (char c : again) s = back.Feed(static_cast<std::uint8_t>(c));
            if (s != TAdastFrameReader::Step::Done || back.Frame().Data() != f.Data() || back.Frame().Code() != f.Code())
                std::abort();
            if (auto typed = f.CreateTyped()) {
                try {
                    if (auto* st = dynamic_cast<TStatusResponseFrame*>(typed.get())) st->NozzleStatus(1);
                    if (auto* info = dynamic_cast<TTransInfoResponseFrame*>(typed.get())) {
                        if (info->Volume() < 0) std::abort();
                    }
                    if (auto* c = dynamic_cast<TCounterResponseFrame*>(typed.get())) {
                        if (c->TotaliserMl() < 0) std::abort();
                    }
                } catch (const rtl::EConvertError&) {
                }
            }
        }
        reader.Start();
    }

    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    LinePort port(data, size);
    {
        TAdastPumpDriver driver(&port, "nm");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(50.0);
        auto* c = driver.CreateController(desc);
        port.opened = true;
        c->SetState(pumps::psStarting);
        c->Limited = true;
        c->Dose = 2000;
        for (int i = 0; i < 4; ++i) {
            try {
                c->PollDevice();
            } catch (const std::exception&) {
            }
        }
    }
    ClearLiftedNozzles();
    pumps::SetLineTiming(previous);
    return 0;
}

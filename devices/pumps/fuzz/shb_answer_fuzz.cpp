// Arbitrary line bytes as Schlumberger answers: the frame decoder and the
// answer reader refuse or accept without reading past the bytes, and a
// controller polled over the bytes (its announcements, frames and
// acknowledgements all taken from the input) ends every poll with a driver
// error at most, never with another exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/pumps/drivers/schlumberger/shb_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::shb;
    {
        std::vector<std::uint8_t> exact(data, data + size);
        Nibbles n;
        if (DecodeFrame(exact.data(), static_cast<int>(exact.size()), n) == TFrameResult::Ok) {
            if (n.size() + 3 > size) std::abort();
            TShbAnswer a;
            if (ParseAnswer(n, a) && a.code == 3 && (a.volumeMl < 0 || a.volumeMl > 999990)) std::abort();
        }
    }
    pumps::fuzzing::NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        pumps::fuzzing::BytesPort port(data, size);
        TSchlumbergerPumpDriver driver(&port, "nm");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* c = static_cast<TSchlumbergerPumpController*>(driver.CreateController(desc));
        c->Connection()->ListenTimeoutMs = c->Connection()->ByteTimeoutMs = c->Connection()->EchoTimeoutMs = 0;
        c->PostActivate(rtl::Currency::FromDouble(45.67));
        for (int i = 0; i < 16; ++i) {
            try {
                c->Poll();
            } catch (const core::EDriverError&) {
            }
            if (i == 2) c->PostStart(1, pumps::PumpDose::OfVolume(pumps::Millilitres(5000)));
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}

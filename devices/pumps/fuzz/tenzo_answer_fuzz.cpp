// Arbitrary line bytes as Tenzo scale answers: the answer decoder and the
// record readers accept or refuse without reading past the bytes, and a
// controller polled over the bytes ends every poll without an exception
// reaching the poller and with a quantity that never falls in a filling.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/pumps/drivers/tenzo/tenzo_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::tenzo;
    {
        std::vector<std::uint8_t> exact(data, data + size);
        for (std::uint8_t command : {kCmdVersion, kCmdStatus, kCmdScales, kCmdReadLog}) {
            TTenzoAnswer a;
            if (DecodeAnswer(exact.data(), static_cast<int>(exact.size()), 1, command, a) == TAnswerResult::Ok &&
                a.data.size() + 4 > size)
                std::abort();
            TStatusRecord s;
            TScalesRecord r;
            std::uint16_t result = 0;
            ReadStatus(a.data, s);
            ReadScales(a.data, r);
            ReadLogResult(a.data, result);
        }
    }
    pumps::fuzzing::NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        pumps::fuzzing::BytesPort port(data, size);
        TTenzoWeigherDriver driver(&port, "sp");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* c = static_cast<TTenzoWeigherController*>(driver.CreateController(desc));
        c->Connection().FirstByteMs = c->Connection().ByteMs = c->Connection().CrcMs = 0;
        c->PostActivate(rtl::Currency::FromDouble(45.67));
        std::int32_t last = 0;
        for (int i = 0; i < 16; ++i) {
            c->Poll();
            if (c->State == pumps::psOutput && c->Dispensed < last) std::abort();
            last = c->State == pumps::psOutput ? c->Dispensed : 0;
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}

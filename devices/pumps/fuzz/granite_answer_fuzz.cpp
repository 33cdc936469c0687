// Arbitrary line bytes as Granite answers, for both versions: decoding
// ends in an answer or a refusal without reading past the bytes, and the
// driver's exchange over them ends in a status byte or -1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/pumps/drivers/granite/granite_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::granite;
    for (const TGraniteModel* model : {&kGranite11, &kGranite13}) {
        for (int length : {0, 4}) {
            TGraniteAnswer a;
            if (DecodeAnswer(*model, data, static_cast<int>(size), length, a)) {
                if (static_cast<int>(size) < length + 1) std::abort();
                if (a.volume < 0 || a.volume > 9999990) std::abort();
            }
        }
    }
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size);
    TGranite13PumpDriver driver(&port, "");
    for (int i = 0; i < 4; ++i) {
        const int status = driver.Transact(1 + i, SimpleRequest(1 + i, kCmdStatus), 4);
        if (status < -1 || status > 255) std::abort();
    }
    pumps::SetLineTiming(previous);
    return 0;
}

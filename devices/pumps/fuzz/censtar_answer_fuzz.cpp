// Arbitrary line bytes as Censtar answers: decoding and parsing end in an
// answer or a refusal without reading past the bytes, and a controller's
// polls over them end without an exception reaching the poller.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/censtar/censtar_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::censtar;
    std::string text;
    if (DecodeMessage(data, static_cast<int>(size), 7, text) == TDecodeResult::Ok) {
        if (text.size() + 4 != size) std::abort();
        TCenstarAnswer a;
        if (ParseAnswer(text, a) && a.volumeMl > 9999990) std::abort();
    }
    TCenstarAnswer a;
    ParseAnswer(std::string(reinterpret_cast<const char*>(data), size), a);
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    BytesPort port(data, size);
    TCenstarPumpDriver driver(&port, "direct;nm");
    pumps::PumpControllerDesc desc;
    desc.number = 1;
    desc.address = 7;
    desc.nozzle = 1;
    desc.price = rtl::Currency::FromDouble(45.67);
    auto* controller = driver.CreateController(desc);
    driver.Connection(7)->ByteGapMs = 0;
    for (int i = 0; i < 4; ++i) controller->PollDevice();
    pumps::SetLineTiming(previous);
    return 0;
}

// Arbitrary line bytes as СА-XXX answers: the receiver ends in a frame or a
// refusal without writing past the 68-byte frame, and a controller's polls
// and totals reads over them (echo on and off) end in a result or a driver
// error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/sa3x/sa3x_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::sa3x;
    TSaFrame f;
    if (DecodeFrame(std::string_view(reinterpret_cast<const char*>(data), size), f) == TReceiveResult::Ok && f.data.size() > kMaxData)
        std::abort();
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    for (bool mirror : {false, true}) {
        BytesPort port(data, size, mirror);
        TSa3xPumpDriver driver(&port, mirror ? "hm" : "");
        pumps::PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 3;
        desc.nozzle = 2;
        desc.price = rtl::Currency::FromDouble(45.67);
        auto* controller = static_cast<TSa3xPumpController*>(driver.CreateController(desc));
        controller->SetState(pumps::psStarting);
        for (int i = 0; i < 4; ++i) {
            try {
                controller->PollDevice();
            } catch (const core::EDriverError&) {
            }
            try {
                controller->CounterRead();
            } catch (const core::EDriverError&) {
            }
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}

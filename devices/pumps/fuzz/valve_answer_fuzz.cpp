// Arbitrary line bytes as the answers of every valve-control unit type:
// a cycle must never let an exception out, and every state read afterwards
// must be one of the eight state codes, whatever the unit said.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/drivers/valves/valve_units.h"
#include "devices/pumps/fuzz/line_bytes.h"

using pumps::fuzzing::BytesPort;
using pumps::fuzzing::NoWaits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::valves;
    if (size < 1) return 0;
    // The units' answer waits and pauses take no time, as on the pump lines'
    // targets; waited for real they held each input for tens of milliseconds.
    NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    serial::fuzzing::NoLineWaits serialWaits;
    const std::uint8_t type = static_cast<std::uint8_t>(1 + data[0] % 5);
    BytesPort port(data + 1, size - 1, false);
    std::unique_ptr<TCCDDriver> unit;
    try {
        unit = TCCDDriver::CreateCCDDriver(type, &port, 1, (data[0] & 0x80) != 0 ? "prm:3;io:0F" : "cc:4;par:2");
    } catch (const std::exception&) {
        std::abort();  // the keys above are good for every type
    }
    // The line turns round at once at this rate.
    port.SetBaudRate(1000000);
    for (int cycle = 0; cycle < 6; ++cycle) {
        unit->SetValve(1 + cycle % 4, (cycle & 1) != 0);
        unit->Poll();
        for (int n = 0; n <= 10; ++n) {
            if (unit->GetValveState(n) > kValveNoLink) std::abort();
            if (unit->GetInletStatus(n) > kValveNoLink) std::abort();
            (void)unit->GetInletValue(n);
            (void)unit->GetErrorText(n);
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}

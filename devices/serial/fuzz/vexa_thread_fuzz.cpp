// The serial multiplexer's polling behind its frame reader: the input as
// the multiplexer's answers on its link, a byte-fed port, through the
// sweeps of two channels (one at a standard speed, one with a speed
// divisor from the third sweep on) run on the calling thread, with the
// drivers' reads, impulse counters, purges and version looks between them.
// Nothing may escape a sweep, and the drivers' calls end with their data or
// the driver's error, never a crash, a hang or a read past a buffer. The
// clock moves a second a sweep, so the channels' re-initialisation times
// come due.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/tests/fake_clock.h"
#include "core/channels/fuzz/byte_fed_port.h"
#include "devices/serial/fuzz/no_line_waits.h"
#include "devices/serial/vexa_port.h"
#include "devices/serial/vexa_thread.h"
#include "platform/rtl/exceptions.h"

namespace {

template <class Call>
void Driver(Call call)
{
    try {
        call();
    } catch (const core::EDriverError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    serial::fuzzing::NoLineWaits waits;
    core::testing::FakeClock clock;
    auto link = std::make_unique<core::fuzzing::ByteFedPort>(data, size);
    const core::fuzzing::ByteFedPort& line = *link;
    serial::TVexa4Port first;
    serial::TVexa4Port second;
    first.SetChannelNumber(4);
    second.SetChannelNumber(5);
    second.SetBaudRate(2400);
    serial::TVexa4Thread* mux = serial::TVexa4Thread::OverLink(std::move(link), "COM1");
    mux->AddPort(first);
    mux->AddPort(second);
    std::uint8_t bytes[512];
    int spare = 2;
    for (int sweep = 0; sweep < 512 && spare > 0; ++sweep) {
        if (line.Done())
            --spare;
        if (sweep == 2) {
            second.SetBaudRate(115200);
            second.NoteParamsChanged();
        }
        mux->Sweep();
        Driver([&] { first.ReadImmediate(bytes, sizeof bytes); });
        Driver([&] { second.ReadImmediate(bytes, 7); });
        if (sweep % 4 == 1)
            Driver([&] { first.ReadImpulseCounter(); });
        if (sweep % 4 == 3)
            Driver([&] { second.ClearImpulseCounter(); });
        if (sweep % 6 == 5)
            Driver([&] { first.PurgeComm(); });
        Driver([&] { second.HardwareVersion(); });
        clock.AdvanceMs(1000);
    }
    // The last port frees the multiplexer and its link.
    first.Close();
    second.Close();
    return 0;
}

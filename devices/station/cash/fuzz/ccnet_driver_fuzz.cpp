// Fuzz target for the CCNET bill acceptor driver behind its frame decoder:
// arbitrary line bytes as the validator's answers to its start-up
// (identification, bill table, enabling) and to a run of polls with
// acceptance on and off. Every step ends in its result or an exception
// with its text, never in a crash or a read past an answer; the busy
// pauses the validator asks for are counted, not slept, and stay within
// what a sub-code can ask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/channels/fuzz/byte_fed_port.h"
#include "devices/station/cash/ccnet_driver.h"
#include "platform/rtl/exceptions.h"

namespace {

class CountedPauses : public devices::TCCNETBillAcceptorDriver {
public:
    using TCCNETBillAcceptorDriver::TCCNETBillAcceptorDriver;
    std::int64_t pausedMs = 0;

protected:
    void Delay(std::int32_t ms) override { pausedMs += ms; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const char* params = (data[0] & 1) ? "bs1:0;bs2:0" : "";
    CountedPauses driver(std::make_unique<core::fuzzing::ByteFedPort>(data + 1, size - 1), 0, params);
    try {
        driver.CreateDenominations();
        driver.ApplyDenominationParams();
    } catch (const rtl::Exception&) {
        return 0;
    }
    for (int step = 0; step < 12; ++step) {
        try {
            switch (step) {
            case 0: driver.Initialize(); break;
            case 1: driver.EnableAcceptance(); break;
            case 10: driver.DisableAcceptance(); break;
            case 11: driver.Reset(); break;
            default: driver.Poll(step < 8); break;
            }
        } catch (const rtl::Exception&) {
        }
    }
    // A pause is at most 25.5 s a poll (the sub-code's tenths of a second).
    if (driver.pausedMs < 0 || driver.pausedMs > 12 * 25500) std::abort();
    return 0;
}

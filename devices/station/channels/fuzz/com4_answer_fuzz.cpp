// Answers of a VEXA4 switch of the older kind: arbitrary line bytes are
// read as answer frames one after another and handed to a channel; every
// outcome is bytes for the caller or a driver error, never a write past the
// channel's receive buffer.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/channels/tests/byte_feed.h"
#include "devices/station/channels/com_port4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::testing::FeedChannel line(core::testing::ByteFeed(data, size));
    devices::TComPort4 channel;
    channel.SetChannelNumber(4);
    std::uint8_t out[300];
    for (int frames = 0; frames < 64; ++frames) {
        serial::TNirtFrame answer;
        try {
            answer.Receive(line, 5);
        } catch (const core::EDriverError&) {
            break;
        }
        channel.TakeAnswer(answer);
        if (channel.FreeSpace() < 0 || channel.FreeSpace() > 255) __builtin_trap();
        if (frames % 3 == 2) (void)channel.CopyBuffered(out, sizeof out);
    }
    return 0;
}

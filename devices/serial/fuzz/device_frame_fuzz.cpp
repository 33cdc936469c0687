// Feeds arbitrary line bytes to the frame receiver through an in-memory
// channel: every outcome must be a frame or a driver error, never a read
// or write past the frame buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/channels/tests/byte_feed.h"
#include "devices/serial/nirt_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        core::testing::FeedChannel channel(core::testing::ByteFeed(data, size));
        serial::TNirtFrame frame;
        try {
            frame.Receive(channel, 10);
            (void)frame.LogStr();
            if (frame.GetDataLength() >= 3)
                (void)frame.GetDataBCD64(0, 3);
        } catch (const core::EDriverError&) {
        }
    }
    {
        core::testing::FeedChannel channel(core::testing::ByteFeed(data, size));
        serial::TNirtFrame frame;
        if (frame.ReceiveSilent(channel, 10))
            (void)frame.DataHex(0);
    }
    return 0;
}

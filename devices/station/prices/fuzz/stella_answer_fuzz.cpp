// Arbitrary line bytes as the price sign's answer: the receiver and the
// brightness and set-address answer parsers must end in an answer or a
// driver error, never read or write outside the frame.
#include <cstddef>
#include <cstdint>

#include "core/channels/tests/byte_feed.h"
#include "devices/station/prices/stella.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::testing::FeedChannel channel(core::testing::ByteFeed(data, size));
    devices::TMyFrame answer;
    devices::TStellaTiming timing;
    timing.firstByteMs = 5;
    timing.nextByteMs = 5;
    try {
        devices::ReceiveStellaAnswer(channel, answer, timing, nullptr);
        try {
            const std::int32_t type = devices::ParseSetAddressAnswer(answer);
            if (type < 0 || type > 255) __builtin_trap();
        } catch (const core::EDriverError&) {
        }
        std::int32_t mode = 0;
        std::int32_t percent = 0;
        devices::ParseBrightnessAnswer(answer, mode, percent);
        if (percent < 0 || percent > 100) __builtin_trap();
    } catch (const core::EDriverError&) {
    }
    return 0;
}

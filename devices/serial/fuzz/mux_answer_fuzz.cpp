// Fuzz target for the multiplexers' answers: the first byte picks a frame
// received from the line bytes that follow (as the polling thread gets it),
// a frame buffer taken as it stands, or the network multiplexer's address
// answer. The readers must never read past the frame or fail other than by
// the driver's error.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/channels/tests/byte_feed.h"
#include "devices/serial/mux_answers.h"
#include "devices/serial/nirt_frame.h"
#include "devices/serial/vexa7_prog.h"
#include "platform/rtl/exceptions.h"

namespace {

void ReadAnswers(const serial::TNirtFrame& frame)
{
    const serial::TMuxPollAnswer poll = serial::ReadMuxPollAnswer(frame);
    const auto* buffer = reinterpret_cast<const char*>(frame.Buffer.data());
    if (!poll.received.empty() &&
        (poll.received.data() < buffer || poll.received.data() + poll.received.size() > buffer + frame.Buffer.size()))
        std::abort();
    (void)serial::ReadMuxVersionAnswer(frame);
    (void)serial::ReadMuxPurgeAnswer(frame);
    const std::string text = serial::MuxFrameText(frame, false);
    for (bool clear : {false, true}) {
        try {
            (void)serial::ReadMuxCounterAnswer(frame, clear, clear ? 11 : 10, text);
        } catch (const core::EDriverError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        core::testing::FeedChannel channel(core::testing::ByteFeed(data, size));
        serial::TNirtFrame frame;
        try {
            frame.Receive(channel, 10);
        } catch (const core::EDriverError&) {
            return 0;
        }
        ReadAnswers(frame);
    } else if (kind == 1) {
        std::array<std::uint8_t, serial::kFrameBufferSize> buffer{};
        std::memcpy(buffer.data(), data, std::min(size, buffer.size()));
        ReadAnswers(serial::TNirtFrame(buffer));
    } else {
        try {
            (void)serial::Vexa7AddressOfAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
        } catch (const rtl::Exception&) {
        }
    }
    return 0;
}

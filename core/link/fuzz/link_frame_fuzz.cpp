// Fuzz target for station link frames: any bytes either hold a whole
// request and answer frame, are incomplete, or are refused with an
// exception of the link; a decoded frame never claims more bytes than it
// was given, and its payload encodes back to a frame of the same payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/link/nw_link_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool request : {true, false}) {
        core::TLinkFrame frame;
        std::size_t used = 0;
        try {
            if (!core::DecodeFrame(bytes, request, frame, used, 1 << 16)) continue;
            if (used > size || frame.Payload.size() > used) std::abort();
            const std::string again = request
                ? core::RequestFrame(static_cast<core::TNetworkCommand>(frame.Command), {}, frame.Payload)
                : core::AnswerFrame(frame.Payload);
            core::TLinkFrame back;
            std::size_t backUsed = 0;
            if (!core::DecodeFrame(again, request, back, backUsed) || back.Payload != frame.Payload ||
                backUsed != again.size())
                std::abort();
            (void)core::LogRequest("<< ", frame.Command, frame.Payload);
        } catch (const rtl::Exception&) {
        }
    }
    std::uint32_t value = 0;
    std::size_t used = 0;
    try {
        if (core::DecodeLength(bytes, value, used) && (used > 5 || value > core::kLinkMaxLength)) std::abort();
    } catch (const rtl::Exception&) {
    }
    return 0;
}

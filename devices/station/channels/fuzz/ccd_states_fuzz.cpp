// The station link's channel state message as the workstation's mirror
// reads it: any bytes end in stored states or a read error, and every
// channel read back stays in range.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "core/streams/ps_mem_stream.h"
#include "devices/station/channels/ccd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    devices::TCCDRemote mirror(nullptr);
    core::TReadOnlyMemStream stream(data, static_cast<std::int64_t>(size));
    try {
        mirror.LoadStates(stream);
    } catch (const std::exception&) {
    }
    std::string text;
    for (std::int32_t ch : {0, 1, 256, 257, 65535}) {
        (void)mirror.GetChannelState(ch);
        mirror.GetChannelError(ch, text);
    }
    return 0;
}

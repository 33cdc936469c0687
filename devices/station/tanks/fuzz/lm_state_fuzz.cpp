// Level meter state records from the station link: a remote channel reads
// records one after another until the bytes run out or one is malformed,
// and the skipper walks the same bytes.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/channels/com_port.h"
#include "core/streams/ps_mem_stream.h"
#include "devices/station/tanks/level_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    devices::TLmChannelRemote channel(1);
    core::TReadOnlyMemStream stream(data, std::int64_t(size));
    try {
        while (stream.Position() < stream.Size()) channel.ReadState(stream);
    } catch (const std::exception&) {
    }
    float value = 0;
    (void)channel.GetLevel(value);
    core::TReadOnlyMemStream skipped(data, std::int64_t(size));
    try {
        while (skipped.Position() < skipped.Size()) devices::SkipLmState(skipped);
    } catch (const std::exception&) {
    }
    return 0;
}

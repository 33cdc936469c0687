// Fuzz target: reading an event file in transfer or zip form. Damage must
// come out as ECorruptedDataStream, never as a crash or a read outside the
// input; the limit keeps a bomb from filling memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/events/event_record.h"
#include "data/events/event_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream source(std::string_view(reinterpret_cast<const char*>(data), size));
    rtl::TMemoryStream target;
    try {
        data::DecompressEventStream(source, target, 1 << 20);
    } catch (const data::ECorruptedDataStream&) {
    }
    return 0;
}

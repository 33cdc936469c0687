// Fuzz target: the event record reader and the enumeration's
// resynchronisation over arbitrary bytes. The first byte picks the stream
// version (old frames without the version byte, or the current one); the
// rest is the stream. Every record read is printed as XML, so loaders and
// printers see whatever the reader accepted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/events/event_enumeration.h"
#include "data/events/event_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint32_t version = (data[0] & 1) ? data::kCurrentStreamVersion : 0x20000;
    data::TReadOnlyStream stream(data + 1, static_cast<std::int64_t>(size - 1));
    data::TSimpleEventStreamEnumeration walk(&stream, false, static_cast<std::int64_t>(size - 1), version);
    std::string xml;
    int guard = 0;
    while (auto rec = walk.Next()) {
        rec->PrintToXml(xml);
        if (++guard > 100000)
            __builtin_trap();  // the walk must always advance
    }
    // The single-record reader on its own, errors allowed.
    try {
        data::TReadOnlyStream again(data + 1, static_cast<std::int64_t>(size - 1));
        while (data::TDataRec::EmitCompleteRecordFrom(again, version)) {
        }
    } catch (const data::ECorruptedDataStream&) {
    }
    return 0;
}

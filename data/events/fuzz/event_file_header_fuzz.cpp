// Fuzz target: the event file header reader, then an enumeration of what
// follows it, as the log does with the events files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/event_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        data::TEventFileHeader header;
        data::ReadEventStreamHeader(stream, header, true);
        stream.SetPosition(header.firstRecordOffset);
        const std::int64_t rest = stream.Size() - stream.Position();
        data::TSimpleEventStreamEnumeration walk(&stream, true, rest > 0 ? rest : 0, header.streamVersion);
        while (walk.Next()) {
        }
    } catch (const data::ECorruptedDataStream&) {
    } catch (const rtl::EReadError&) {
    }
    return 0;
}

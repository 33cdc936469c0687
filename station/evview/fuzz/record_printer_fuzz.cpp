// Fuzz target: the record printer over whatever the record reader accepts
// from arbitrary bytes. The first byte picks the stream version (old frames
// without the version byte, or the current one); the rest is the stream.
// Every record gets its header and its rendering, the viewer's way (Reset,
// PrintRecord, GetText). The only failure a rendering may raise is the
// refusal of a type it has no text for; anything else, or a crash, is a
// fault of the renderings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/events/event_enumeration.h"
#include "data/events/event_record.h"
#include "platform/rtl/exceptions.h"
#include "station/evview/record_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint32_t version = (data[0] & 1) ? data::kCurrentStreamVersion : 0x20000;
    data::TReadOnlyStream stream(data + 1, static_cast<std::int64_t>(size - 1));
    data::TSimpleEventStreamEnumeration walk(&stream, false, static_cast<std::int64_t>(size - 1), version);
    station::ev::TDsRecordPrinter printer;
    int guard = 0;
    while (auto rec = walk.Next()) {
        printer.Reset();
        printer.PrintHeader(*rec);
        try {
            printer.PrintRecord(*rec);
        } catch (const rtl::Exception& e) {
            if (std::string_view(e.Message()).rfind("Неправильный тип записи: ", 0) != 0) {
                std::fprintf(stderr, "type %d: %s\n", rec->RecType(), e.what());
                __builtin_trap();
            }
        }
        const std::string text = printer.GetText();
        if (text.size() > static_cast<std::size_t>(printer.Stream().Size())) __builtin_trap();
        if (++guard > 100000) __builtin_trap();
    }
    return 0;
}

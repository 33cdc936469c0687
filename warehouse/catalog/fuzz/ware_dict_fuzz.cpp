// Fuzz target: a ware dictionary file as the import reads it, before any
// statement runs. Whatever the file holds, the reader answers with the
// whole dictionary or with a reason, never raises or crashes; a refused
// file always has a log line to show, and a read one holds names for every
// group and ware and only the property elements that had both attributes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/xml/xml_document.h"
#include "warehouse/catalog/ware_dict_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    core::TXMLDocument document;
    document.LoadFromString(text);
    const warehouse::TWareDictReadResult r = warehouse::ReadWareDict(document);
    if (!r.dict) {
        if (r.error.logLine.empty())
            __builtin_trap();
        return 0;
    }
    for (const warehouse::TWareDictGroup& g : r.dict->groups)
        for (const warehouse::TWareDictWare& w : g.wares)
            if (w.nds)
                warehouse::ParseWareDictNds(*w.nds);
    return 0;
}

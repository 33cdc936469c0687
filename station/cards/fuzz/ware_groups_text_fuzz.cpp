// Fuzz target for the text form of a receipt's ware groups, which arrives
// inside card transaction records. Reading never raises; what it read
// writes a text that reads back to the same groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/cards/bonus_schemas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    station::TWaresGroupedBySchemaIDGroups groups;
    groups.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string text = groups.SaveToText();
    station::TWaresGroupedBySchemaIDGroups again;
    again.LoadFromText(text);
    if (again.Count() != groups.Count()) std::abort();
    for (std::size_t i = 0; i < groups.Count(); ++i) {
        if (again.GetGroup(i).schemaId != groups.GetGroup(i).schemaId) std::abort();
        if (again.GetGroup(i).wares != groups.GetGroup(i).wares) std::abort();
    }
    return 0;
}

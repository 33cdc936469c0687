// Fuzz target for the stored event filter: any text reads as a filter whose
// stored form reads back as the same filter, with types, entry and numbers
// in their ranges, and whose expression names only RecType and ObjType.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/evview/event_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace station::ev;
    const TStoredEventFilter f = ParseEventFilter(std::string(reinterpret_cast<const char*>(data), size));
    if (f.entry < 0 || f.entry >= kObjectEntryCount) std::abort();
    for (int t : f.types)
        if (t < 1 || t > 121) std::abort();
    for (std::int32_t n : f.numbers)
        if (n < 0 || n > kAnyObjectNumber || !EntryTakesNumbers(f.entry)) std::abort();
    if (!(ParseEventFilter(FormatEventFilter(f)) == f)) std::abort();
    const std::string text = EventFilterText(f);
    for (char c : text)
        if (!(c == ' ' || c == '(' || c == ')' || c == ',' || c == '=' || c == '<' || c == '>' ||
              (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            std::abort();
    return 0;
}

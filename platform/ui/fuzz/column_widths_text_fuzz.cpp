// Fuzz target for the "field=width" column text: any text gives lines or
// none, never a crash, and the lines written again read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/ui/form_placement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = ui::ParseColumnWidthsText(text);
    std::vector<ui::TNamedWidth> writable;
    for (const ui::TNamedWidth& l : lines) {
        // A name with "=" or a line break cannot be written back as it stands.
        if (l.name.find_first_of("=\r\n") != std::string::npos) std::abort();
        writable.push_back(l);
    }
    if (ui::ParseColumnWidthsText(ui::ColumnWidthsText(writable)) != writable) std::abort();
    return 0;
}

// Settings files as found on disk: any bytes read as 1251 ini text, then
// every section asked for a few keys; what is read, written out again,
// reads back the same: sections, keys and values, a CR inside a value
// included (only LF ends a line; the writer blanks line breaks only in the
// values it is given to write).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/ini_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto ini = core::TIniSections::Parse1251(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& section : ini.Sections()) {
        (void)ini.ReadString(section, "ComOrIP");
        (void)ini.ReadInteger(section, "№", 0);
        (void)ini.ReadFloat(section, "MaxLevel", 0);
    }
    const auto utf8 = core::TIniSections::ParseUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto again = core::TIniSections::ParseUtf8(utf8.ToUtf8());
    if (again.Sections() != utf8.Sections()) __builtin_trap();
    for (const auto& section : utf8.Sections())
        if (again.Values(section) != utf8.Values(section)) __builtin_trap();
    return 0;
}

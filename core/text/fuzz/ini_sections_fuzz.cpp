// Settings files as found on disk: any bytes read as 1251 ini text, then
// every section asked for a few keys.
#include <cstddef>
#include <cstdint>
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
    return 0;
}

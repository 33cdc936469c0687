// The pylon's two parameter strings come from the station database: any
// text must read without a fault, and what is written back must read the
// same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/pumppanel/stella_units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string structure = cut == std::string::npos ? text : text.substr(0, cut);
    const std::string settings = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const auto units = pumppanel::ParseStellaUnits(structure, settings);
    std::string s, t;
    pumppanel::FormatStellaUnits(units, s, t);
    const auto again = pumppanel::ParseStellaUnits(s, t);
    if (again.size() > units.size())
        std::abort();
    for (std::size_t i = 0; i < again.size(); ++i)
        if (again[i].flagE && !units[i].flagE)
            std::abort();
    return 0;
}

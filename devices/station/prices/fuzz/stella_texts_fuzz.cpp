// Arbitrary texts as the pylon's two unit strings, as the station database
// hands them over: reading must end in units, and what is written from
// them must read back to the same strings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/station/prices/stella.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    const std::string units = text.substr(0, split);
    const std::string control = split == std::string::npos ? std::string() : text.substr(split + 1);
    std::string writtenUnits, writtenControl;
    devices::WriteStellaUnitTexts(devices::ReadStellaUnitTexts(units, control), writtenUnits, writtenControl);
    std::string again, againControl;
    devices::WriteStellaUnitTexts(devices::ReadStellaUnitTexts(writtenUnits, writtenControl), again, againControl);
    if (again != writtenUnits || againControl != writtenControl) __builtin_trap();
    (void)devices::ParseStellaUnits(units, control);
    return 0;
}

// Arbitrary calibration table files: every input must load or be refused
// with a conversion error, never read past a line or overflow a point; what
// loads must answer the interpolations and the point check within its own
// points, and its export must load back to the same points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/station/tanks/calibrating_table.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    devices::TCalibratingTable table;
    const double factor = size % 2 ? 10.0 : 1.0;
    try {
        table.LoadFromStrings(lines, factor, 1.0);
    } catch (const rtl::EConvertError&) {
    }
    for (int i = 0; i < table.Count(); ++i) {
        const devices::TCalibrationPoint& p = table.Point(i);
        table.VolumeByLevel(p.Level / 2 + 1);
        table.LevelByVolume(p.Volume / 2 + 1);
        table.Slope(i);
        std::string message;
        table.CheckPoint(i, p.Level, p.Volume, message);
    }
    try {
        table.Validate();
    } catch (const rtl::Exception&) {
    }
    std::vector<std::string> saved;
    table.SaveToStrings(saved);
    devices::TCalibratingTable again = devices::TCalibratingTable::CreateFromStrings(saved, 1.0, 1.0);
    if (again.Points() != table.Points()) __builtin_trap();
    return 0;
}

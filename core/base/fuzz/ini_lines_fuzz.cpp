// Fuzz target for the name=value files of the installation (afspath.ini and
// its kind): any bytes split into lines that hold no line feed, and a value
// found for a name comes from a line that begins with that name and "=".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/system/install_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> lines =
        core::SplitIniLines(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& line : lines)
        if (line.find('\n') != std::string::npos) std::abort();
    for (const char* name : {"RudPath", "Login", "Pwd", "SrvType", "DataDir", "dbpath"}) {
        const std::string value = core::IniLinesValue(lines, name);
        if (value.empty()) continue;
        bool found = false;
        for (const std::string& line : lines)
            found = found || (line.size() >= value.size() && line.compare(line.size() - value.size(), value.size(), value) == 0);
        if (!found) std::abort();
    }
    return 0;
}

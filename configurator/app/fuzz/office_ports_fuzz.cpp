// The port file beside the program comes from whoever edited it: reading
// it, taking the two office ports and writing it back may never fail, and
// a second read of what was written must give the same ports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/app/station_params_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    configurator::TOfficePortsFile file;
    file.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> messages;
    const configurator::TOfficePorts ports = configurator::LoadOfficePorts(file, messages);
    if (ports.incoming < 1001 || ports.incoming > 65535 || ports.outgoing < 1001 || ports.outgoing > 65535)
        __builtin_trap();
    configurator::StoreOfficePorts(file, ports);
    configurator::TOfficePortsFile again;
    again.Parse(file.Text());
    std::vector<std::string> none;
    const configurator::TOfficePorts reread = configurator::LoadOfficePorts(again, none);
    if (reread.incoming != ports.incoming || reread.outgoing != ports.outgoing)
        __builtin_trap();
    return 0;
}

// Fuzz target for nrpt.ini: any bytes give parameters within their rules
// (receipt policy 0 to 3, the ticket time-outs at their least).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/terminal/pt_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    station::terminal::TPtParams p;
    p.LoadText(std::string(reinterpret_cast<const char*>(data), size));
    if (p.UseTickets < 0 || p.UseTickets > 3) std::abort();
    if (p.TiFinalTimeout < 5000 || p.TiRbtTimeout < 2000) std::abort();
    if (p.EcrOperatorName.empty()) std::abort();
    return 0;
}

// Fuzz target for the power monitor's block: any bytes give notices of the
// three known messages or none, a taken block holds no waiting slot, and a
// second pass takes nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "station/app/power_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> block(data, data + size);
    std::vector<station::TMonitorNotice> notices;
    station::TakeMonitorNotices(block, notices);
    if (notices.size() > 3)
        std::abort();
    for (const station::TMonitorNotice& n : notices)
        if (n.message < station::TMonitorMessage::Power || n.message > station::TMonitorMessage::Temperature)
            std::abort();
    std::vector<station::TMonitorNotice> again;
    if (station::TakeMonitorNotices(block, again) || !again.empty())
        std::abort();
    return 0;
}

// Fuzz target for the Vimo identification settings (the device text of
// records joined by "~"): every call takes one record off the text until
// it is used up, and each record's numbers are in range or their defaults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/station/vehicles/vimo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    devices::TVimoVidConfig config;
    for (std::size_t before = text.size(); devices::ParseVimoVidConfig(text, config); before = text.size()) {
        if (text.size() >= before) std::abort();
        if (!config.host.empty() && config.com != -1) std::abort();
        for (std::int32_t v : {config.com, config.channel, config.address})
            if (v < -1 || v > 999999999) std::abort();
        if (config.port < 0 || config.port > 999999999) std::abort();
        const std::int32_t pumps = config.PumpCount();
        for (std::int32_t i = 0; i < pumps; ++i)
            if (config.pumps[static_cast<std::size_t>(i)] <= 0) std::abort();
    }
    if (!text.empty()) std::abort();
    return 0;
}

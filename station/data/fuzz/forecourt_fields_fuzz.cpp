// Feeds the text fields of the station's tank and pump rows (switch
// channels "4/7", channel lists "2;3,5") to their readers: any text must
// give numbers or nothing, never raise, and a list read back from its own
// numbers must come out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/data/forecourt_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::int32_t sw = -1, inlet = -1;
    station::ParseSwitchChannels(text, sw, inlet);
    if (text.find('/') == std::string::npos && sw != inlet)
        std::abort();
    const std::vector<std::int32_t> list = station::ParseChannelList(text);
    std::string again;
    for (std::int32_t n : list)
        again += std::to_string(n) + ";";
    if (station::ParseChannelList(again) != list)
        std::abort();
    return 0;
}

// Fuzz target for the loyalty control's texts that the client reads as
// values: a card information Value as bonuses and a transaction's date and
// time. Any text gives a count that is not negative, and a date-time text
// either passes unchanged or is rewritten to "dd.mm.yyyy hh:nn:ss".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/terminals/bank/pcx_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (terminals::PcxPointsValue(text) < 0) std::abort();
    const std::string shown = terminals::PcxDateTimeText(text);
    if (shown != text) {
        if (shown.size() != 19 || shown[2] != '.' || shown[5] != '.' || shown[10] != ' ' || shown[13] != ':')
            std::abort();
    }
    return 0;
}

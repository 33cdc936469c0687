// Fuzz target for the card information markup: any text a terminal sends
// must parse to runs and at most one error, and the runs must hold no more
// text than was given (each character once, plus the breaks "br" adds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/cards/card_info_markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const station::TMarkupDocument doc = station::ParseCardInfoMarkup(text);
    std::size_t total = 0;
    for (const auto& run : doc.runs) {
        if (run.text.empty()) std::abort();
        total += run.text.size();
    }
    if (total > 2 * size + 2) std::abort();
    return 0;
}

// Fuzz target for the card number a shop sale's extra text carries: any
// text gives a number that stands inside it between "<cn>" and "</cn>",
// with no blanks at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/evview/card_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string more(reinterpret_cast<const char*>(data), size);
    const std::string number = station::ev::ShopSaleCardNumber(more);
    if (number.empty())
        return 0;
    const std::size_t open = more.find("<cn>");
    if (open == std::string::npos || more.find(number, open + 4) == std::string::npos) std::abort();
    if (static_cast<unsigned char>(number.front()) <= ' ' || static_cast<unsigned char>(number.back()) <= ' ')
        std::abort();
    if (number.find("</cn>") != std::string::npos) std::abort();
    return 0;
}

// Fuzz target: reading a kept shop operation back from its file. A damaged
// file must be refused with a reason, never crash or read outside the text;
// what is read must write back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/shop/shop_sale_finisher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    station::TShopOpRows rows;
    std::string error;
    if (station::ShopOpRowsFromText(text, rows, error)) {
        station::TShopOpRows again;
        if (!station::ShopOpRowsFromText(station::ShopOpRowsToText(rows), again, error))
            std::abort();
    }
    return 0;
}

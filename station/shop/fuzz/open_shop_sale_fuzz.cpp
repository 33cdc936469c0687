// Fuzz target: reading an open shop sale back from its file. A damaged
// file must be refused, never crash or read outside the text; what is read
// must write back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/shop/shop_open_sales.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    station::TOpenShopSale sale;
    if (station::OpenShopSaleFromText(text, sale)) {
        station::TOpenShopSale again;
        if (!station::OpenShopSaleFromText(station::OpenShopSaleToText(sale), again) ||
            again.stock.size() != sale.stock.size() || again.receipts != sale.receipts)
            std::abort();
    }
    return 0;
}

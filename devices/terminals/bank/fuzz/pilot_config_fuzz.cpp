// Fuzz target for the bank terminal's settings file, the loyalty keys and
// the product discount lines among them: any bytes read as the file give
// discounts and a bonus sum a sale can turn into money, and a business-card
// time-out that fits in milliseconds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text/ini_sections.h"
#include "devices/terminals/bank/pilot_config.h"
#include "platform/rtl/currency.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    terminals::TPilotPcxConfig config;
    config.LoadFromSections(core::TIniSections::Parse1251(std::string_view(reinterpret_cast<const char*>(data), size)));
    // Each raises when the value is no currency amount.
    (void)rtl::Currency::FromDouble(config.MinBonusPaymentSumm);
    for (const auto& [code, discount] : config.Products) {
        (void)rtl::Currency::FromDouble(discount.value);
        std::uint8_t type = 0;
        double value = 0;
        if (!config.GetProdDiscount(code, type, value) || type != discount.type) std::abort();
    }
    if (config.Dnb.MaxResponseSeconds < 0 || config.Dnb.MaxResponseSeconds > 86400) std::abort();
    return 0;
}

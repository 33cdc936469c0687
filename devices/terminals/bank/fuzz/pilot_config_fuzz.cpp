// Fuzz target for the bank terminal's settings file, the loyalty keys and
// the product discount lines among them: any bytes read as the file give
// discounts and a bonus sum a sale can turn into money, and a business-card
// time-out that fits in milliseconds, and the settings save and read back
// (texts with their line breaks blanked, as the writer has them).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
    if (config.Products.size() > static_cast<std::size_t>(terminals::kMaxProdDiscounts)) std::abort();
    for (const auto& discount : config.Products) {
        (void)rtl::Currency::FromDouble(discount.value);
        std::uint8_t type = 0;
        double value = 0;
        if (!config.GetProdDiscount(discount.code, type, value)) std::abort();
    }
    // What is read saves and reads back the same.
    core::TIniSections written;
    config.SaveToSections(written);
    terminals::TPilotPcxConfig again;
    again.LoadFromSections(core::TIniSections::ParseUtf8(written.ToUtf8()));
    // The writer turns each CR and LF of a text into a blank (a CR inside a
    // value is kept by the reader).
    const auto blanked = [](std::string text) {
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return text;
    };
    if (again.Products.size() != config.Products.size() || again.MinBonusPaymentSumm != config.MinBonusPaymentSumm ||
        again.Dnb.HostID != blanked(config.Dnb.HostID) || again.ProxyUserPass != blanked(config.ProxyUserPass))
        std::abort();
    if (config.Dnb.MaxResponseSeconds < 0 || config.Dnb.MaxResponseSeconds > 86400) std::abort();
    return 0;
}

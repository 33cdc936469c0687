// Fuzz target for shop discount-card barcodes: any scanned text must be
// answered without raising, and an accepted card must have the shape its
// form gives (8 characters with a group 1..9, or 7 with a value 1..99).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/program_options.h"
#include "station/cards/discount_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool groups : {false, true}) {
        core::SetProgOpt(0x30100000, groups);
        std::int32_t value = -1;
        std::string card = "x";
        if (station::ParseDiscountBarcode(text, value, card)) {
            const bool groupCard = card.size() == 8 && value >= 1 && value <= 9 && groups;
            const bool valueCard = card.size() == 7 && value >= 1 && value <= 99;
            if (!groupCard && !valueCard) __builtin_trap();
        } else if (!card.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}

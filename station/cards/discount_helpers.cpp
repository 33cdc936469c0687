// Discount-card barcodes, distribution by weight and included taxes (see
// discount_helpers.h).
#include "station/cards/discount_helpers.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/program_options.h"

namespace station {

namespace {

// Reads discount barcodes, spreads an integer total over weighted items and takes included taxes
// out of a sum. The three functions are independent and keep no state between calls; results go
// back through reference parameters or, for the distribution, into the items themselves.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseDiscountBarcode(std::string_view barcode, std::int32_t& value, std::string& card)
{
    // The card is cleared before any check, so a refused barcode leaves it empty, while value
    // keeps what the caller had in it.
    card.clear();
    if (barcode.size() != 13 || barcode.substr(0, 2) != "99") return false;
    switch (barcode[11]) {
        case '3':
            if (!core::EnableFuelDiscountGroupCards() || barcode[10] < '1' || barcode[10] > '9') return false;
            value = barcode[10] - '0';
            // "9912345678530" gives group 5 and card "12345678".
            card = std::string(barcode.substr(2, 8));
            return true;
        case '6': {
            if (!IsDigit(barcode[9]) || !IsDigit(barcode[10])) return false;
            const std::int32_t v = (barcode[9] - '0') * 10 + (barcode[10] - '0');
            // "00" is refused; "9912345671560" gives value 15 and card "1234567".
            if (v <= 0) return false;
            value = v;
            card = std::string(barcode.substr(2, 7));
            return true;
        }
        default:
            return false;
    }
}

std::int64_t DistributeTotal(std::span<TDistributionItem> items, std::int64_t total)
{
    if (total <= 0) return total;
    __int128 weights = 0;
    for (const TDistributionItem& item : items) weights += item.Weight;
    if (weights <= 0) return total;
    std::int64_t rest = total;
    for (TDistributionItem& item : items) {
        if (rest < 1) break;
        if (item.Weight <= 0) continue;
        // rest x weight / weights, halves away from zero, in 128 bits so
        // that large weights cannot overflow.
        const __int128 scaled = static_cast<__int128>(rest) * item.Weight;
        std::int64_t share = static_cast<std::int64_t>((2 * scaled + weights) / (2 * weights));
        // Capped by room and by what is left, so neither goes below zero.
        share = std::min({share, std::max<std::int64_t>(item.Capacity, 0), rest});
        item.Capacity -= share;
        rest -= share;
    }
    // Rounding and full items leave a rest. Total 10 over three weights of 1 with ample room gives
    // 3, 2, 2, and the 3 left go to the first item.
    for (TDistributionItem& item : items) {
        if (rest == 0) break;
        const std::int64_t share = std::min(std::max<std::int64_t>(item.Capacity, 0), rest);
        item.Capacity -= share;
        rest -= share;
    }
    return rest;
}

void SplitTaxFromSums(rtl::Currency total, double rate1, double rate2, rtl::Currency& tax1, rtl::Currency& tax2)
{
    // A rate below 0.01 truncates to zero here and counts as no tax.
    tax1 = std::trunc(rate1 * 100) == 0 ? rtl::Currency()
                                        : core::utils::RoundCurr(total - core::ucy::SubtractPercent(total, rate1));
    const rtl::Currency rest = total - tax1;
    tax2 = std::trunc(rate2 * 100) == 0 ? rtl::Currency()
                                        : core::utils::RoundCurr(rest - core::ucy::SubtractPercent(rest, rate2));
}

}  // namespace station

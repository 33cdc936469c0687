// Small discount helpers of the shop and the receipts: shop discount-card
// barcodes, spreading a total over items by weight, and the taxes included
// in a sum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"

namespace station {

// A shop discount card: 13 characters beginning "99"; the 12th says how to
// read it. "3" (only with the program option for fuel discount cards with
// groups): a discount group number 1..9 in the 11th, the card in the 3rd to
// 10th. "6": a two-digit value in the 10th and 11th, the card in the 3rd to
// 9th. The 13th, a check digit, is not examined.
bool ParseDiscountBarcode(std::string_view barcode, std::int32_t& value, std::string& card);

struct TDistributionItem {
    std::int64_t Weight = 0;
    std::int64_t Capacity = 0;  // room left; reduced by what the item takes
};

// Spreads an integer total over the items by weight, each taking at most its
// room. A first pass gives each item its share of what is still left (so
// earlier items get more than their proportion), a second pass fills the
// first items with room. Answers what could not be placed.
std::int64_t DistributeTotal(std::span<TDistributionItem> items, std::int64_t total);

// The tax of rate1 included in the total, and the tax of rate2 included in
// what remains after it (core::ucy::SubtractPercent).
void SplitTaxFromSums(rtl::Currency total, double rate1, double rate2, rtl::Currency& tax1, rtl::Currency& tax2);

}  // namespace station

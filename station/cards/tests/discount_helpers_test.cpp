/*
 * Checks three calculations against tables of worked rows: reading a discount card barcode,
 * spreading a total over weighted items with limited room, and splitting included taxes from a
 * sum. The barcode test alone changes shared state, a program option that it sets for each row and
 * turns off at the end.
 */
#include "station/cards/discount_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/base/runtime/program_options.h"

namespace station {
namespace {

// Raw units are ten-thousandths, so M(909) is raw 90900, or 9.09.
rtl::Currency M(std::int64_t hundredths) { return rtl::Currency::FromRaw(hundredths * 100); }

TEST(DiscountBarcodeTest, ShopDiscountCards)
{
    // 9912345678331 splits into 99, card 12345678, group 3, form 3 and a last character;
    // 9912345671261 into 99, card 1234567, value 12, form 6 and a last character.
    const struct {
        const char* name;
        const char* barcode;
        bool groupsOption;
        bool ok;
        std::int32_t value;
        const char* card;
    } rows[] = {
        {"group card with the option", "9912345678331", true, true, 3, "12345678"},
        {"group card without the option", "9912345678331", false, false, 0, ""},
        {"group number 0 is no group", "9912345678031", true, false, 0, ""},
        {"value card", "9912345671261", false, true, 12, "1234567"},
        {"value card with value 0", "9912345670061", false, false, 0, ""},
        {"value card with letters for the value", "99123456712A6", false, false, 0, ""},
        {"12 characters", "991234567826", true, false, 0, ""},
        {"not beginning 99", "9812345678331", true, false, 0, ""},
        {"another form letter", "9912345678391", true, false, 0, ""},
    };
    for (const auto& row : rows) {
        core::SetProgOpt(0x30100000, row.groupsOption);
        std::int32_t value = 0;
        std::string card = "old";
        EXPECT_EQ(ParseDiscountBarcode(row.barcode, value, card), row.ok) << row.name;
        EXPECT_EQ(card, row.card) << row.name << ": the card text is cleared first";
        if (row.ok) {
            EXPECT_EQ(value, row.value) << row.name;
        }
    }
    core::SetProgOpt(0x30100000, false);
}

TEST(DistributeTotalTest, SharesAndCapacities)
{
    // The figures fit two passes: first an item gets its weight's share of what is still left,
    // within its capacity, then free room is filled in order. For 100 over three equal weights
    // that is 33 of 100, 22 of 67 and 15 of 45, and the last 30 bring the first item to 63. The
    // huge weights add up to 8e18, which fits a signed 64-bit integer, but 1000 times one of them
    // does not.
    const struct {
        const char* name;
        std::vector<std::int64_t> weights;
        std::vector<std::int64_t> capacities;
        std::int64_t total;
        std::vector<std::int64_t> taken;
        std::int64_t left;
    } rows[] = {
        {"equal weights, ample room", {1, 1, 1}, {1000, 1000, 1000}, 100, {63, 22, 15}, 0},
        {"a small first item", {1, 1, 1}, {10, 100, 100}, 100, {10, 70, 20}, 0},
        {"too little room keeps a rest", {1, 1}, {10, 20}, 100, {10, 20}, 70},
        {"a zero weight takes only in the second pass", {0, 1}, {50, 20}, 60, {40, 20}, 0},
        {"nothing to spread", {1, 1}, {10, 10}, 0, {0, 0}, 0},
        {"no weight at all", {0, 0}, {10, 10}, 5, {0, 0}, 5},
        {"huge weights do not overflow", {4000000000000000000, 4000000000000000000}, {1000, 1000}, 1000, {750, 250}, 0},
    };
    for (const auto& row : rows) {
        std::vector<TDistributionItem> items;
        for (std::size_t i = 0; i < row.weights.size(); ++i) items.push_back({row.weights[i], row.capacities[i]});
        EXPECT_EQ(DistributeTotal(items, row.total), row.left) << row.name;
        // Capacity is lowered in place, so the amount taken is the drop from the row's figure.
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(row.capacities[i] - items[i].Capacity, row.taken[i]) << row.name << ", item " << i;
    }
}

TEST(IncludedTaxTest, SplitTaxFromSums)
{
    // An included tax is sum * rate / (100 + rate): 120.00 at 20 % holds 20.00, and the remaining
    // 100.00 at 10 % holds 9.0909, expected as 9.09.
    const struct {
        const char* name;
        rtl::Currency total;
        double rate1;
        double rate2;
        rtl::Currency tax1;
        rtl::Currency tax2;
    } rows[] = {
        {"18 % in 118.00", M(11800), 18, 0, M(1800), M(0)},
        {"20 % in 120.00, then 10 % of the rest", M(12000), 20, 10, M(2000), M(909)},
        {"a rate below 0.01 counts as none", M(10000), 0.001, 0, M(0), M(0)},
    };
    for (const auto& row : rows) {
        rtl::Currency tax1, tax2;
        SplitTaxFromSums(row.total, row.rate1, row.rate2, tax1, tax2);
        EXPECT_EQ(tax1, row.tax1) << row.name;
        EXPECT_EQ(tax2, row.tax2) << row.name;
    }
}

}  // namespace
}  // namespace station

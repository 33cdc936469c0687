// The receipt's line arithmetic, the typed price and sum, the VAT text, the
// expiry date keys, the colours, retail rounding and the history markups.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/receipt_calc.h"

namespace warehouse::editors {
namespace {

using std::nullopt;
using std::optional;

// Checks the receipt's calculation functions on plain values, with no database, editor or dialog
// behind them. Most tests walk a table of cases and put the case's name or inputs in a trace, so a
// failure tells which row broke. An optional stands for a value that is not known, and the tests
// check its absence as strictly as its number. The typed price and sum build on the line
// arithmetic, and the later tables cover input filtering, colours and rounding of retail prices.
const TReceiptVat kVatAdded{true, false, false};
// The first flag turns VAT on, the second says the price already contains it, and the third rounds
// the VAT of one unit before it is multiplied by the quantity.
const TReceiptVat kVatIncluded{true, true, false};

TEST(ReceiptCalc, SumToleranceIsHalfTheSmallestUnit)
{
    // The tolerance is half of the last kept decimal place: with 2 digits the unit is 0.01, so two
    // sums count as equal up to 0.005.
    EXPECT_DOUBLE_EQ(SumTolerance(2), 0.005);
    EXPECT_DOUBLE_EQ(SumTolerance(0), 0.5);
    EXPECT_DOUBLE_EQ(SumTolerance(3), 0.0005);
}

TEST(ReceiptCalc, LineSums)
{
    struct Case {
        const char* name;
        TReceiptVat vat;
        // The values are, in order, price, quantity, typed sum, retail price, old price and VAT
        // rate. The cases use nullopt for a missing one of the first four, and 0 where there is no
        // old price.
        TLineInput line;
        optional<double> clear, withNds, without, ndsSum, calc, byOld, retailSum;
    };
    // Included VAT is taken out of the price: 120 at 20 % gives 120 - 120 x 20 / 120 = 100, and 2
    // pieces give 200 + 40 = 240. Per-unit rounding shows on 0.33: its VAT 0.066 becomes 0.07, so
    // 10 pieces carry 0.70, while rounding once on the sum gives 0.66. Without a price or a
    // quantity the products are absent, not 0, and the calculated sum falls back to the typed one.
    const std::vector<Case> cases = {
        {"vat added 20 %", kVatAdded, {100.0, 3.0, nullopt, 150.0, 120, 20}, 100, 120, 300, 60, 360, 360, 450},
        {"vat included 20 %", kVatIncluded, {120.0, 2.0, nullopt, nullopt, 0, 20}, 100, 120, 200, 40, 240, 0,
         nullopt},
        {"no vat usage keeps the price", TReceiptVat{false, false, false}, {10.0, 1.5, nullopt, 12.0, 11, 20}, 10, 10,
         15, 0, 15, 16.5, 18},
        {"no price clears the sums, keeps the typed sum", kVatAdded, {nullopt, 3.0, 77.0, nullopt, 0, 20}, nullopt,
         nullopt, nullopt, nullopt, 77, nullopt, nullopt},
        {"no quantity", kVatAdded, {10.0, nullopt, 5.0, 3.0, 0, 20}, 10, 12, nullopt, nullopt, 5, nullopt, nullopt},
        {"vat per unit rounded before the quantity", TReceiptVat{true, false, true}, {0.33, 10.0, nullopt, nullopt, 0, 20},
         0.33, 0.40, 3.3, 0.7, 4.0, 0, nullopt},
        {"vat of the sum rounded once", kVatAdded, {0.33, 10.0, nullopt, nullopt, 0, 20}, 0.33, 0.396, 3.3, 0.66, 3.96,
         0, nullopt},
    };
    // Presence is compared first, so both values exist when they are dereferenced and two absent
    // values count as equal.
    auto same = [](optional<double> a, optional<double> b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || std::fabs(*a - *b) < 1e-9;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLineSums s = ComputeLineSums(c.vat, c.line);
        EXPECT_TRUE(same(s.clearPrice, c.clear));
        EXPECT_TRUE(same(s.priceWithNDS, c.withNds));
        EXPECT_TRUE(same(s.incomeSumWithoutTaxes, c.without));
        EXPECT_TRUE(same(s.incomeNDSSum, c.ndsSum));
        EXPECT_TRUE(same(s.calcIncomeSum, c.calc));
        EXPECT_TRUE(same(s.calcSumByOldPrice, c.byOld));
        EXPECT_TRUE(same(s.retailSum, c.retailSum));
    }
}

TEST(ReceiptCalc, TypedSumDerivesThePrice)
{
    // 1000 typed as the sum of 3 at 20 %, VAT not included in the price.
    TLineInput line{nullopt, 3.0, 1000.0, nullopt, 0, 20};
    // A typed sum contains VAT even when the price does not. From 1000 the VAT part 1000 x 20 /
    // 120 = 166.67 is taken out first, and the remaining 833.33 is divided by 3, giving an
    // unrounded price of about 277.78.
    TTypedResult r = OnSetDetailFieldText(kVatAdded, line, TTypedField::Sum, 0.005);
    ASSERT_TRUE(r.price);
    EXPECT_DOUBLE_EQ(*r.price, (1000 - 1000.0 * 20 / 120) / 3);
    EXPECT_DOUBLE_EQ(*r.sum, 1000);
    // The same sum typed again with the price unchanged recomputes the sum.
    line.price = r.price;
    // The price just derived gives 1000 again for 3 pieces, so the typed sum is within the
    // tolerance and the price must stay as it is instead of being derived anew.
    r = OnSetDetailFieldText(kVatAdded, line, TTypedField::Sum, 0.005);
    EXPECT_DOUBLE_EQ(*r.price, *line.price);
    EXPECT_DOUBLE_EQ(*r.sum, 1000.00);
}

TEST(ReceiptCalc, TypedFieldTable)
{
    struct Case {
        const char* name;
        TReceiptVat vat;
        TLineInput line;
        TTypedField typed;
        optional<double> price, sum;
    };
    // At 25 x 4 = 100 a typed 100.004 is off by 0.004, inside the tolerance of 0.005, so the sum
    // snaps back to 100; 100.04 is outside it, and the price becomes 100.04 / 4 = 25.01. A
    // quantity of 0 cannot divide a sum, so both values stay. A typed quantity prefers the price
    // when there is one: 10 x 5 plus 20 % is 60, and the old sum of 1 is dropped.
    const std::vector<Case> cases = {
        {"included: price is sum over quantity", kVatIncluded, {nullopt, 4.0, 100.0, nullopt, 0, 20},
         TTypedField::Sum, 25, 100},
        {"a sum within the tolerance keeps the price, recomputes the sum", kVatIncluded,
         {25.0, 4.0, 100.004, nullopt, 0, 20}, TTypedField::Sum, 25, 100},
        {"a sum beyond the tolerance changes the price, keeps the sum", kVatIncluded,
         {25.0, 4.0, 100.04, nullopt, 0, 20}, TTypedField::Sum, 25.01, 100.04},
        {"quantity 0 keeps the typed sum", kVatIncluded, {25.0, 0.0, 123.45, nullopt, 0, 20}, TTypedField::Sum, 25,
         123.45},
        {"no price and no sum: nothing", kVatIncluded, {nullopt, 2.0, nullopt, nullopt, 0, 20}, TTypedField::Quantity,
         nullopt, nullopt},
        {"a typed quantity recomputes the sum from the price", kVatAdded, {10.0, 5.0, 1.0, nullopt, 0, 20},
         TTypedField::Quantity, 10, 60},
        {"a typed price recomputes the sum", kVatAdded, {12.5, 2.0, 10.0, nullopt, 0, 10}, TTypedField::Price, 12.5,
         27.5},
        {"quantity typed with only a sum derives the price", kVatIncluded, {nullopt, 5.0, 50.0, nullopt, 0, 20},
         TTypedField::Quantity, 10, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTypedResult r = OnSetDetailFieldText(c.vat, c.line, c.typed, 0.005);
        // The fatal check guards the dereference below. It also ends the whole test, so the rows
        // after a mismatch are not run.
        ASSERT_EQ(r.price.has_value(), c.price.has_value());
        if (c.price) {
            EXPECT_NEAR(*r.price, *c.price, 1e-9);
        }
        ASSERT_EQ(r.sum.has_value(), c.sum.has_value());
        if (c.sum) {
            EXPECT_NEAR(*r.sum, *c.sum, 1e-9);
        }
    }
}

TEST(ReceiptCalc, TaxesChangeRecomputesTheStoredSum)
{
    // A line stored at 10 % whose rate becomes 20 %: its calculated sum
    // differs from the stored one, and the taxes change takes it.
    TLineInput line{100.0, 2.0, 220.0, nullopt, 0, 10};
    EXPECT_DOUBLE_EQ(*ComputeLineSums(kVatAdded, line).calcIncomeSum, 220);
    // Only the rate changes; the stored sum stays 220. Price and quantity are both known, so the
    // calculated sum comes from them: 200 plus 20 % is 240.
    line.wareNDS = 20;
    EXPECT_DOUBLE_EQ(*ComputeLineSums(kVatAdded, line).calcIncomeSum, 240);
}

TEST(ReceiptCalc, VatText)
{
    // The flags are tested in order: with VAT off the rate and the last flag are ignored, and with
    // VAT per ware the rate is ignored too. An absent rate and a rate of 0 read the same. The
    // phrases begin with a space, the percentages do not.
    EXPECT_EQ(VatText(false, false, 20.0, true), " НДС не используется");
    EXPECT_EQ(VatText(true, true, 20.0, false), " НДС товаров");
    EXPECT_EQ(VatText(true, false, nullopt, false), " нет");
    EXPECT_EQ(VatText(true, false, 0.0, false), " нет");
    EXPECT_EQ(VatText(true, false, 20.0, false), "20%");
    EXPECT_EQ(VatText(true, false, 20.0, true), "20%, включён в приходную цену");
}

// Types the keys one after another; "!" marks the text at a refused key.
std::string Type(const std::string& keys)
{
    std::string text;
    for (char k : keys) {
        // The function returns the whole new text, not just the accepted key, because one key may
        // also add a zero or a point, or delete characters.
        const auto next = ExpiryDateKey(text, k);
        if (!next) return text + "!";
        text = *next;
    }
    return text;
}

TEST(ReceiptCalc, ExpiryDateKeys)
{
    struct Case {
        const char* keys;
        const char* text;
    };
    // A digit that cannot be the tens of a day or month gets a leading zero: "53" becomes "05.03",
    // while "51" stays "05.1" because 10 to 12 are still possible. A point after a single digit
    // pads it as well. Keys that would make day 35, day 00, month 13 or month 00 are refused.
    // Backspace takes a trailing point together with the digit before it, so "12.12." becomes
    // "12.1", and removing the first digit of the year removes its point too.
    const std::vector<Case> cases = {
        {"53", "05.03"},         {"35", "3!"},           {"0", "0"},           {"00", "0!"},
        {"1.", "01."},           {"2,", "02."},          {"3.", "03."},        {"31", "31"},
        {"5.", "05."},           {"51", "05.1"},         {"57", "05.07"},      {"12.", "12."},
        {"121", "12.1"},         {"125", "12.05"},       {"12.1", "12.1"},     {"12.5", "12.05"},
        {"12.0", "12.0"},        {"12.00", "12.0!"},     {"12.09", "12.09"},   {"12.13", "12.1!"},
        {"12.1.", "12.01."},     {"12.12.", "12.12."},   {"12.122", "12.12.2"}, {"12.12.2025", "12.12.2025"},
        {"12.12.20251", "12.12.2025!"}, {"12.12.2.", "12.12.2!"}, {"a", "!"},   {"12.12\b", "12.1"},
        {"12.1\b", "12"},        {"12.12.\b", "12.1"},   {"12.12.2\b", "12.12"}, {"12\b", "1"},
        {"\b", ""},              {"12.12.2025\b", "12.12.202"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(Type(c.keys), c.text);
    }
}

TEST(ReceiptCalc, ExpiryDateOfAFinishedText)
{
    // A year of two digits is read as 20xx, so 27 means 2027.
    EXPECT_EQ(ParseExpiryDate("05.03.27"), rtl::EncodeDate(2027, 3, 5).Value());
    EXPECT_EQ(ParseExpiryDate("31.12.2026"), rtl::EncodeDate(2026, 12, 31).Value());
    // Refused are the empty and unfinished texts, a year of one digit, dates that do not exist
    // such as 31 February, separators other than points and a day without its leading zero.
    for (const char* text : {"", "05.03", "05.03.2", "31.02.2026", "00.01.2026", "05.13.26", "05-03-26", "5.03.2026"})
        EXPECT_EQ(ParseExpiryDate(text), std::nullopt) << text;
}

TEST(ReceiptCalc, PieceUnitQuantities)
{
    EXPECT_TRUE(IsFractionalQuantity(2.5));
    EXPECT_TRUE(IsFractionalQuantity(2.00001));
    // A remainder this small is taken as floating-point noise, so the quantity still counts as
    // whole; 0.00001 is already a real fraction.
    EXPECT_FALSE(IsFractionalQuantity(2.0000005));
    EXPECT_FALSE(IsFractionalQuantity(3));
}

TEST(ReceiptCalc, RowColours)
{
    struct Case {
        const char* name;
        optional<double> last, price;
        bool alco;
        optional<std::uint32_t> colour;
    };
    // The last price is compared with the current one, and the upper bound is strict: 103 against
    // 100 gives no colour, 104 does. Alcohol wins over the price comparison, but only on a line
    // that has a price.
    const std::vector<Case> cases = {
        {"last above 103 %", 104.0, 100.0, false, kLastPriceHigher},
        {"last at 103 %", 103.0, 100.0, false, nullopt},
        {"last below 97 %", 96.0, 100.0, false, kLastPriceLower},
        {"equal", 100.0, 100.0, false, nullopt},
        {"alcohol whatever the prices", 50.0, 100.0, true, kAlcoRow},
        {"alcohol with equal prices", 100.0, 100.0, true, kAlcoRow},
        {"no price keeps the grid's colours", 100.0, nullopt, true, nullopt},
        {"no last price", nullopt, 100.0, false, nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReceiptRowColour(c.last, c.price, c.alco), c.colour);
    }
    EXPECT_EQ(kLastPriceHigher, 0x8FEC82u);  // red 143, green 236, blue 130
    EXPECT_TRUE(RetailBelowOld(90.0, 100, false));
    EXPECT_FALSE(RetailBelowOld(90.0, 100, true));
    // The last argument must be known to be false. Unknown counts like true here and gives no
    // warning.
    EXPECT_FALSE(RetailBelowOld(90.0, 100, nullopt));
    EXPECT_FALSE(RetailBelowOld(100.0, 100, false));
}

TEST(ReceiptCalc, RetailRoundWithinOne)
{
    struct Case {
        bool whole;
        double step, price, result;
    };
    // Prices go up to the next step, never down: 123 by 10 is 130. A fractional step starts afresh
    // in each whole unit, so 0.99 gives prices ending in .99, and 12.995, already past 12.99, goes
    // to 13.99. A whole price stays as it is unless the first flag is set. A step of 0, or one as
    // tiny as 0.000001, switches rounding off.
    const std::vector<Case> cases = {
        {false, 0.5, 12.34, 12.5},  {false, 0.99, 12.75, 12.99}, {false, 0.99, 12.995, 13.99},
        {false, 0.99, 12.00, 12.00}, {true, 0.99, 12.00, 12.99},  {false, 10, 123, 130},
        {false, 10, 120, 120},      {false, 0, 12.34, 12.34},    {false, 0.000001, 12.34, 12.34},
        {false, 1, 156, 156},       {true, 1, 156, 156},         {false, 0.5, 156.10, 156.5},
        {false, 0.25, 12.70, 12.75}, {false, 0.25, 12.50, 12.50}, {false, 0.1, 7.31, 7.4},
        {false, 5, 12.5, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.price << " by " << c.step << (c.whole ? " whole" : ""));
        EXPECT_NEAR(RetailRound(c.whole, c.step, c.price), c.result, 1e-9);
    }
}

TEST(ReceiptCalc, PricingExample)
{
    // Markup 25 %, group markup 5 %, clear price 100, ware VAT 20 %.
    const double g = 100 + 100 * (25.0 + 5) / 100;
    // 130 plus 20 % is 156, already a multiple of the step 1, so it must not move on to 157. The
    // pricing dialog's test expects the same number from a receipt line.
    EXPECT_NEAR(RetailRound(false, 1, g + g * 20 / 100), 156, 1e-9);
}

TEST(ReceiptCalc, RoundWithinTen)
{
    struct Case {
        int target;
        optional<int> lower;
        double retail, clear, result;
        double shift;
        char sign;
    };
    // The price moves to a neighbour ending in the target digit. With no lower limit the nearer
    // one wins: 153 is 4 above 149 and 6 below 159, so it goes down, and a tie such as 155 goes
    // up. It does not go down below the clear price: with 150 as clear price, 149 is ruled out and
    // 159 taken. A lower limit replaces the nearer-wins choice, so 157 with a limit of 2 goes up
    // to 160.
    const std::vector<Case> cases = {
        {9, nullopt, 153, 100, 149, 4, '-'}, {9, nullopt, 153, 150, 159, 6, '+'}, {9, 3, 153, 100, 159, 6, '+'},
        {9, 4, 153, 100, 149, 4, '-'},      {9, nullopt, 159.30, 100, 159, 0.30, '-'},
        {0, 2, 151, 0, 150, 1, '-'},        {0, 2, 153, 0, 160, 7, '+'},      {0, 2, 157, 0, 160, 3, '+'},
        {0, nullopt, 155, 0, 160, 5, '+'},  {5, nullopt, 3, 0, 5, 2, '+'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.retail << " to " << c.target);
        const TWithinTen r = RoundRetailPriceWithinTen(c.target, c.lower, c.retail, c.clear);
        EXPECT_NEAR(r.price, c.result, 1e-9);
        // The money format is left to the same formatter the function's text is compared with, so
        // the test does not spell out a currency's form.
        const std::string expected =
            rtl::Format(c.sign == '-' ? "-%m" : "+%m", {rtl::Currency::FromDouble(c.shift)});
        EXPECT_EQ(r.action, expected);
    }
}

TEST(ReceiptCalc, HistoryMarkups)
{
    // The retail price is first freed of its VAT, 120 / 1.20 = 100, and each markup is measured on
    // its own cost: 100 over 80 is 25 %. A cost of 0 gives no markup, since it cannot be divided
    // by.
    THistoryMarkups m = HistoryMarkups(120, 20, 0, 80);
    EXPECT_DOUBLE_EQ(m.retailWithoutTaxes, 100);
    EXPECT_FALSE(m.selfPercent.has_value());
    ASSERT_TRUE(m.incomePercent.has_value());
    EXPECT_DOUBLE_EQ(*m.incomePercent, 25);
    m = HistoryMarkups(110, 10, 50, 0);
    EXPECT_DOUBLE_EQ(*m.selfPercent, 100);
    EXPECT_FALSE(m.incomePercent.has_value());
}

TEST(ReceiptCalc, CompareColours)
{
    // Only the sign of the difference matters, not its size, and 0 leaves the row without a colour
    // of its own.
    EXPECT_EQ(CompareRowColour(2), kCompareMore);
    EXPECT_EQ(CompareRowColour(-0.5), kCompareLess);
    EXPECT_EQ(CompareRowColour(0), nullopt);
    EXPECT_EQ(kCompareLess, 0xFDB9BFu);  // red 253, green 185, blue 191
}

}  // namespace
}  // namespace warehouse::editors

// The tax and price arithmetic of goods documents: the four cases of a
// price with VAT and sales tax included or added, the rounding of the VAT
// amount, the VAT of a value and the cost price of a received unit.
#include "core/base/money/tax_util.h"

#include <gtest/gtest.h>

#include "core/base/money/ucy.h"

namespace {

using namespace core::tax;

// Checks net, VAT and sales tax against hand-worked figures, first through a table of prices and
// then through single calls. A PriceCase row holds the arguments followed by the expected results,
// and its name is printed on failure. Sales tax is charged on the price with VAT, so 118 at 5%
// gives 5.9. The last test ties the double formula to its Currency counterpart.
struct PriceCase {
    const char* name;
    bool vatIncluded, salesTaxIncluded;
    double price, vatRate, salesTaxRate;
    bool round;
    double vat, salesTax, net;
};

TEST(TaxUtil, PricesSplitIntoNetVatAndSalesTax)
{
    // With both included, sales tax comes out first: 100*5/105 = 4.7619. VAT is then
    // 95.2381*20/120 = 15.873, and the net is what remains. Rounding VAT to 15.87 moves the
    // difference into the net, 79.3681.
    const PriceCase cases[] = {
        {"VAT included, no sales tax", true, false, 118, 18, 0, false, 18, 0, 100},
        {"VAT included, sales tax on top", true, false, 118, 18, 5, false, 18, 5.9, 100},
        {"both added", false, false, 100, 18, 5, false, 18, 5.9, 100},
        {"both included", true, true, 100, 20, 5, false, 15.873015873015873, 4.761904761904762, 79.36507936507937},
        {"both included, VAT rounded", true, true, 100, 20, 5, true, 15.87, 4.761904761904762, 79.36809523809524},
        {"VAT added and rounded", false, false, 10.01, 18, 0, true, 1.8, 0, 10.01},
    };
    for (const PriceCase& c : cases) {
        // No row expects -7, so an output left unwritten fails its comparison.
        double net = -7, vat = -7, salesTax = -7;
        GetWarePriceAndTaxes(c.vatIncluded, c.salesTaxIncluded, net, c.price, c.vatRate, c.salesTaxRate, vat, salesTax,
                             c.round);
        EXPECT_NEAR(vat, c.vat, 1e-9) << c.name;
        EXPECT_NEAR(salesTax, c.salesTax, 1e-9) << c.name;
        EXPECT_NEAR(net, c.net, 1e-9) << c.name;
    }
}

TEST(TaxUtil, VatAddedWithSalesTaxIncludedLeavesTheOutputs)
{
    double net = 1, vat = 2, salesTax = 3;
    GetWarePriceAndTaxes(false, true, net, 100, 18, 5, vat, salesTax, true);
    EXPECT_EQ(net, 1);
    EXPECT_EQ(vat, 2);
    EXPECT_EQ(salesTax, 3);
}

TEST(TaxUtil, VatOfAValueAndTheCostOfAReceivedUnit)
{
    EXPECT_EQ(GetNDSvalueByIncPrice(true, false, 118, 0), 0) << "rate 0: no VAT even of a value";
    EXPECT_EQ(GetNDSvalueByIncPrice(false, true, 118, 0), 0);
    EXPECT_NEAR(GetNDSvalueByIncPrice(true, false, 118, 18), 18, 1e-12);
    EXPECT_NEAR(GetNDSvalueByIncPrice(true, true, 118, 18), 18, 1e-12) << "the second flag changes nothing";
    EXPECT_NEAR(GetNDSvalueByIncPrice(false, false, 100, 18), 18, 1e-12);
    EXPECT_DOUBLE_EQ(GetPercent(18, 50), 9);
    // The percentage is taken out of a value that already contains it: 120/1.2 = 100, not 120 less
    // 20%.
    EXPECT_NEAR(SubtractPercent(20, 120), 100, 1e-12);

    EXPECT_DOUBLE_EQ(GetIncSelfPrice(true, 100, 18, 2, 18), 102) << "deductible VAT is no cost";
    // Without the deduction the cost is 100 + 18 + 2.
    EXPECT_DOUBLE_EQ(GetIncSelfPrice(false, 100, 18, 2, 18), 120);
    EXPECT_DOUBLE_EQ(GetIncSelfPrice(true, 100, 18, 2, 0), 120) << "at rate 0 the amount stays in the cost";
}

TEST(TaxUtil, TheMoneyFormIsTheSameFormula)
{
    for (const double value : {118.0, 0.01, 99.99, 1234567.89})
        for (const double percent : {0.0, 10.0, 18.0, 20.0})
            EXPECT_EQ(core::ucy::SubtractPercent(rtl::Currency::FromDouble(value), percent),
                      rtl::Currency::FromDouble(SubtractPercent(percent, value)))
                << value << " " << percent;
}

}  // namespace

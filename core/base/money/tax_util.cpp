#include "core/base/money/tax_util.h"

#include "core/base/money/utils_money.h"
#include "platform/rtl/currency.h"

namespace core::tax {

namespace {

double RoundVat(double amount)
{
    return core::utils::RoundCurr(rtl::Currency::FromDouble(amount)).ToDouble();
}

}  // namespace

double GetPercent(double percent, double value)
{
    return value / 100.0 * percent;
}

double SubtractPercent(double percent, double value)
{
    return value - percent * (value / (percent + 100.0));
}

double GetNDSvalueByIncPrice(bool included, bool /*secondFlag*/, double value, double rate)
{
    if (rate == 0)
        return 0;
    return included ? value - SubtractPercent(rate, value) : GetPercent(rate, value);
}

void GetWarePriceAndTaxes(bool vatIncluded, bool salesTaxIncluded, double& netPrice, double price, double vatRate,
                          double salesTaxRate, double& vatAmount, double& salesTaxAmount, bool roundVat)
{
    if (vatIncluded && salesTaxIncluded) {
        salesTaxAmount = price - SubtractPercent(salesTaxRate, price);
        const double rest = price - salesTaxAmount;
        vatAmount = rest - SubtractPercent(vatRate, rest);
        if (roundVat)
            vatAmount = RoundVat(vatAmount);
        netPrice = price - vatAmount - salesTaxAmount;
    } else if (vatIncluded) {
        salesTaxAmount = GetPercent(salesTaxRate, price);
        vatAmount = price - SubtractPercent(vatRate, price);
        if (roundVat)
            vatAmount = RoundVat(vatAmount);
        netPrice = price - vatAmount;
    } else if (!salesTaxIncluded) {
        vatAmount = GetPercent(vatRate, price);
        if (roundVat)
            vatAmount = RoundVat(vatAmount);
        salesTaxAmount = GetPercent(salesTaxRate, price + vatAmount);
        netPrice = price;
    }
}

double GetIncSelfPrice(bool vatUsed, double netPrice, double vatAmount, double salesTaxAmount, double vatRate)
{
    double cost = netPrice + salesTaxAmount;
    if (!vatUsed || vatRate == 0)
        cost += vatAmount;
    return cost;
}

}  // namespace core::tax

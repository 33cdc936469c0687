// Fixed-point money and quantity arithmetic. All rounding to the currency
// precision funnels through ToCurrencyUnits (integer digits, halves away
// from zero); products are checked so that an out-of-range sale fails loudly
// instead of producing a wrapped amount.
#include "core/base/money/ucy.h"

#include <cmath>

#include "core/base/money/tax_util.h"
#include "platform/os/command_line.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/rounding.h"

namespace core::ucy {

namespace {

std::int64_t PowerOfTen(int exponent)
{
    std::int64_t p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

// Thousandths of a percent, truncated toward zero. The 0.000001 nudge keeps
// a percentage such as 4.1 (stored as 4.09999...) from losing a thousandth.
std::int64_t PercentThousandths(double percentage)
{
    long double scaled = static_cast<long double>(percentage) * 1000;
    scaled += scaled >= 0 ? 0.000001L : -0.000001L;
    return rtl::RoundToInt64(scaled, rtl::Rounding::Truncate);
}

}  // namespace

int CurrencyDecimals()
{
    int decimals = rtl::DefaultFormatSettings().currencyDecimals;
    if (decimals < 0 || decimals > 4)
        throw rtl::ERangeError("Currency decimals must be 0 to 4, not " + std::to_string(decimals));
    return decimals;
}

bool ApplyCurrencyDecimalsSwitch(int argc, const char* const* argv)
{
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i)
        if (argv[i])
            parameters.emplace_back(argv[i]);
    return ApplyCurrencyDecimalsSwitch(parameters);
}

bool ApplyCurrencyDecimalsSwitch()
{
    std::vector<std::string> parameters;
    for (int i = 1; i <= os::ParamCount(); ++i)
        parameters.push_back(os::ParamStr(i));
    return ApplyCurrencyDecimalsSwitch(parameters);
}

bool ApplyCurrencyDecimalsSwitch(const std::vector<std::string>& parameters)
{
    for (const std::string& p : parameters) {
        if (p == "-cd0") {
            rtl::DefaultFormatSettings().currencyDecimals = 0;
            return true;
        }
    }
    return false;
}

std::int64_t ToCurrencyUnits(std::int64_t value, int fromDecimals, int toDecimals)
{
    while (fromDecimals < toDecimals) {
        value = rtl::CheckedMul(value, 10, "ToCurrencyUnits");
        ++fromDecimals;
    }
    bool dropped = false;
    std::int64_t lastDropped = 0;
    while (fromDecimals > toDecimals) {
        lastDropped = value % 10;  // carries the value's sign
        value /= 10;
        dropped = true;
        --fromDecimals;
    }
    if (dropped) {
        if (lastDropped >= 5)
            ++value;
        else if (lastDropped <= -5)
            --value;
    }
    return value;
}

std::int64_t CurrencyToUnits(Currency amount)
{
    return ToCurrencyUnits(amount.Raw(), 4, CurrencyDecimals());
}

Currency UnitsToCurrency(std::int64_t units)
{
    return Currency::FromRaw(
        rtl::CheckedMul(units, PowerOfTen(4 - CurrencyDecimals()), "UnitsToCurrency"));
}

Currency RoundCurrency(Currency amount) { return UnitsToCurrency(CurrencyToUnits(amount)); }

Currency CurrencyFraction(Currency amount)
{
    std::int64_t rest = amount.Raw() % Currency::kScale;
    return Currency::FromRaw(rest < 0 ? -rest : rest);
}

Currency RoundedCurrencyFraction(Currency amount) { return RoundCurrency(CurrencyFraction(amount)); }

Currency MulDivCurrency(Currency amount, std::int64_t multiplier, std::int64_t divisor)
{
    std::int64_t product = rtl::CheckedMul(amount.Raw(), multiplier, "MulDivCurrency");
    product = rtl::CheckedMul(product, 10, "MulDivCurrency");
    std::int64_t fiveDecimals = rtl::CheckedDiv(product, divisor, "MulDivCurrency");
    return UnitsToCurrency(ToCurrencyUnits(fiveDecimals, 5, CurrencyDecimals()));
}

Currency AbsCurrency(Currency amount)
{
    return amount.Raw() < 0 ? Currency::FromRaw(rtl::CheckedNeg(amount.Raw(), "AbsCurrency")) : amount;
}

Quantas ToQuantas(double quantity)
{
    // n = the quantity in ten-thousandths, nudged away from zero, truncated;
    // its last digit decides the rounding to thousandths.
    long double scaled = quantity >= 0 ? (static_cast<long double>(quantity) + 0.000001L) * 10000
                                       : (static_cast<long double>(quantity) - 0.000001L) * 10000;
    if (!(scaled > -2147483649.0L && scaled < 2147483648.0L))
        throw rtl::EIntOverflow("Integer overflow in ToQuantas: the quantity must lie within "
                                "±214748.3647");
    std::int32_t n = rtl::RoundToInt32(scaled, rtl::Rounding::Truncate);
    Quantas result = n / 10;
    if (quantity >= 0) {
        if (n % 10 >= 5)
            ++result;
    } else if (n % 10 <= -5) {
        --result;
    }
    return result;
}

Currency QuantasCost(Currency price, Quantas quantas) { return MulDivCurrency(price, quantas, 1000); }

Currency QuantasPrice(Currency cost, Quantas quantas)
{
    if (quantas == 0)
        return Currency();
    Quantas magnitude = quantas < 0 ? rtl::CheckedNeg(quantas, "QuantasPrice") : quantas;
    return MulDivCurrency(AbsCurrency(cost), 1000, magnitude);
}

Quantas RoundedQuantasFromCost(std::uint8_t mode, Currency price, Currency cost, Quantas step)
{
    price = RoundCurrency(price);
    cost = RoundCurrency(cost);
    if (price.Raw() == 0)
        throw rtl::Exception("Невозможно рассчитать количество по стоимости: нулевая цена");
    if (cost.Raw() == 0)
        return 0;
    const char* operation = "RoundedQuantasFromCost";
    Currency absCost = AbsCurrency(cost);
    // u: the quantity in hundredths of a quanta; s: the step in the same units.
    std::int64_t u = rtl::CheckedDiv(rtl::CheckedMul(absCost.Raw(), 100000, operation), price.Raw(), operation);
    std::int64_t s = rtl::CheckedMul(step, 100, operation);
    std::int64_t whole = rtl::CheckedDiv(u, s, operation);
    std::int64_t rest = u % s;
    rtl::MoneyRounding rounding = rtl::MoneyRoundingFromCode(mode);
    bool up = rtl::StepsUp(rounding, whole, rest, s);
    if (up && rounding == rtl::MoneyRounding::Up)
        up = QuantasCost(price, rtl::CheckedMul(whole, step, operation)) < absCost;
    if (up)
        whole = rtl::CheckedAdd(whole, 1, operation);
    Quantas result = rtl::CheckedMul(whole, step, operation);
    return cost.Raw() < 0 ? -result : result;
}

Currency PercentsIncludedInAmount(Currency amount, double percentage)
{
    std::int64_t p = PercentThousandths(percentage);
    return MulDivCurrency(amount, p, rtl::CheckedAdd(100000, p, "PercentsIncludedInAmount"));
}

Currency SubtractPercentsFromAmount(Currency amount, double percentage)
{
    std::int64_t p = PercentThousandths(percentage);
    return MulDivCurrency(amount, rtl::CheckedSub(100000, p, "SubtractPercentsFromAmount"), 100000);
}

Currency AddPercentsToAmount(Currency amount, double percentage)
{
    std::int64_t p = PercentThousandths(percentage);
    return MulDivCurrency(amount, 100000, rtl::CheckedSub(100000, p, "AddPercentsToAmount"));
}

Currency SubtractPercent(Currency amount, double percent)
{
    return Currency::FromDouble(core::tax::SubtractPercent(percent, amount.ToDouble()));
}

}  // namespace core::ucy

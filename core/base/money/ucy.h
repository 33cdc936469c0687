// Money and quantities in fixed point: amounts <-> whole currency units,
// the cost of a quantity at a price and back, the quantity a sum buys under
// the four quantity rounding modes, and percentage arithmetic. Every sale by
// money, every discount and every card debit passes through here, so a sale,
// its discount and its receipt agree to the last kopeck.
//
// Before changing anything, know that:
//   1. Amounts are rtl::Currency (raw = value x 10000); quantities are
//      quantas, a 64-bit count of thousandths of the unit.
//   2. The currency decimals are those of rtl::DefaultFormatSettings(), read
//      on every call (2 for kopecks; the start-up switch "-cd0" makes them 0).
//      They must be 0 to 4.
//   3. Rounding to the currency precision is half away from zero on the
//      first dropped decimal digit, done in integers; nothing here goes
//      through doubles except ToQuantas, the percentage argument and
//      SubtractPercent, which keeps the shop's tax arithmetic in doubles.
//   4. Intermediate products are checked: leaving 64 bits raises
//      rtl::EIntOverflow naming the operation, never a wrapped amount.
//   5. The other utility module has look-alike helpers with a 1e-6 margin
//      (core::utils); these are different and live in their own namespace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace core::ucy {

using rtl::Currency;
using Quantas = std::int64_t;

// The currency decimals now in force (rtl::ERangeError outside 0..4).
int CurrencyDecimals();
// Start-up: when any parameter is exactly "-cd0" (case counts), the
// process's currency decimals become 0. argv[0], the program, is not a
// parameter. Returns whether the switch was found.
bool ApplyCurrencyDecimalsSwitch(int argc, const char* const* argv);
bool ApplyCurrencyDecimalsSwitch(const std::vector<std::string>& parameters);
// The same over the program's own command line (os::ParamStr): the step
// each program's start-up takes before anything shows or rounds an amount.
bool ApplyCurrencyDecimalsSwitch();

// A fixed-point value rescaled from one number of decimals to another,
// halves away from zero on the last dropped digit.
std::int64_t ToCurrencyUnits(std::int64_t value, int fromDecimals, int toDecimals);
// Whole currency units (kopecks), halves away from zero.
std::int64_t CurrencyToUnits(Currency amount);
Currency UnitsToCurrency(std::int64_t units);
// Rounded to the currency precision, halves away from zero.
Currency RoundCurrency(Currency amount);
// The part of |amount| below one whole (0 up to 0.9999).
Currency CurrencyFraction(Currency amount);
Currency RoundedCurrencyFraction(Currency amount);
// amount x multiplier / divisor at the currency precision: computed with five
// decimals (truncated), then rounded half away from zero.
Currency MulDivCurrency(Currency amount, std::int64_t multiplier, std::int64_t divisor);
Currency AbsCurrency(Currency amount);

// A double quantity as quantas, halves away from zero after a 0.000001
// nudge away from zero; |quantity| must stay within 214748.3647.
Quantas ToQuantas(double quantity);
// Cost of a quantity at a price, at the currency precision.
Currency QuantasCost(Currency price, Quantas quantas);
// Unit price of a cost for a quantity (never negative; 0 for 0 quantas).
Currency QuantasPrice(Currency cost, Quantas quantas);
// The quantity (a multiple of step quantas) that cost buys at price, by the
// stored quantity rounding mode (0 halves up, 1 halves to even, 2 down,
// 3 up unless the lower multiple already covers the cost; other codes as 2).
// A zero price raises rtl::Exception "Невозможно рассчитать количество по
// стоимости: нулевая цена"; a zero cost gives 0; the sign follows the cost.
Quantas RoundedQuantasFromCost(std::uint8_t mode, Currency price, Currency cost, Quantas step);

// Percentages are used as whole thousandths of a percent.
// The share an included percentage makes of the amount: amount x p / (100 + p).
Currency PercentsIncludedInAmount(Currency amount, double percentage);
// The amount less the percentage.
Currency SubtractPercentsFromAmount(Currency amount, double percentage);
// The amount from which subtracting the percentage gives the given amount.
Currency AddPercentsToAmount(Currency amount, double percentage);
// The amount without a percentage included in it: amount - percent x amount
// / (100 + percent), in doubles and not rounded (the shop's included taxes
// and prices without VAT).
Currency SubtractPercent(Currency amount, double percent);

}  // namespace core::ucy

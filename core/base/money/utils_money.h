// Rounding and money in the locale's currency units: the helpers every fuel
// sale, card payment and shop sale passes through (amounts, prices and
// receipt lines go through RoundCurr, CurrToUnits, UnitsToCurr and CurrStr).
//
// Rounding here is half away from zero with a margin of 0.000001, so that a
// value a hair below a half (the binary error of 2.5 computed as 2.4999999)
// still goes up. psmath/ucy have functions of similar names with other
// rules; these live in core::utils and must keep theirs. The currency
// decimals are read from the process settings at every call, never cached.
//
// Overflow is never silent: a result or intermediate product that leaves
// 64 bits raises rtl::EIntOverflow (a wrapped amount is a wrong receipt).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"

namespace core::utils {

// The refusal of a typed amount, price or quantity that no money field can
// hold (outside the currency type's range).
inline constexpr const char* kTypedNumberOutOfRange =
    "Число вне допустимого диапазона: по модулю оно должно быть меньше 922 337 203 685 477";
// Whether the number fits the currency type (a finite value below
// 922337203685477.5808 by magnitude).
bool FitsCurrency(double value);
// Shows kTypedNumberOutOfRange ("Ошибка") and raises the silent abort when
// the typed number does not fit the currency type: the cell it was typed
// into keeps its value.
void RefuseOutOfCurrencyRange(double value);

// x + 0.5 + 0.000001 truncated toward zero (x - 0.5 - 0.000001 for x < 0).
std::int32_t roundaInt(double x);
std::int64_t roundaInt64(double x);

// (a * b * 10) / c truncated, then divided by 10 rounding the last digit
// half away from zero: MulDivRound(7, 3, 2) is 11. The product a * b * 10
// must fit 64 bits (EIntOverflow otherwise); c = 0 raises EZeroDivide.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c);

// 10 to the power of the locale's currency decimals (1 for none).
std::int64_t CurrMult();
// The amount as a whole number of the smallest currency unit (kopecks).
std::int64_t CurrToUnits(rtl::Currency x);
// A count of the smallest unit back to money (nearest 1/10000).
rtl::Currency UnitsToCurr(std::int64_t units);
// x rounded half away from zero to the currency decimals.
rtl::Currency RoundCurr(rtl::Currency x);
// RoundCurr(x) as text with the currency decimals: the locale's currency
// format (sign, thousands separators) when withSign, else plain fixed-point.
std::string CurrStr(rtl::Currency x, bool withSign);

}  // namespace core::utils

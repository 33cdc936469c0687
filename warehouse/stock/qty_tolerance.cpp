/*
 * A NaN counts as non-zero yet neither negative nor positive; IsQtyNotEqual tests the difference,
 * so 0.1 + 0.2 and 0.3 are equal here.
 */
#include "warehouse/stock/qty_tolerance.h"

#include <cmath>

namespace warehouse::stock {

bool IsQtyZero(double x) { return std::fabs(static_cast<long double>(x)) < kQtyTolerance; }
bool IsQtyNonZero(double x) { return !IsQtyZero(x); }
bool IsQtyNegative(double x) { return static_cast<long double>(x) <= -kQtyTolerance; }
bool IsQtyPositive(double x) { return static_cast<long double>(x) >= kQtyTolerance; }
bool IsQtyNotEqual(double a, double b) { return IsQtyNonZero(b - a); }

}  // namespace warehouse::stock

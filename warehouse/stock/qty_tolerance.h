// The quantity tolerance of stock accounting: every quantity test of the
// remainder computation and of the slice building compares against 0.0001,
// so that the binary error of a sum of fractional quantities (0.1 + 0.2)
// never turns a zero remainder negative. The bound is kept in extended
// precision, as the first computations of these figures were.
//
// The three tests negative, zero and positive exclude each other and cover
// every finite value; keep them together so that they stay that way.
#pragma once

namespace warehouse::stock {

inline constexpr long double kQtyTolerance = 0.0001L;

// |x| < 0.0001.
bool IsQtyZero(double x);
bool IsQtyNonZero(double x);
// x <= -0.0001.
bool IsQtyNegative(double x);
// x >= 0.0001.
bool IsQtyPositive(double x);
// b - a is not zero by the tolerance.
bool IsQtyNotEqual(double a, double b);

}  // namespace warehouse::stock

// The one rounding module: every conversion of a fractional number to a
// whole one, and every choice of "round up or not" on money and quantities,
// names its mode here instead of calling std::round (whose halves-away rule
// is only one of the rules the station needs, and whose double arithmetic
// differs from the extended precision the figures were first computed in).
//
// Before changing anything, know that:
//   1. The floating modes compute in long double (the x87 80-bit format on
//      x86_64), as the original's expressions did, so "x + 0.5" is exact for
//      every double and values like 0.49999999999999994 stay below a half.
//   2. A result that does not fit the requested integer raises EIntOverflow
//      (NaN and infinities included); nothing wraps.
//   3. The money modes 0-3 are stored codes (settings, records): keep the
//      numbers.
#pragma once

#include <cstdint>

namespace rtl {

enum class Rounding {
    HalfEven,            // nearest, halves to the even neighbour (the FPU default)
    HalfAwayFromZero,    // x + 0.5 truncated for x >= 0, x - 0.5 truncated below
    HalfAwayWithMargin,  // as above with 0.000001 more, so a hair below a half goes up
    Truncate,            // toward zero
};

// Whole-valued result as a double; no range limit (NaN and infinities pass).
double RoundFloat(double x, Rounding mode);
// Raise EIntOverflow when the result does not fit (or x is NaN/infinite).
// The argument is long double so that an extended-precision intermediate (a
// product the original kept in 80 bits) is not rounded to double on the way;
// a double converts exactly.
std::int32_t RoundToInt32(long double x, Rounding mode);
std::int64_t RoundToInt64(long double x, Rounding mode);

// Quantity/money rounding mode, a stored byte: which multiple of a step a
// magnitude goes to. Codes other than 0, 1 and 3 act as Down.
enum class MoneyRounding : std::uint8_t {
    Arithmetic = 0,  // halves up: rest >= half a step rounds up
    Bankers = 1,     // halves to even: rest > half, or rest == half and the count is odd
    Down = 2,        // never up
    Up = 3,          // up whenever something is left over
};
MoneyRounding MoneyRoundingFromCode(int code);

// Whether `whole` steps plus a remainder `rest` (0 <= rest < step) go up to
// whole + 1 under the mode. Up answers "rest > 0"; callers that go up only
// when the lower multiple falls short of a target refine that answer.
bool StepsUp(MoneyRounding mode, std::int64_t whole, std::int64_t rest, std::int64_t step);
// |value| rounded to a multiple of step (> 0) under the mode, sign kept.
std::int64_t RoundToMultiple(std::int64_t value, std::int64_t step, MoneyRounding mode);

// Checked integer arithmetic for fixed-point code: EIntOverflow naming the
// operation instead of a wrapped result. Division by zero raises EZeroDivide.
std::int64_t CheckedAdd(std::int64_t a, std::int64_t b, const char* operation);
std::int64_t CheckedSub(std::int64_t a, std::int64_t b, const char* operation);
std::int64_t CheckedMul(std::int64_t a, std::int64_t b, const char* operation);
std::int64_t CheckedDiv(std::int64_t a, std::int64_t b, const char* operation);  // truncates
std::int64_t CheckedNeg(std::int64_t a, const char* operation);

}  // namespace rtl

// Half-away-from-zero rounding of floating numbers and NaN tests, for the
// money and quantity code that was written against these names.
//
// rounda has no 0.000001 margin (that is the other utility module's
// roundaInt): 2.4999995 rounds to 2 here. The results must fit their
// integer; a value beyond raises rtl::EIntOverflow instead of keeping the
// low bits as the original did.
#pragma once

#include <cstdint>

namespace core::psmath {

// x + 0.5 truncated toward zero for x >= 0, x - 0.5 truncated below 0.
std::int32_t rounda(double x);
std::int64_t roundaInt64(double x);
// rounda(x * 10^digits) / 10^digits, the power built by repeated
// multiplication (a negative count of digits leaves it 1).
double RoundToDigits(int digits, double x);
// All exponent bits set: NaN or an infinity.
bool IsNanOrInf(double x);
bool IsNanOrInfSingle(float x);

}  // namespace core::psmath

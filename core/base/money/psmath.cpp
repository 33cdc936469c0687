// Floating rounding helpers over the one rounding module; the exponent-bit
// tests read the IEEE layout directly so that they do not depend on the
// floating-point environment.
#include "core/base/money/psmath.h"

#include <bit>

#include "platform/rtl/rounding.h"

namespace core::psmath {

std::int32_t rounda(double x) { return rtl::RoundToInt32(x, rtl::Rounding::HalfAwayFromZero); }

std::int64_t roundaInt64(double x) { return rtl::RoundToInt64(x, rtl::Rounding::HalfAwayFromZero); }

double RoundToDigits(int digits, double x)
{
    double power = 1;
    for (int i = 0; i < digits; ++i)
        power *= 10;
    // The scaled value is passed on as a double, as the original's call did.
    double scaled = x * power;
    return rounda(scaled) / power;
}

bool IsNanOrInf(double x)
{
    return (std::bit_cast<std::uint64_t>(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

bool IsNanOrInfSingle(float x)
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0x7F800000u;
}

}  // namespace core::psmath

// Checked arithmetic and the double conversion of Currency. A wrapped amount
// would print a wrong receipt without any sign of trouble, so every operation
// that can leave 64 bits raises EIntOverflow naming itself.
#include "platform/rtl/currency.h"

#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"

namespace rtl {

Currency Currency::FromInt(std::int64_t whole)
{
    return FromRaw(CheckedMul(whole, kScale, "currency from a whole number"));
}

Currency Currency::FromDouble(double value)
{
    // The product is formed in extended precision and stored with halves to
    // even, the way the original's FPU stored a double into a currency.
    if (!std::isfinite(value))
        throw EIntOverflow("Integer overflow: a non-finite number cannot become a currency amount");
    long double scaled = static_cast<long double>(value) * kScale;
    try {
        return FromRaw(RoundToInt64(scaled, Rounding::HalfEven));
    } catch (const EIntOverflow& e) {
        throw EIntOverflow(e.Message() + " (currency from a floating-point number)");
    }
}

Currency Currency::operator-() const { return FromRaw(CheckedNeg(raw_, "currency negation")); }

Currency Currency::operator+(Currency other) const
{
    return FromRaw(CheckedAdd(raw_, other.raw_, "currency addition"));
}

Currency Currency::operator-(Currency other) const
{
    return FromRaw(CheckedSub(raw_, other.raw_, "currency subtraction"));
}

Currency Currency::operator*(std::int64_t factor) const
{
    return FromRaw(CheckedMul(raw_, factor, "currency multiplication"));
}

}  // namespace rtl

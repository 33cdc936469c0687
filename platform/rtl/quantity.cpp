// Conversions and checked arithmetic of the volume type.
#include "platform/rtl/quantity.h"

#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace rtl {

Millilitres Millilitres::FromLitres(double litres, Rounding mode)
{
    if (!std::isfinite(litres))
        throw EIntOverflow("Integer overflow: a non-finite number cannot become a volume");
    // Widened before the multiplication so that the product is rounded once, by the named mode.
    // 0.0625 litres gives exactly 62.5, which becomes 63 by default and 62 under HalfEven.
    return Millilitres(RoundToInt64(static_cast<long double>(litres) * 1000, mode));
}

std::int32_t Millilitres::ToInt32() const
{
    // The comparison is made in 64 bits, before the narrowing cast could lose anything: 2147483647
    // passes and 2147483648 raises.
    if (count_ < std::numeric_limits<std::int32_t>::min() || count_ > std::numeric_limits<std::int32_t>::max())
        throw EIntOverflow("Integer overflow: the volume does not fit a 32-bit field");
    return static_cast<std::int32_t>(count_);
}

Millilitres Millilitres::operator+(Millilitres other) const
{
    return Millilitres(CheckedAdd(count_, other.count_, "volume addition"));
}

Millilitres Millilitres::operator-(Millilitres other) const
{
    return Millilitres(CheckedSub(count_, other.count_, "volume subtraction"));
}

}  // namespace rtl

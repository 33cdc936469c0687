// Millilitres: a signed 64-bit count of whole millilitres, the volume type of
// doses, outputs and totalisers. Volumes are counted in whole millilitres
// everywhere they are stored or sent to a dispenser; litres (a double) are
// only the operator's unit, so a value becomes litres for display and comes
// back from litres once, at the edge, with a named rounding.
//
// The type sits beside Currency because both the device layer and the data
// layer measure fuel, and a bare integer could be taken for litres, tens of
// millilitres or a money amount without the compiler noticing. Arithmetic
// that leaves 64 bits raises EIntOverflow, as Currency does.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/rtl/rounding.h"

namespace rtl {

class Millilitres {
public:
    constexpr Millilitres() = default;
    constexpr explicit Millilitres(std::int64_t count) : count_(count) {}
    // Nearest millilitre under the mode; NaN, infinities and values beyond
    // the range raise EIntOverflow.
    static Millilitres FromLitres(double litres, Rounding mode = Rounding::HalfAwayFromZero);

    constexpr std::int64_t Count() const { return count_; }
    double Litres() const { return static_cast<double>(count_) / 1000.0; }
    // The count as a 32-bit record field (doses and outputs travel as 32-bit
    // millilitres); a count beyond 32 bits raises EIntOverflow rather than
    // being cut.
    std::int32_t ToInt32() const;

    constexpr auto operator<=>(const Millilitres&) const = default;
    Millilitres operator+(Millilitres other) const;
    Millilitres operator-(Millilitres other) const;
    Millilitres& operator+=(Millilitres other) { return *this = *this + other; }
    Millilitres& operator-=(Millilitres other) { return *this = *this - other; }

private:
    std::int64_t count_ = 0;
};

}  // namespace rtl

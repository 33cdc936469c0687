// Currency: a signed 64-bit count of ten-thousandths (four decimal places),
// the amount type of prices, costs and sums.
//
// Arithmetic that leaves 64 bits raises EIntOverflow instead of wrapping: a
// wrapped amount is a wrong receipt. Conversions from double round to the
// nearest 1/10000 (halves to even, as the original's FPU store did); every
// other rounding goes through rounding.h with a named mode.
#pragma once

#include <compare>
#include <cstdint>

namespace rtl {

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    // Whole units (roubles): FromInt(12) is 12.0000; beyond the range raises
    // EIntOverflow.
    static Currency FromInt(std::int64_t whole);
    // Nearest 1/10000, halves to even; NaN, infinities and values beyond the
    // range raise EIntOverflow.
    static Currency FromDouble(double value);

    constexpr std::int64_t Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / kScale; }

    constexpr auto operator<=>(const Currency&) const = default;
    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }
    // Amount times a whole number (a count of items), checked.
    Currency operator*(std::int64_t factor) const;

private:
    std::int64_t raw_ = 0;
};

}  // namespace rtl

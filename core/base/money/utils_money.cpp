// Rounding and money helpers; see utils_money.h for the rules.
#include "core/base/money/utils_money.h"

#include "core/base/convert/base_helpers.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace core::utils {

namespace {

using int128 = __int128;

// x * CurrMult as a double; the product is formed in long double so that
// amounts up to 2^64 ten-thousandths keep every digit before the division.
double ScaledByMult(rtl::Currency x, std::int64_t mult)
{
    const long double m = static_cast<long double>(x.Raw()) * static_cast<long double>(mult) /
                          static_cast<long double>(rtl::Currency::kScale);
    return static_cast<double>(m);
}

}  // namespace

std::int32_t roundaInt(double x) { return core::RoundToInt(x); }

std::int64_t roundaInt64(double x) { return core::RoundToInt64(x); }

std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c)
{
    std::int64_t ab, ab10;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, std::int64_t{10}, &ab10))
        throw rtl::EIntOverflow("MulDivRound: " + std::to_string(a) + " * " + std::to_string(b) +
                                " * 10 overflows 64 bits");
    if (c == 0)
        throw rtl::EZeroDivide("Division by zero");
    // INT64_MIN / -1 is the one quotient that leaves 64 bits.
    if (ab10 == INT64_MIN && c == -1)
        throw rtl::EIntOverflow("MulDivRound: quotient overflows 64 bits");
    const std::int64_t q = ab10 / c;
    std::int64_t result = q / 10;
    const std::int64_t rem = q % 10;
    if (rem >= 5)
        ++result;
    else if (rem <= -5)
        --result;
    return result;
}

std::int64_t CurrMult()
{
    const int decimals = rtl::DefaultFormatSettings().currencyDecimals;
    if (decimals > 18)
        throw rtl::EIntOverflow("CurrMult: " + std::to_string(decimals) +
                                " currency decimals exceed 64 bits");
    std::int64_t mult = 1;
    for (int i = 0; i < decimals; ++i)
        mult *= 10;
    return mult;
}

std::int64_t CurrToUnits(rtl::Currency x)
{
    const std::int64_t mult = CurrMult();
    // Up to four decimals a unit is a whole number of ten-thousandths, so the
    // fraction below is a multiple of a ten-thousandth of a unit at least,
    // far from the margin; within 10^13 ten-thousandths the double is exact
    // to far less than that. Integers then give the same answer as the
    // rounding below, without its x87 steps: a receipt's discount choice asks
    // this per ware and discount.
    constexpr std::int64_t kExactBelow = 10'000'000'000'000;
    const std::int64_t raw = x.Raw();
    if (rtl::Currency::kScale % mult == 0 && raw > -kExactBelow && raw < kExactBelow) {
        const std::int64_t step = rtl::Currency::kScale / mult;
        const std::int64_t a = raw < 0 ? -raw : raw;
        const std::int64_t units = a / step + ((a % step) * 2 >= step ? 1 : 0);
        return raw < 0 ? -units : units;
    }
    double m = ScaledByMult(x, mult);
    m = m >= 0 ? m + 0.000001 : m - 0.000001;
    return roundaInt64(m);
}

rtl::Currency UnitsToCurr(std::int64_t units)
{
    // units * 10000 / mult to the nearest 1/10000, halves to even (as the
    // original's store of the quotient into a money value did).
    const std::int64_t mult = CurrMult();
    const int128 num = static_cast<int128>(units) * rtl::Currency::kScale;
    int128 q = num / mult;
    const int128 r = num % mult;
    const int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > mult || (twice == mult && (q & 1) != 0))
        q += num < 0 ? -1 : 1;
    if (q > INT64_MAX || q < INT64_MIN)
        throw rtl::EIntOverflow("UnitsToCurr: " + std::to_string(units) +
                                " units exceed the money range");
    return rtl::Currency::FromRaw(static_cast<std::int64_t>(q));
}

rtl::Currency RoundCurr(rtl::Currency x)
{
    const std::int64_t mult = CurrMult();
    double m = ScaledByMult(x, mult);
    m = m >= 0 ? m + 0.0001 : m - 0.0001;
    const std::int64_t units = roundaInt64(m);
    if (mult == 1)
        return rtl::Currency::FromInt(units);
    return UnitsToCurr(units);
}

std::string CurrStr(rtl::Currency x, bool withSign)
{
    const int decimals = rtl::DefaultFormatSettings().currencyDecimals;
    return rtl::Format(withSign ? "%.*m" : "%.*f", {decimals, RoundCurr(x)});
}

bool FitsCurrency(double value)
{
    try {
        rtl::Currency::FromDouble(value);
        return true;
    } catch (const rtl::EIntOverflow&) {
        return false;
    }
}

void RefuseOutOfCurrencyRange(double value)
{
    if (!FitsCurrency(value))
        core::ErrAbort(kTypedNumberOutOfRange, "Ошибка");
}

}  // namespace core::utils

// Millilitres: litres in and out, the 32-bit record field and checked
// arithmetic.
#include "platform/rtl/quantity.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

using rtl::Millilitres;
using rtl::Rounding;

// Litres are scaled by 1000 and rounded with the row's mode, so 0.0625 l is exactly 62.5 ml and
// half-even picks 62. The double nearest to 2.675 lies slightly under it, yet the count must be
// 2675, not 2674.
TEST(Millilitres, FromLitresTable)
{
    struct Row {
        const char* name;
        double litres;
        Rounding mode;
        std::int64_t ml;
    };
    const Row rows[] = {
        {"whole litres", 30.0, Rounding::HalfAwayFromZero, 30000},
        {"stored a hair below 2.675 l still reaches 2675", 2.675, Rounding::HalfAwayFromZero, 2675},
        {"half a millilitre goes up", 0.0005, Rounding::HalfAwayFromZero, 1},
        {"negative half goes away from zero", -0.0005, Rounding::HalfAwayFromZero, -1},
        {"half a millilitre truncated", 0.0015, Rounding::Truncate, 1},
        {"exact half to even keeps the even count", 0.0625, Rounding::HalfEven, 62},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Millilitres::FromLitres(row.litres, row.mode).Count(), row.ml);
    }
}

TEST(Millilitres, FromLitresRejectsWhatDoesNotFit)
{
    // NaN and infinity have no count, and 1e17 l is finite but comes to 1e20 ml, above the int64
    // limit of about 9.2e18, so the range has to hold after scaling.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e17};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW(Millilitres::FromLitres(v), rtl::EIntOverflow);
    }
}

TEST(Millilitres, LitresAndRecordField)
{
    EXPECT_DOUBLE_EQ(Millilitres(2500).Litres(), 2.5);
    EXPECT_DOUBLE_EQ(Millilitres(-10).Litres(), -0.01);
    EXPECT_EQ(Millilitres(INT32_MAX).ToInt32(), INT32_MAX);
    EXPECT_EQ(Millilitres(INT32_MIN).ToInt32(), INT32_MIN);
    // The cast comes before the addition because INT32_MAX + 1 in plain int is undefined overflow;
    // in 64 bits it is 2147483648, one past what the 32-bit field holds.
    EXPECT_THROW(Millilitres(std::int64_t(INT32_MAX) + 1).ToInt32(), rtl::EIntOverflow);
    EXPECT_THROW(Millilitres(std::int64_t(INT32_MIN) - 1).ToInt32(), rtl::EIntOverflow);
}

TEST(Millilitres, ArithmeticIsChecked)
{
    Millilitres v(1000);
    v += Millilitres(250);
    v -= Millilitres(50);
    EXPECT_EQ(v, Millilitres(1200));
    EXPECT_LT(Millilitres(-1), Millilitres());
    // One step past either end of int64 must raise, not wrap round to the opposite sign.
    EXPECT_THROW(Millilitres(INT64_MAX) + Millilitres(1), rtl::EIntOverflow);
    EXPECT_THROW(Millilitres(INT64_MIN) - Millilitres(1), rtl::EIntOverflow);
}

}  // namespace

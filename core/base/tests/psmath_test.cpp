// Half-away rounding without margin, digits rounding and NaN tests.
#include "core/base/money/psmath.h"

#include <cfloat>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

namespace psmath = core::psmath;

struct RoundaCase {
    const char* name;
    double x;
    std::int64_t expected;
};

const RoundaCase kRounda[] = {
    {"2.5 up", 2.5, 3},
    {"-2.5 away from zero", -2.5, -3},
    {"no margin: 2.4999995 down", 2.4999995, 2},
    {"largest double below a half", 0.49999999999999994, 0},
    {"-0.4", -0.4, 0},
    {"largest int32", 2147483646.5, 2147483647},
    {"smallest int32", -2147483647.5, -2147483648},
};

TEST(Psmath, Rounda)
{
    for (const RoundaCase& c : kRounda) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(psmath::rounda(c.x), c.expected);
        EXPECT_EQ(psmath::roundaInt64(c.x), c.expected);
    }
}

TEST(Psmath, ResultsBeyondTheIntegerRaise)
{
    EXPECT_THROW(psmath::rounda(2147483647.5), rtl::EIntOverflow);
    EXPECT_THROW(psmath::rounda(-2147483648.5), rtl::EIntOverflow);
    EXPECT_THROW(psmath::rounda(std::numeric_limits<double>::quiet_NaN()), rtl::EIntOverflow);
    EXPECT_EQ(psmath::roundaInt64(2147483647.5), 2147483648);
    EXPECT_EQ(psmath::roundaInt64(1000000000000000.5), 1000000000000001);
    EXPECT_THROW(psmath::roundaInt64(9.3e18), rtl::EIntOverflow);
    EXPECT_THROW(psmath::RoundToDigits(4, 1e6), rtl::EIntOverflow);
}

struct DigitsCase {
    const char* name;
    int digits;
    double x;
    double expected;
};

const DigitsCase kDigits[] = {
    {"1.005 is stored below the half", 2, 1.005, 1.0},
    // 2.675 is stored below the half, but its product with 100 rounds to the
    // double 267.5, and the product is what gets rounded.
    {"2.675 x 100 becomes exactly 267.5", 2, 2.675, 2.68},
    {"one digit", 1, 2.25, 2.3},
    {"no digits", 0, -2.5, -3.0},
    {"negative count leaves the power 1", -1, 2.5, 3.0},
    {"three digits", 3, -1.2345, -1.235},
};

TEST(Psmath, RoundToDigits)
{
    for (const DigitsCase& c : kDigits) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(psmath::RoundToDigits(c.digits, c.x), c.expected);
    }
}

TEST(Psmath, NanOrInf)
{
    EXPECT_FALSE(psmath::IsNanOrInf(1.5));
    EXPECT_FALSE(psmath::IsNanOrInf(DBL_MAX));
    EXPECT_FALSE(psmath::IsNanOrInf(DBL_TRUE_MIN));
    EXPECT_TRUE(psmath::IsNanOrInf(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(psmath::IsNanOrInf(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(psmath::IsNanOrInf(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(psmath::IsNanOrInfSingle(1.0f));
    EXPECT_FALSE(psmath::IsNanOrInfSingle(FLT_MAX));
    EXPECT_TRUE(psmath::IsNanOrInfSingle(std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(psmath::IsNanOrInfSingle(std::numeric_limits<float>::quiet_NaN()));
}

}  // namespace

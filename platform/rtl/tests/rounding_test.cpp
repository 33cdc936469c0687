// Rounding modes, integer range checks and the stored money modes.
#include "platform/rtl/rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

using rtl::MoneyRounding;
using rtl::Rounding;

struct FloatCase {
    const char* name;
    double x;
    Rounding mode;
    // Kept as an integer because the largest rows, such as 2^52 + 1, must match to the last unit.
    std::int64_t expected;
};

// The margin rows bracket the tolerance of HalfAwayWithMargin: 2.4999995 is 0.0000005 short of the
// half and still goes up, while 2.4999985 is 0.0000015 short and goes down. Plain HalfAwayFromZero
// gives 2 for 2.4999995.
const FloatCase kFloatCases[] = {
    {"half even: 2.5 to 2", 2.5, Rounding::HalfEven, 2},
    {"half even: 3.5 to 4", 3.5, Rounding::HalfEven, 4},
    {"half even: -2.5 to -2", -2.5, Rounding::HalfEven, -2},
    {"half even: -3.5 to -4", -3.5, Rounding::HalfEven, -4},
    {"half even: 0.5 to 0", 0.5, Rounding::HalfEven, 0},
    {"half even: above half", 2.5000001, Rounding::HalfEven, 3},
    {"half even: below half", -2.4999999, Rounding::HalfEven, -2},
    {"half away: 2.5 to 3", 2.5, Rounding::HalfAwayFromZero, 3},
    {"half away: -2.5 to -3", -2.5, Rounding::HalfAwayFromZero, -3},
    {"half away: no margin, 2.4999995 to 2", 2.4999995, Rounding::HalfAwayFromZero, 2},
    // In double arithmetic 0.49999999999999994 + 0.5 rounds to 1.0.
    {"half away: largest double below a half stays 0", 0.49999999999999994, Rounding::HalfAwayFromZero, 0},
    // 2^52 + 1 plus 0.5 is not a double; it must not round up to 2^52 + 2.
    {"half away: 2^52+1 stays whole", 4503599627370497.0, Rounding::HalfAwayFromZero, 4503599627370497},
    {"half away: 1e15 + 0.5 goes up", 1000000000000000.5, Rounding::HalfAwayFromZero, 1000000000000001},
    {"margin: 2.4999995 to 3", 2.4999995, Rounding::HalfAwayWithMargin, 3},
    {"margin: 2.4999985 to 2", 2.4999985, Rounding::HalfAwayWithMargin, 2},
    {"margin: -2.4999995 to -3", -2.4999995, Rounding::HalfAwayWithMargin, -3},
    {"margin: -2.4999985 to -2", -2.4999985, Rounding::HalfAwayWithMargin, -2},
    {"margin: 2.5 to 3", 2.5, Rounding::HalfAwayWithMargin, 3},
    {"truncate: 2.9 to 2", 2.9, Rounding::Truncate, 2},
    {"truncate: -2.9 to -2", -2.9, Rounding::Truncate, -2},
};

TEST(Rounding, FloatModesTable)
{
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtl::RoundToInt64(c.x, c.mode), c.expected);
        // The conversion to double loses nothing, since each expected value is below 2^53.
        EXPECT_EQ(rtl::RoundFloat(c.x, c.mode), static_cast<double>(c.expected));
        // The rows near 2^52 and 1e15 have no int32 result and would raise, so the 32-bit function
        // is checked just where the answer fits.
        if (c.expected >= INT32_MIN && c.expected <= INT32_MAX) {
            EXPECT_EQ(rtl::RoundToInt32(c.x, c.mode), c.expected);
        }
    }
}

struct RangeCase {
    const char* name;
    double x;
    Rounding mode;
    // Both flags describe the rounded result, not x: 2147483647.4 is above INT32_MAX but rounds to
    // 2147483647 and fits, while 2147483647.5 rounds to 2147483648 and does not.
    bool fits32;
    bool fits64;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 2^63 is the treacherous limit: INT64_MAX converted to double becomes 2^63 too, so a check of x
// <= INT64_MAX done in double would let it through. The negative end differs, because -2^63 is
// INT64_MIN itself and fits.
const RangeCase kRangeCases[] = {
    {"largest int32", 2147483647.4, Rounding::HalfAwayFromZero, true, true},
    {"rounds past int32", 2147483647.5, Rounding::HalfAwayFromZero, false, true},
    {"smallest int32", -2147483648.4, Rounding::HalfAwayFromZero, true, true},
    {"rounds below int32", -2147483648.5, Rounding::HalfAwayFromZero, false, true},
    {"truncation keeps int32", 2147483647.9, Rounding::Truncate, true, true},
    {"2^63 does not fit int64", 9223372036854775808.0, Rounding::Truncate, false, false},
    {"-2^63 fits int64", -9223372036854775808.0, Rounding::Truncate, false, true},
    {"NaN", kNaN, Rounding::HalfEven, false, false},
    {"infinity", kInf, Rounding::HalfAwayWithMargin, false, false},
    {"minus infinity", -kInf, Rounding::Truncate, false, false},
};

TEST(Rounding, ResultsOutsideTheIntegerRaise)
{
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.name);
        if (c.fits32)
            EXPECT_NO_THROW(rtl::RoundToInt32(c.x, c.mode));
        else
            EXPECT_THROW(rtl::RoundToInt32(c.x, c.mode), rtl::EIntOverflow);
        if (c.fits64)
            EXPECT_NO_THROW(rtl::RoundToInt64(c.x, c.mode));
        else
            EXPECT_THROW(rtl::RoundToInt64(c.x, c.mode), rtl::EIntOverflow);
    }
    // The table shows only that this input does not raise; here the value is checked as well.
    EXPECT_EQ(rtl::RoundToInt64(-9223372036854775808.0, Rounding::Truncate), INT64_MIN);
}

// A double can hold NaN and infinity, so RoundFloat hands them back where the integer functions
// raise. NaN needs isnan because it compares unequal to itself.
TEST(Rounding, RoundFloatPassesNonFinite)
{
    EXPECT_TRUE(std::isnan(rtl::RoundFloat(kNaN, Rounding::HalfEven)));
    EXPECT_EQ(rtl::RoundFloat(-kInf, Rounding::HalfAwayFromZero), -kInf);
}

struct MultipleCase {
    const char* name;
    std::int64_t value;
    // Passed through MoneyRoundingFromCode before rounding, so a row also tests the mapping; code
    // 7 names no mode and falls back to Down.
    int code;
    std::int64_t expected;
};

// Thousandths rounded to whole thousands, as the warehouse rounds litres.
const MultipleCase kMultipleCases[] = {
    {"banker's: 2500 to even 2000", 2500, 1, 2000},
    {"banker's: 3500 to even 4000", 3500, 1, 4000},
    {"banker's: above half goes up", 2501, 1, 3000},
    {"arithmetic: -1500 to -2000", -1500, 0, -2000},
    {"arithmetic: 1499 stays 1000", 1499, 0, 1000},
    {"arithmetic: 1500 goes up", 1500, 0, 2000},
    {"up: 1001 to 2000", 1001, 3, 2000},
    {"up: exact stays", 2000, 3, 2000},
    {"down: 1999 to 1000", 1999, 2, 1000},
    {"unknown code acts as down", 1999, 7, 1000},
    {"negative down keeps the sign", -1999, 2, -1000},
    {"most negative value", INT64_MIN, 2, -9223372036854775000},
};

// Down drops the remainder towards zero, so -1999 gives -1000, and INT64_MIN gives
// -9223372036854775000 although its absolute value does not fit int64. For banker's rounding the
// even test applies to the count of thousands: 2500 is halfway between 2 and 3, so it becomes
// 2000.
TEST(Rounding, MoneyModesToMultiples)
{
    for (const MultipleCase& c : kMultipleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtl::RoundToMultiple(c.value, 1000, rtl::MoneyRoundingFromCode(c.code)), c.expected);
    }
    // The next multiple of 1000 above INT64_MAX is 9223372036854776000, which int64 cannot hold.
    EXPECT_THROW(rtl::RoundToMultiple(INT64_MAX, 1000, MoneyRounding::Up), rtl::EIntOverflow);
    EXPECT_THROW(rtl::RoundToMultiple(5, 0, MoneyRounding::Up), rtl::EZeroDivide);
}

// Changing a number here would make an existing code select another mode. A code outside 0 to 3,
// such as -1, reads as Down.
TEST(Rounding, StoredModeCodesKeepTheirNumbers)
{
    EXPECT_EQ(static_cast<int>(MoneyRounding::Arithmetic), 0);
    EXPECT_EQ(static_cast<int>(MoneyRounding::Bankers), 1);
    EXPECT_EQ(static_cast<int>(MoneyRounding::Down), 2);
    EXPECT_EQ(static_cast<int>(MoneyRounding::Up), 3);
    EXPECT_EQ(rtl::MoneyRoundingFromCode(3), MoneyRounding::Up);
    EXPECT_EQ(rtl::MoneyRoundingFromCode(-1), MoneyRounding::Down);
}

TEST(Rounding, CheckedArithmeticNamesTheOperation)
{
    // Caught by hand because EXPECT_THROW checks only the type, and the text given by the caller
    // has to appear in the message.
    try {
        rtl::CheckedAdd(INT64_MAX, 1, "shift totals");
        FAIL() << "no overflow raised";
    } catch (const rtl::EIntOverflow& e) {
        EXPECT_NE(e.Message().find("shift totals"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(rtl::CheckedSub(INT64_MIN, 1, "x"), rtl::EIntOverflow);
    // INT64_MAX / 2 + 1 is 2^62, so doubling it gives 2^63, just one too many.
    EXPECT_THROW(rtl::CheckedMul(INT64_MAX / 2 + 1, 2, "x"), rtl::EIntOverflow);
    // The quotient would be 2^63, the one int64 division that overflows without a zero divisor.
    EXPECT_THROW(rtl::CheckedDiv(INT64_MIN, -1, "x"), rtl::EIntOverflow);
    EXPECT_THROW(rtl::CheckedDiv(1, 0, "x"), rtl::EZeroDivide);
    EXPECT_THROW(rtl::CheckedNeg(INT64_MIN, "x"), rtl::EIntOverflow);
    // Division truncates towards zero: -3.5 becomes -3, not -4.
    EXPECT_EQ(rtl::CheckedDiv(-7, 2, "x"), -3);
    // 3037000499 is the largest integer whose square fits int64, so this product must pass without
    // a false overflow.
    EXPECT_EQ(rtl::CheckedMul(-3037000499, 3037000499, "x"), -9223372030926249001);
}

}  // namespace

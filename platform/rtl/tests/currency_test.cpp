// Currency: conversion from double and checked arithmetic.
#include "platform/rtl/currency.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

using rtl::Currency;

// raw counts ten-thousandths of a unit, so 12.0 is expected as 120000 and -49.99 as -499900.
struct FromDoubleCase {
    const char* name;
    double value;
    std::int64_t raw;
};

const FromDoubleCase kFromDouble[] = {
    {"whole", 12.0, 120000},
    {"stored a hair above 12.345", 12.345, 123450},
    {"stored a hair below 2.675", 2.675, 26750},
    {"tenth", 0.1, 1000},
    {"negative", -49.99, -499900},
    // 0.03125 and 0.09375 are exact binary halves of 1/10000.
    {"exact half to even (down)", 0.03125, 312},
    {"exact half to even (up)", 0.09375, 938},
    {"negative exact half to even", -0.03125, -312},
    {"largest whole amount", 922337203685477.0, 9223372036854770000},
};

TEST(Currency, FromDoubleTable)
{
    for (const FromDoubleCase& c : kFromDouble) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw);
    }
}

TEST(Currency, FromDoubleRejectsWhatDoesNotFit)
{
    // 1e15 would need a raw value of 1e19, above the 64-bit limit of about 9.22e18. NaN compares
    // false with any bound, so a plain "below min or above max" test would let it through.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e15, -1e15};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW(Currency::FromDouble(v), rtl::EIntOverflow);
    }
    // The loop has already shown that 1e15 throws; this block adds the check that the message
    // names the type.
    try {
        Currency::FromDouble(1e15);
    } catch (const rtl::EIntOverflow& e) {
        EXPECT_NE(e.Message().find("currency"), std::string::npos) << e.Message();
    }
}

TEST(Currency, Arithmetic)
{
    EXPECT_EQ((Currency::FromRaw(15000) + Currency::FromRaw(22500)).Raw(), 37500);
    EXPECT_EQ((Currency::FromRaw(15000) - Currency::FromRaw(22500)).Raw(), -7500);
    EXPECT_EQ((-Currency::FromRaw(15000)).Raw(), -15000);
    EXPECT_EQ((Currency::FromRaw(499900) * 3).Raw(), 1499700);
    EXPECT_EQ(Currency::FromInt(12).Raw(), 120000);
    Currency c = Currency::FromRaw(100);
    c += Currency::FromRaw(50);
    c -= Currency::FromRaw(25);
    EXPECT_EQ(c.Raw(), 125);
    EXPECT_LT(Currency::FromRaw(-1), Currency());
    EXPECT_DOUBLE_EQ(Currency::FromRaw(123450).ToDouble(), 12.345);
}

TEST(Currency, OverflowRaisesInsteadOfWrapping)
{
    const Currency max = Currency::FromRaw(INT64_MAX);
    const Currency min = Currency::FromRaw(INT64_MIN);
    EXPECT_THROW(max + Currency::FromRaw(1), rtl::EIntOverflow);
    EXPECT_THROW(min - Currency::FromRaw(1), rtl::EIntOverflow);
    // The negative range reaches one further than the positive one, so -INT64_MIN has no 64-bit
    // result.
    EXPECT_THROW(-min, rtl::EIntOverflow);
    EXPECT_THROW(max * 2, rtl::EIntOverflow);
    // 922337203685478 * 10000 exceeds INT64_MAX by 4193; one unit less still fits.
    EXPECT_THROW(Currency::FromInt(922337203685478), rtl::EIntOverflow);
    Currency c = max;
    EXPECT_THROW(c += Currency::FromRaw(1), rtl::EIntOverflow);
    EXPECT_EQ(c, max);  // unchanged after the failed addition
    try {
        (void)(max + max);
    } catch (const rtl::EIntOverflow& e) {
        EXPECT_NE(e.Message().find("currency addition"), std::string::npos) << e.Message();
    }
}

}  // namespace

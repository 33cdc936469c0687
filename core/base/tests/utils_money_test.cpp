// Rounding and money in currency units: the worked examples of the sale
// path, halves and the margin, other currency decimals, and overflow.
#include "core/base/money/utils_money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using core::utils::CurrMult;
using core::utils::CurrStr;
using core::utils::CurrToUnits;
using core::utils::MulDivRound;
using core::utils::RoundCurr;
using core::utils::UnitsToCurr;
using rtl::Currency;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// Money literal in ten-thousandths: M(123450) is 12.345.
Currency M(std::int64_t raw) { return Currency::FromRaw(raw); }

// Saves the whole format settings and puts them back, because the tests change the decimals for
// the entire process. Tests that do not depend on the decimals use no fixture.
class Money : public ::testing::Test {
protected:
    void SetUp() override { saved_ = rtl::DefaultFormatSettings(); }
    void TearDown() override { rtl::DefaultFormatSettings() = saved_; }
    static void SetDecimals(int d) { rtl::DefaultFormatSettings().currencyDecimals = d; }

private:
    rtl::FormatSettings saved_;
};

// Kopecks by integers for up to four decimals must answer exactly as the
// double rounding with its margin, which larger amounts and more decimals
// still take.
TEST_F(Money, CurrToUnitsAgreesWithTheDoubleRounding)
{
    // The reference answer: the amount is scaled to units in long double, narrowed to double,
    // pushed 0.000001 away from zero and rounded. Up to four decimals the scaled value moves in
    // steps of 0.0001 or more, so the closest value below a half ends in .4999. The margin cannot
    // lift that, which is why integer rounding can agree.
    auto byDouble = [](Currency x) {
        const long double scaled = static_cast<long double>(x.Raw()) * static_cast<long double>(CurrMult()) /
                                   static_cast<long double>(Currency::kScale);
        double m = static_cast<double>(scaled);
        m = m >= 0 ? m + 0.000001 : m - 0.000001;
        return core::utils::roundaInt64(m);
    };
    // Picked around the places where answers change: 49, 50 and 51 surround half a kopeck, 4999 to
    // 5001 half a whole unit, and the long ones test large amounts in both signs.
    std::vector<std::int64_t> raws = {0, 1, -1, 49, 50, 51, -49, -50, -51, 99, 100, 149, 150, 4999, 5000, 5001,
                                      -5000, 9999, 10000, 123456789, -123456789, 9'999'999'999'999,
                                      -9'999'999'999'999, 10'000'000'000'000, -10'000'000'000'000,
                                      922'337'203'685'477, -922'337'203'685'477};
    std::uint64_t seed = 88172645463325252ULL;  // xorshift: the same sweep on every run
    for (int i = 0; i < 20000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Odd turns stay within 1000 currency units and even turns within two billion, so small
        // amounts are covered as densely as large ones. The subtraction below moves the range to
        // -span up to span - 1.
        const std::int64_t span = i % 2 ? 10'000'000 : 20'000'000'000'000;
        raws.push_back(static_cast<std::int64_t>(seed % static_cast<std::uint64_t>(2 * span)) - span);
    }
    // Runs past four decimals on purpose, so that both ways of calculating are compared with the
    // reference.
    for (int decimals = 0; decimals <= 6; ++decimals) {
        SetDecimals(decimals);
        for (std::int64_t raw : raws)
            ASSERT_EQ(CurrToUnits(M(raw)), byDouble(M(raw))) << raw << " at " << decimals << " decimals";
    }
}

TEST(RoundaInt, HalfAwayWithMargin)
{
    struct Row {
        const char* name;
        double x;
        std::int64_t expected;
    };
    // The margin is about a millionth: 2.4999995 lies 0.0000005 below the half and goes up, while
    // 2.4999985 lies 0.0000015 below and does not. Negative values mirror this.
    const Row rows[] = {
        {"2.5 is 3", 2.5, 3},
        {"-2.5 is -3", -2.5, -3},
        {"2.4999995 is 3 (the margin)", 2.4999995, 3},
        {"2.4999985 is 2", 2.4999985, 2},
        {"-2.4999995 is -3", -2.4999995, -3},
        {"1.4999 is 1", 1.4999, 1},
        {"-0.4 is 0", -0.4, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::utils::roundaInt(r.x), r.expected);
        EXPECT_EQ(core::utils::roundaInt64(r.x), r.expected);
    }
    // Half above 2 to the power 32, so only the 64-bit form can hold the answer.
    EXPECT_EQ(core::utils::roundaInt64(4294967296.5), 4294967297LL);
}

TEST(RoundaInt, OutOfRangeRaises)
{
    // 3e9 is above the 32-bit maximum of 2147483647, though the 64-bit form would take it. The
    // lines below go past 9.22e18 on both sides, and NaN must raise too.
    EXPECT_THROW(core::utils::roundaInt(3e9), rtl::EIntOverflow);
    EXPECT_THROW(core::utils::roundaInt64(1e19), rtl::EIntOverflow);
    EXPECT_THROW(core::utils::roundaInt64(-1e19), rtl::EIntOverflow);
    EXPECT_THROW(core::utils::roundaInt64(std::numeric_limits<double>::quiet_NaN()), rtl::EIntOverflow);
}

TEST(MulDivRound, Table)
{
    struct Row {
        const char* name;
        std::int64_t a, b, c;
        std::int64_t expected;
    };
    // Computes a * b / c with halves away from zero, whichever operand carries the sign: 7 * 3 /
    // -2 is -10.5 and gives -11. The price row is 4999 * 1234 / 1000 = 6168.766, so 6169. In the
    // last row ten times the product is 9223372036854775800, just 7 below the 64-bit maximum.
    const Row rows[] = {
        {"7*3/2 = 10.5 rounds up", 7, 3, 2, 11},
        {"-7*3/2 = -10.5 rounds away", -7, 3, 2, -11},
        {"negative divisor", 7, 3, -2, -11},
        {"10/3 = 3.33", 10, 1, 3, 3},
        {"20/3 = 6.67", 20, 1, 3, 7},
        {"1/3 = 0.33", 1, 1, 3, 0},
        {"-20/3 = -6.67", -20, 1, 3, -7},
        {"exact", 12, 5, 4, 15},
        {"price times volume in kopecks", 4999, 1234, 1000, 6169},
        {"largest product that fits", 922337203685477580LL, 1, 1, 922337203685477580LL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(MulDivRound(r.a, r.b, r.c), r.expected);
    }
}

TEST(MulDivRound, OverflowRaisesInsteadOfWrapping)
{
    struct Row {
        const char* name;
        std::int64_t a, b, c;
    };
    // The true quotient of the second and third rows would fit; what overflows is the product with
    // its extra factor of 10. The second row is one more than the largest value accepted above.
    // The last row has no positive 64-bit counterpart.
    const Row rows[] = {
        {"a*b beyond 64 bits", kI64Max, 2, 1},
        {"a*b*10 beyond 64 bits", 922337203685477581LL, 1, 1},
        {"large amount times large volume", 100000000000LL, 100000000LL, 1000},
        {"smallest times -1", kI64Min, -1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            MulDivRound(r.a, r.b, r.c);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::EIntOverflow& e) {
            // The message must name the function, so that an overflow in the field can be traced
            // to this calculation.
            EXPECT_NE(std::string(e.what()).find("MulDivRound"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(MulDivRound(1, 2, 0), rtl::EZeroDivide);
}

TEST_F(Money, CurrMultFollowsTheDecimalsAtEveryCall)
{
    struct Row {
        int decimals;
        std::int64_t expected;
    };
    // The multiplier is 10 to the power of the decimals. The setting changes between rows within
    // one process, so a multiplier kept from the first call would still be 100 in the second row.
    for (Row r : {Row{2, 100}, Row{0, 1}, Row{3, 1000}, Row{4, 10000}, Row{6, 1000000}}) {
        SCOPED_TRACE(r.decimals);
        SetDecimals(r.decimals);
        EXPECT_EQ(CurrMult(), r.expected);
    }
}

TEST_F(Money, CurrToUnits)
{
    struct Row {
        const char* name;
        int decimals;
        Currency x;
        std::int64_t expected;
    };
    // Units are raw * multiplier / 10000: 123450 * 100 / 10000 is 1234.5, which goes up to 1235.
    // In the last row raw * 100 is beyond 64 bits although the answer is not, so the scaling
    // cannot be one plain 64-bit product.
    const Row rows[] = {
        {"12.345 is 1235 kopecks", 2, M(123450), 1235},
        {"-12.345 is -1235", 2, M(-123450), -1235},
        {"12.3449 is 1234", 2, M(123449), 1234},
        {"zero", 2, M(0), 0},
        {"one kopeck", 2, M(100), 1},
        {"no decimals: 12.5 is 13", 0, M(125000), 13},
        {"no decimals: 12.4999 is 12", 0, M(124999), 12},
        {"three decimals", 3, M(123450), 12345},
        {"large amount", 2, M(922337203685470000LL), 9223372036854700},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetDecimals(r.decimals);
        EXPECT_EQ(CurrToUnits(r.x), r.expected);
    }
}

TEST_F(Money, UnitsToCurr)
{
    struct Row {
        const char* name;
        int decimals;
        std::int64_t units;
        Currency expected;
    };
    // With six decimals a unit is finer than money can hold, so digits are lost: 1234567 units are
    // 12345.67 ten-thousandths and become 12346. Halves go to the even neighbour here, unlike in
    // CurrToUnits: 12345.5 and 12346.5 both give 12346.
    const Row rows[] = {
        {"1235 kopecks is 12.35", 2, 1235, M(123500)},
        {"negative", 2, -1235, M(-123500)},
        {"no decimals", 0, 1235, M(12350000)},
        {"six decimals to nearest 1/10000", 6, 1234567, M(12346)},
        {"six decimals, half to even (up)", 6, 1234550, M(12346)},
        {"six decimals, half to even (down)", 6, 1234650, M(12346)},
        {"six decimals, negative half", 6, -1234550, M(-12346)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetDecimals(r.decimals);
        EXPECT_EQ(UnitsToCurr(r.units), r.expected);
    }
}

TEST_F(Money, UnitsToCurrBeyondTheMoneyRangeRaises)
{
    // The precision matters here: at 2 decimals each unit is 100 ten-thousandths, so the extreme
    // counts leave the range.
    SetDecimals(2);
    EXPECT_THROW(UnitsToCurr(kI64Max), rtl::EIntOverflow);
    EXPECT_THROW(UnitsToCurr(kI64Min), rtl::EIntOverflow);
}

TEST_F(Money, RoundCurr)
{
    struct Row {
        const char* name;
        int decimals;
        Currency x;
        Currency expected;
    };
    // The same rounding as CurrToUnits, expressed as money again: 12.345 becomes 1235 kopecks and
    // then 12.35. At one decimal it is 123.45 tenths, so 12.3.
    const Row rows[] = {
        {"12.345 is 12.35", 2, M(123450), M(123500)},
        {"-12.345 is -12.35", 2, M(-123450), M(-123500)},
        {"12.3449 is 12.34", 2, M(123449), M(123400)},
        {"0.005 is 0.01", 2, M(50), M(100)},
        {"0.0049 is 0", 2, M(49), M(0)},
        {"already whole kopecks", 2, M(123400), M(123400)},
        {"no decimals: 2.5 is 3", 0, M(25000), M(30000)},
        {"no decimals: -2.5 is -3", 0, M(-25000), M(-30000)},
        {"one decimal", 1, M(123450), M(123000)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetDecimals(r.decimals);
        EXPECT_EQ(RoundCurr(r.x), r.expected);
    }
}

TEST_F(Money, CurrStr)
{
    struct Row {
        const char* name;
        int decimals;
        Currency x;
        bool withSign;
        const char* expected;
    };
    // The amount is rounded before it is formatted, so 1234.5 without decimals reads 1235. Only
    // the form with the sign groups thousands, and it does so with a no-break space, which a
    // comparison with an ordinary space would miss.
    const Row rows[] = {
        {"1234.5 plain: no thousands separators", 2, M(12345000), false, "1234,50"},
        {"rounded first", 2, M(123450), false, "12,35"},
        {"negative", 2, M(-123450), false, "-12,35"},
        {"no decimals", 0, M(12345000), false, "1235"},
        {"with sign: locale currency format", 2, M(12345000), true, "1\u00A0234,50 р."},
        {"with sign, negative", 2, M(-123450), true, "-12,35 р."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetDecimals(r.decimals);
        EXPECT_EQ(CurrStr(r.x, r.withSign), r.expected);
    }
}

}  // namespace

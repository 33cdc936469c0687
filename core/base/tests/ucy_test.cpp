// Money and quantity arithmetic at the currency precision, the "-cd0"
// switch, the quantity-from-cost modes and overflow checks.
#include "core/base/money/ucy.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/command_line.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace {

using core::ucy::Currency;
using core::ucy::Quantas;
namespace ucy = core::ucy;

// The raw value counts ten-thousandths: 123450 is 12.3450, and one kopeck is 100.
Currency Money(std::int64_t raw) { return Currency::FromRaw(raw); }

// Each test starts with 2 currency decimals and puts back what it found.
class Ucy : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = rtl::DefaultFormatSettings().currencyDecimals;
        rtl::DefaultFormatSettings().currencyDecimals = 2;
    }
    void TearDown() override { rtl::DefaultFormatSettings().currencyDecimals = saved_; }
    // Writes the process-wide setting that the money functions read when called, so a change
    // counts from the next call on.
    static void SetDecimals(int d) { rtl::DefaultFormatSettings().currencyDecimals = d; }

private:
    int saved_ = 2;
};

// The units field counts the smallest currency unit at the given decimals, and roundedRaw is that
// same amount back in ten-thousandths. At 2 decimals 123450 is 1234.5 kopecks, which gives 1235
// units and 123500 raw.
struct RoundCase {
    const char* name;
    int decimals;
    std::int64_t raw;
    std::int64_t roundedRaw;
    std::int64_t units;
};

// Halves go away from zero in both signs. The last row's roundedRaw is a filler that is not
// compared, because converting back must raise there.
const RoundCase kRoundCases[] = {
    {"12.345 rounds up", 2, 123450, 123500, 1235},
    {"-12.345 rounds away from zero", 2, -123450, -123500, -1235},
    {"12.3449 rounds down", 2, 123449, 123400, 1234},
    {"12.3450 exact stays", 2, 123400, 123400, 1234},
    {"-0.0049 rounds to zero", 2, -49, 0, 0},
    {"whole units: 12.5 to 13", 0, 125000, 130000, 13},
    {"whole units: -12.5 to -13", 0, -125000, -130000, -13},
    {"whole units: 12.4999 to 12", 0, 124999, 120000, 12},
    {"one decimal", 1, 123450, 123000, 123},
    {"four decimals keep everything", 4, 123456, 123456, 123456},
    {"largest amount whole", 0, INT64_MAX, 0, 922337203685478},
};

TEST_F(Ucy, RoundingToCurrencyPrecision)
{
    for (const RoundCase& c : kRoundCases) {
        SCOPED_TRACE(c.name);
        SetDecimals(c.decimals);
        // This direction succeeds even for the largest amount: 922337203685477.5807 rounds to
        // 922337203685478 units. Only the way back, times 10000, passes the 64-bit limit.
        EXPECT_EQ(ucy::CurrencyToUnits(Money(c.raw)), c.units);
        if (c.raw == INT64_MAX) {
            // 922337203685478 whole units do not fit back into a currency.
            EXPECT_THROW(ucy::RoundCurrency(Money(c.raw)), rtl::EIntOverflow);
            continue;
        }
        EXPECT_EQ(ucy::RoundCurrency(Money(c.raw)).Raw(), c.roundedRaw);
    }
}

// The value is a count of units with "from" decimals, and expected is the same amount counted with
// "to" decimals.
struct RescaleCase {
    const char* name;
    std::int64_t value;
    int from;
    int to;
    std::int64_t expected;
};

// The rounding looks at one digit, the last one removed, and does not round at each step. Going
// digit by digit would turn 12349 into 1235 and then 124, while the right answer is 123. Added
// digits are zeros: 123 becomes 12300.
const RescaleCase kRescale[] = {
    {"drop two digits, last dropped 4", 12345, 4, 2, 123},
    {"drop two digits, last dropped 5", 12350, 4, 2, 124},
    {"negative, last dropped -5", -12350, 4, 2, -124},
    {"only the last dropped digit decides", 12349, 4, 2, 123},
    {"add digits", 123, 2, 4, 12300},
    {"same precision", 77, 3, 3, 77},
    {"five decimals to whole", 250000, 5, 0, 3},
};

TEST_F(Ucy, ToCurrencyUnits)
{
    for (const RescaleCase& c : kRescale) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ucy::ToCurrencyUnits(c.value, c.from, c.to), c.expected);
    }
    // One more decimal means times 10, and ten times a fifth of the maximum is twice what 64 bits
    // hold.
    EXPECT_THROW(ucy::ToCurrencyUnits(INT64_MAX / 5, 0, 1), rtl::EIntOverflow);
}

TEST_F(Ucy, UnitsAndFractions)
{
    EXPECT_EQ(ucy::UnitsToCurrency(1235).Raw(), 123500);
    SetDecimals(0);
    EXPECT_EQ(ucy::UnitsToCurrency(13).Raw(), 130000);
    SetDecimals(2);
    // The sign is dropped: -12.3456 gives 0.3456. The next line needs the same for the smallest
    // value, whose magnitude has no positive 64-bit form, so the amount cannot simply be negated
    // first.
    EXPECT_EQ(ucy::CurrencyFraction(Money(-123456)).Raw(), 3456);
    EXPECT_EQ(ucy::CurrencyFraction(Money(INT64_MIN)).Raw(), 5808);
    EXPECT_EQ(ucy::RoundedCurrencyFraction(Money(123450)).Raw(), 3500);
    // The fraction is taken first and rounded afterwards, so 12.9951 gives 0.9951 and then a full
    // 1.00. Rounding the amount first would give 13.00 with a fraction of zero. Callers must
    // therefore expect a result of one whole unit.
    EXPECT_EQ(ucy::RoundedCurrencyFraction(Money(129951)).Raw(), 10000);
    EXPECT_EQ(ucy::AbsCurrency(Money(-5)).Raw(), 5);
    EXPECT_THROW(ucy::AbsCurrency(Money(INT64_MIN)), rtl::EIntOverflow);
    EXPECT_THROW(ucy::UnitsToCurrency(INT64_MAX / 10), rtl::EIntOverflow);
}

TEST_F(Ucy, DecimalsOutsideZeroToFourAreRefused)
{
    // Storing a bad precision raises nothing. The refusal comes from the next money function that
    // reads it, here the rounding and then the getter itself.
    SetDecimals(5);
    EXPECT_THROW(ucy::RoundCurrency(Money(1)), rtl::ERangeError);
    SetDecimals(-1);
    EXPECT_THROW(ucy::CurrencyDecimals(), rtl::ERangeError);
}

TEST_F(Ucy, SwitchCd0SetsWholeUnits)
{
    // The match is exact: the word without its dash and the upper-case spelling are both ignored,
    // and the precision stays at 2.
    const char* plain[] = {"forecourt", "-x", "cd0", "-CD0"};
    EXPECT_FALSE(ucy::ApplyCurrencyDecimalsSwitch(4, plain));
    EXPECT_EQ(ucy::CurrencyDecimals(), 2);
    // The program name is not a parameter.
    const char* programOnly[] = {"-cd0"};
    EXPECT_FALSE(ucy::ApplyCurrencyDecimalsSwitch(1, programOnly));
    EXPECT_EQ(ucy::CurrencyDecimals(), 2);

    // In the argc and argv form the first entry is skipped, and the switch may stand at any later
    // place.
    const char* withSwitch[] = {"forecourt", "-log", "-cd0"};
    EXPECT_TRUE(ucy::ApplyCurrencyDecimalsSwitch(3, withSwitch));
    EXPECT_EQ(ucy::CurrencyDecimals(), 0);
    // The switch writes the process-wide format settings, so it reaches everything that reads
    // them, and RoundCurrency below turns 12.5 into 13 at once.
    EXPECT_EQ(rtl::DefaultFormatSettings().currencyDecimals, 0);
    EXPECT_EQ(ucy::RoundCurrency(Money(125000)).Raw(), 130000);

    // Back to 2 first, so that the 0 found afterwards can only come from this call. The vector
    // form takes parameters without a program name, hence the switch counts at index 0 here.
    SetDecimals(2);
    EXPECT_TRUE(ucy::ApplyCurrencyDecimalsSwitch(std::vector<std::string>{"-cd0"}));
    EXPECT_EQ(ucy::CurrencyDecimals(), 0);

    // The program's own command line, as the start-ups read it.
    SetDecimals(2);
    // Unlike the vector passed directly above, the stored command line begins with the program
    // name, so the same "-cd0" in first place is not a parameter.
    os::SetCommandLine(std::vector<std::string>{"-cd0", "-Log"});
    EXPECT_FALSE(ucy::ApplyCurrencyDecimalsSwitch()) << "the program name is no parameter";
    EXPECT_EQ(ucy::CurrencyDecimals(), 2);
    os::SetCommandLine(std::vector<std::string>{"config", "-AppDir", "/st", "-cd0"});
    EXPECT_TRUE(ucy::ApplyCurrencyDecimalsSwitch());
    EXPECT_EQ(ucy::CurrencyDecimals(), 0);
    // The command line outlives the test, so it is left without the switch.
    os::SetCommandLine(std::vector<std::string>{"prog"});
}

struct MulDivCase {
    const char* name;
    std::int64_t raw;
    std::int64_t multiplier;
    std::int64_t divisor;
    std::int64_t expectedRaw;
};

// The result is rounded to whole kopecks, as the fixture sets 2 decimals. For the last row 499900
// * 12345 / 1000 is 6171265.5, or 617.12655, which becomes 617.13. In the half row 500 / 2 is 250,
// or 2.5 kopecks, which goes up to 3.
const MulDivCase kMulDiv[] = {
    {"a third", 100000, 1, 3, 33300},
    {"two thirds rounds up", 200000, 1, 3, 66700},
    {"negative two thirds", -200000, 1, 3, -66700},
    {"exact half kopeck goes up", 500, 1, 2, 300},
    {"49.99 x 12.345 litres", 499900, 12345, 1000, 6171300},
};

TEST_F(Ucy, MulDivCurrency)
{
    for (const MulDivCase& c : kMulDiv) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ucy::MulDivCurrency(Money(c.raw), c.multiplier, c.divisor).Raw(), c.expectedRaw);
    }
}

TEST_F(Ucy, MulDivCurrencyOverflowIsAnErrorNotAWrap)
{
    // 92 233 720 368 roubles x 100 000 x 10 leaves 64 bits.
    try {
        // Multiplier and divisor are equal, so the true result would fit. It is the intermediate
        // product that leaves the range and must raise.
        ucy::MulDivCurrency(Money(922337203680000), 100000, 100000);
        FAIL() << "no overflow raised";
    } catch (const rtl::EIntOverflow& e) {
        EXPECT_NE(e.Message().find("MulDivCurrency"), std::string::npos) << e.Message();
    }
    // Multiplying and dividing by 1 still raises, because the calculation needs room for a further
    // factor of 10. The largest raw amount accepted with these factors is therefore INT64_MAX /
    // 10.
    EXPECT_THROW(ucy::MulDivCurrency(Money(INT64_MAX / 10 + 1), 1, 1), rtl::EIntOverflow);
    EXPECT_THROW(ucy::MulDivCurrency(Money(100), 1, 0), rtl::EZeroDivide);
    EXPECT_THROW(ucy::QuantasCost(Money(INT64_MAX / 1000), 1000), rtl::EIntOverflow);
}

TEST_F(Ucy, CostAndPrice)
{
    // Quantities are in thousandths: 12345 is 12.345. The cost takes the sign of the quantity.
    EXPECT_EQ(ucy::QuantasCost(Money(499900), 12345).Raw(), 6171300);  // 617.12655 -> 617.13
    EXPECT_EQ(ucy::QuantasCost(Money(499900), -12345).Raw(), -6171300);
    // The price is the cost over the quantity, rounded to the kopeck: 617.13 / 12.345 is 49.9903,
    // which gives back 49.99.
    EXPECT_EQ(ucy::QuantasPrice(Money(6171300), 12345).Raw(), 499900);
    EXPECT_EQ(ucy::QuantasPrice(Money(-6171300), -12345).Raw(), 499900);  // never negative
    // A zero quantity answers with a zero price and does not raise a division error.
    EXPECT_EQ(ucy::QuantasPrice(Money(6171300), 0).Raw(), 0);
}

// The answer is always a multiple of step, in thousandths. The mode picks between the two
// neighbouring multiples: 0 nearest with halves away from zero, 1 nearest with halves to the even
// multiple, 2 down, 3 up.
struct FromCostCase {
    const char* name;
    int mode;
    std::int64_t priceRaw;
    std::int64_t costRaw;
    Quantas step;
    Quantas expected;
};

// With a step of 10, 100.25 at 50.00 is 2005 thousandths, exactly between 2000 and 2010. The
// banker's mode compares the multiples 200 and 201 and keeps the even 200. For 100.75 it is 2015,
// between 201 and 202, so the same mode goes up to 2020.
const FromCostCase kFromCost[] = {
    {"100.01 at 50, arithmetic", 0, 500000, 1000100, 10, 2000},
    {"100.01 at 50, banker's", 1, 500000, 1000100, 10, 2000},
    {"100.01 at 50, down", 2, 500000, 1000100, 10, 2000},
    {"100.01 at 50, up", 3, 500000, 1000100, 10, 2010},
    {"100.25 at 50 (exact half step), arithmetic", 0, 500000, 1002500, 10, 2010},
    {"100.25 at 50 (exact half step), banker's keeps even 200", 1, 500000, 1002500, 10, 2000},
    {"100.25 at 50 (exact half step), down", 2, 500000, 1002500, 10, 2000},
    {"100.25 at 50 (exact half step), up", 3, 500000, 1002500, 10, 2010},
    {"100.75 at 50, banker's takes odd 201 up", 1, 500000, 1007500, 10, 2020},
    {"negative cost gives a negative quantity", 0, 500000, -1002500, 10, -2010},
    {"unknown mode acts as down", 9, 500000, 1002500, 10, 2000},
    {"zero cost", 3, 500000, 0, 10, 0},
    {"cost below a kopeck rounds to zero", 3, 500000, 49, 10, 0},
    // 10.00 at 33.33: 300 quantas cost 9.999, i.e. 10.00 at kopeck precision.
    {"up keeps the lower multiple that already covers the cost", 3, 333300, 100000, 1, 300},
    {"price is rounded to kopecks first", 0, 499949, 1000100, 10, 2000},
};

TEST_F(Ucy, RoundedQuantasFromCost)
{
    for (const FromCostCase& c : kFromCost) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ucy::RoundedQuantasFromCost(static_cast<std::uint8_t>(c.mode), Money(c.priceRaw),
                                              Money(c.costRaw), c.step),
                  c.expected);
    }
}

TEST_F(Ucy, RoundedQuantasFromCostFailures)
{
    try {
        // The price is tested after rounding to kopecks, so 0.0049 counts as zero although its raw
        // value is not. This case has its own message, while a zero step below raises the ordinary
        // division error.
        ucy::RoundedQuantasFromCost(0, Money(49), Money(1000000), 10);  // price rounds to 0.00
        FAIL() << "no error for a zero price";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Невозможно рассчитать количество по стоимости: нулевая цена");
    }
    EXPECT_THROW(ucy::RoundedQuantasFromCost(0, Money(500000), Money(1000000), 0), rtl::EZeroDivide);
    EXPECT_THROW(ucy::RoundedQuantasFromCost(0, Money(100), Money(INT64_MAX / 1000), 10),
                 rtl::EIntOverflow);
}

struct QuantasCase {
    const char* name;
    double quantity;
    Quantas expected;
};

// The quantity is multiplied by 1000 and rounded with halves away from zero, after a small nudge
// outwards. So 0.4999 thousandths becomes 1, but 0.4989 stays 0. The nudge keeps a half that a
// double stores slightly too low from being rounded down.
const QuantasCase kQuantas[] = {
    {"1.2345 rounds up", 1.2345, 1235},
    {"-1.2345 rounds away from zero", -1.2345, -1235},
    {"the nudge lifts 0.0004999 to the half", 0.0004999, 1},
    {"0.0004989 stays below", 0.0004989, 0},
    {"whole litres", 40.0, 40000},
    {"largest quantity", 214748.3647, 214748365},
    {"smallest quantity", -214748.3648, -214748365},
    {"zero", 0.0, 0},
};

TEST_F(Ucy, ToQuantas)
{
    for (const QuantasCase& c : kQuantas) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ucy::ToQuantas(c.quantity), c.expected);
    }
}

TEST_F(Ucy, ToQuantasOutOfRangeIsAnErrorNotAWrap)
{
    // The first two lie one ten-thousandth beyond the limits accepted above. Rounded, 214748.3648
    // would give the same 214748365 as the largest good quantity, so the limit applies to the
    // input and not to the result. NaN needs care, as it compares false with both limits.
    const double bad[] = {214748.3648, -214748.3649, 1e10, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double q : bad) {
        SCOPED_TRACE(q);
        try {
            ucy::ToQuantas(q);
            // Records the failure without leaving the test, so the remaining values are still
            // tried.
            ADD_FAILURE() << "no overflow raised";
        } catch (const rtl::EIntOverflow& e) {
            EXPECT_NE(e.Message().find("ToQuantas"), std::string::npos) << e.Message();
        }
    }
}

struct PercentCase {
    const char* name;
    int operation;  // 0 subtract, 1 add, 2 included
    std::int64_t raw;
    double percentage;
    std::int64_t expectedRaw;
};

// Adding is the inverse of subtracting, so it divides: 90 / (1 - 0.10) is 100. The included part
// is amount * p / (100 + p), so 18% in 100 is 1800 / 118, or 15.25. Percentages are cut to
// thousandths, but a value that a double holds just below a thousandth must not lose one.
const PercentCase kPercents[] = {
    {"100 less 10%", 0, 1000000, 10, 900000},
    {"90 plus 10% back", 1, 900000, 10, 1000000},
    {"20% included in 120", 2, 1200000, 20, 200000},
    {"18% included in 100", 2, 1000000, 18, 152500},  // 15.2542...
    // 12.3456% is used as 12.345%: 87.655 -> 87.66 (12.346% would give 87.65).
    {"fraction of a thousandth is dropped", 0, 1000000, 12.3456, 876600},
    // 4.1 is stored as 4.0999999...; truncating that gave 4.099% and 9590.10.
    {"4.1% is 4.100%, not 4.099%", 0, 100000000, 4.1, 95900000},
    {"0.3% is 0.300%, not 0.299%", 0, 100000000, 0.3, 99700000},
    {"negative percentage", 0, 1000000, -10, 1100000},
};

TEST_F(Ucy, Percentages)
{
    for (const PercentCase& c : kPercents) {
        SCOPED_TRACE(c.name);
        Currency r;
        switch (c.operation) {
        case 0: r = ucy::SubtractPercentsFromAmount(Money(c.raw), c.percentage); break;
        case 1: r = ucy::AddPercentsToAmount(Money(c.raw), c.percentage); break;
        default: r = ucy::PercentsIncludedInAmount(Money(c.raw), c.percentage); break;
        }
        EXPECT_EQ(r.Raw(), c.expectedRaw);
    }
    // Adding 100% would divide by 1 - 1, so it raises. A percentage that takes the whole amount
    // away cannot be undone.
    EXPECT_THROW(ucy::AddPercentsToAmount(Money(10000), 100), rtl::EZeroDivide);
}

// SubtractPercent works in doubles and leaves the result unrounded, unlike
// the thousandths above.
TEST_F(Ucy, SubtractPercentTakesAnIncludedPercentOut)
{
    // The amount is divided by 1 + percent / 100: 118.00 / 1.18 is 100.00. For 100.00 the quotient
    // 84.7458 keeps all four decimals, where rounding to the kopeck would give 84.75.
    const struct {
        const char* name;
        std::int64_t raw;
        double percent;
        std::int64_t expectedRaw;
    } rows[] = {
        {"18 % in 118.00", 1180000, 18, 1000000},
        {"20 % in 120.00", 1200000, 20, 1000000},
        {"no percent", 1234567, 0, 1234567},
        {"not rounded to the kopeck: 18 % in 100.00", 1000000, 18, 847458},
        {"a negative amount keeps its sign", -1180000, 18, -1000000},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ucy::SubtractPercent(Currency::FromRaw(row.raw), row.percent).Raw(), row.expectedRaw) << row.name;
}

}  // namespace

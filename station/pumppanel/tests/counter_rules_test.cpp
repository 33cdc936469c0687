// The counter correction's limits and wrap, read apart from the pumps.
#include <gtest/gtest.h>

#include "station/pumppanel/counter_correction.h"

namespace {

using pumppanel::TCorrectionKind;
using pumppanel::TCounterRow;

// Builds pump 1's row from litres. The computer counter is rounded to whole millilitres, while
// rawCounter and counter keep the litres as given. An entered value below the start of 900 l reads
// as a counter that has passed its 10000 l range.
TCounterRow RowAt(double computer, double entered)
{
    TCounterRow r;
    r.pumpNo = 1;
    r.computerCounterMl = std::llround(computer * 1000);
    r.initialCounter = 900;
    r.rawCounter = computer;
    r.rangeMl = 10000000;  // 10000 l
    r.counter = entered;
    return r;
}

// Pins how two settings in litres become three limits. The shift limits are the settings times
// 1000, in millilitres, while the display limit never drops below 100 in these cases: a setting of
// 5 shows 100 but still allows only 5000 ml a shift. An empty negative setting takes the positive
// limit, and a larger one is cut to it, so 80 against 50 gives 50000.
TEST(CounterCorrection, LimitsOfTheStation)
{
    struct Case {
        const char* name;
        std::int32_t maxChange;
        std::optional<std::int32_t> maxNegative;
        double display;
        std::int64_t positive, negative;
    };
    const Case cases[] = {
        {"small limit shows 100", 5, {}, 100, 5000, 5000},
        {"large limit shows itself", 250, {}, 250, 250000, 250000},
        {"negative below the positive", 50, 20, 100, 50000, 20000},
        {"negative above the positive is cut", 50, 80, 100, 50000, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pumppanel::TCounterLimits l = pumppanel::CounterLimitsOf(c.maxChange, c.maxNegative);
        EXPECT_EQ(l.displayLimit, c.display);
        EXPECT_EQ(l.positiveMl, c.positive);
        EXPECT_EQ(l.negativeMl, c.negative);
    }
}

TEST(CounterCorrection, DeltaAndWrap)
{
    struct Case {
        const char* name;
        double computer, entered;
        std::optional<double> delta;
    };
    // An empty delta means no correction at all, which differs from a delta of zero. The
    // comparison works in whole millilitres: 1000.0004 l is 0.4 ml above the computer counter and
    // rounds back to it.
    const Case cases[] = {
        {"unchanged", 1000, 1000, {}},
        {"unchanged to the millilitre", 1000, 1000.0004, {}},
        {"up", 1000, 1012.5, 12.5},
        {"down", 1000, 990, -10},
        {"below the start: wrapped", 9990, 5, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCounterRow r = RowAt(c.computer, c.entered);
        // The wrap case gets a start of 9900 l. The computer counter of 9990 lies above it and the
        // entered 5 below it, so 5 is read as 10005 and the delta is 15, not -9985.
        if (c.computer > 5000)
            r.initialCounter = 9900;
        const auto d = r.Delta();
        // The presence is asserted first because *c.delta is read below; a mismatch ends the whole
        // test, not just this case.
        ASSERT_EQ(d.has_value(), c.delta.has_value());
        if (d) {
            EXPECT_NEAR(*d, *c.delta, 1e-9);
        }
    }
    TCounterRow hw = RowAt(1000, 1000);
    hw.receivedHwMl = 500000;  // 500 l, below the start of 900: one wrap
    EXPECT_NEAR(*hw.UnwrappedHardwareCounter(), 10500, 1e-9);
    // The difference stays 500 - 1000 = -500 l; the unwrapped 10500 does not turn it into 9500.
    EXPECT_NEAR(*hw.CounterDiff(), -500, 1e-9);
    // The second argument repeats hw.counter in millilitres, so the two change together in the
    // calls below.
    EXPECT_EQ(*pumppanel::HardwareTarget(hw, 1000000), 1000000) << "the hardware follows the computer counter";
    hw.counter = 1001.25;
    EXPECT_EQ(*pumppanel::HardwareTarget(hw, 1001250), 1001250) << "the hardware follows the entered counter";
    hw.counter = 500;
    EXPECT_FALSE(pumppanel::HardwareTarget(hw, 500000)) << "set to the hardware: nothing to send";
}

TEST(CounterCorrection, ChecksOfTheLimits)
{
    const pumppanel::TCounterLimits limits = pumppanel::CounterLimitsOf(50, {});  // shows 100, 50 l a shift
    struct Case {
        const char* name;
        bool admin;
        double delta, cumulative;
        std::optional<double> hardware;
        TCorrectionKind kind;
        const char* error;
    };
    // The shift total is the new delta plus the cumulative change: 10 + 40 meets the limit of 50
    // l, 10.001 + 40 exceeds it. Only a realization is refused for that; the same figures pass as
    // a measuring can. An entered 1300 against a hardware reading of 1300.5 still counts as set to
    // the hardware.
    const Case cases[] = {
        {"operator: exactly the display limit", false, 100, -60, {}, TCorrectionKind::MeasuringCan, ""},
        {"operator: 0.01 over the display limit", false, 100.01, 0, {}, TCorrectionKind::MeasuringCan,
         "Проведение коррекции невозможно: величина коррекции превышает 100"},
        {"shift total exactly at the limit", false, 10, 40, {}, TCorrectionKind::Realization, ""},
        {"shift total 1 ml over", false, 10.001, 40, {}, TCorrectionKind::Realization,
         "Превышение максимальной величины коррекции счетчика за смену. Проведение этой коррекции возможно "
         "только в администраторском режиме"},
        {"shift total over, as a measuring can", false, 10.001, 40, {}, TCorrectionKind::MeasuringCan, ""},
        {"operator: set to the hardware is not checked", false, 300, 0, 1300.5, TCorrectionKind::Realization, ""},
        {"measuring can refuses a negative", true, -5, 0, {}, TCorrectionKind::MeasuringCan,
         "Проведение коррекции как отпуск в мерник возможно только при отсутствии отрицательных величин "
         "коррекции"},
        {"administrator: over the shift limit", true, 60, 0, {}, TCorrectionKind::Realization, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The smallest entered value here is 995, above the start of 900, so no case wraps and the
        // row's delta equals the case's.
        TCounterRow r = RowAt(1000, 1000 + c.delta);
        r.cumulativeChange = c.cumulative;
        if (c.hardware)
            r.receivedHwMl = std::llround(*c.hardware * 1000);
        const pumppanel::TCorrectionContext context{c.admin, true, false, false};
        const pumppanel::TCorrectionCheck check = pumppanel::CheckCorrections({r}, limits, context);
        EXPECT_TRUE(check.any);
        // The kind enters only here: CheckCorrections judges the rows without it, so one check can
        // serve either kind. An empty result means the correction is accepted.
        const pumppanel::TEntryCheck e = pumppanel::RefusalOf(check, limits, context, c.kind);
        EXPECT_EQ(e ? e->message : std::string(), c.error);
    }
    // The administrator's margin: up to 0.009 l over passes without the question.
    const pumppanel::TCorrectionContext admin{true, true, false, false};
    EXPECT_FALSE(pumppanel::CheckCorrections({RowAt(1000, 1100.009)}, limits, admin).overLimitRow);
    EXPECT_TRUE(pumppanel::CheckCorrections({RowAt(1000, 1100.02)}, limits, admin).overLimitRow);
    // Negative shift limit smaller than the positive one.
    const pumppanel::TCounterLimits tight = pumppanel::CounterLimitsOf(50, 20);
    const pumppanel::TCorrectionContext op{false, true, false, false};
    EXPECT_FALSE(pumppanel::CheckCorrections({RowAt(1000, 1030)}, tight, op).overShiftLimitRow);
    // 979 is a change of -21 l, just over the negative limit of 20, while the +30 above is held
    // against the positive 50.
    EXPECT_TRUE(pumppanel::CheckCorrections({RowAt(1000, 979)}, tight, op).overShiftLimitRow);
}

}  // namespace

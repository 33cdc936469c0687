// The pump view's gauges as tables: reported figures with their decimals,
// the tank gauge's colours at the dead and reserve remainders, a loading
// arm's images from its flags and which figures show in which state.
// Numbers carry the program's decimal separator.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/pumps/pump_types.h"
#include "station/pumppanel/pump_view_gauges.h"
#include "station/pumppanel/pump_view_state.h"

namespace {

using namespace pumppanel;

// Values exactly halfway round up: minus two decimals turns 1250 into 12.5 and so "13". Seven
// decimals give the same text as four, so a larger reported count adds no digits.
TEST(PumpViewGauges, FormatFixedByReportedDecimals)
{
    struct {
        const char* name;
        double value;
        int decimals;
        const char* text;
    } const cases[] = {
        {"none", 12.6, 0, "13"},
        {"one", 12.34, 1, "12,3"},
        {"four", 1.23456, 4, "1,2346"},
        {"more than four count as four", 1.23456, 7, "1,2346"},
        {"minus one divides by ten", 1234, -1, "123"},
        {"minus two by a hundred", 1250, -2, "13"},
        {"zero", 0, 2, "0,00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.name;
}

TEST(PumpViewGauges, TankColourAtTheRemainders)
{
    struct {
        const char* name;
        double remainder;
        std::uint32_t colour;
    } const cases[] = {
        {"below dead", 99.9, colour::kRed},
        {"at dead", 100, colour::kYellow},
        {"below dead plus reserve", 349.9, colour::kYellow},
        {"at dead plus reserve", 350, colour::kLime},
        {"full", 20000, colour::kLime},
    };
    // With 100 dead and 250 reserve the limits are 100 and 350, and each limit already belongs to
    // the better band: 349.9 is yellow, 350 is lime.
    for (const auto& c : cases) EXPECT_EQ(TankGaugeColour(c.remainder, 100, 250), c.colour) << c.name;
}

TEST(PumpViewGauges, LoaderImagesFromTheFlags)
{
    using P = TArmPosition;
    // The arms have separate parked and working bits. With neither set an arm is drawn between,
    // and with all four set (0x06 | 0x18) both draw as working, so parked must not be tested
    // first.
    struct {
        const char* name;
        std::uint8_t flags;
        TLoaderImages images;
    } const cases[] = {
        {"nothing reported", 0, {false, P::between, P::between, false}},
        {"grounded, both parked", 0x01 | 0x02 | 0x08, {true, P::parked, P::parked, false}},
        {"ladder and post working", 0x01 | 0x04 | 0x10, {true, P::working, P::working, false}},
        {"working wins over parked", 0x06 | 0x18, {false, P::working, P::working, false}},
        {"overflow", 0x21, {true, P::between, P::between, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(LoaderImagesOf(c.flags), c.images) << c.name;
}

TEST(PumpViewGauges, ReportedFiguresOnlyWhileAJobRuns)
{
    pumps::PumpStatus st;
    st.capabilities = pumps::kCapShowValue1 | pumps::kCapShowValue2;
    st.value1 = 2.456;
    st.value1Digits = 2;
    // Four characters are copied without a terminating zero. The last is a padding blank, which
    // the expected "2,46 bar" no longer has.
    std::memcpy(st.value1Unit, "bar ", 4);
    st.value2 = 41.25;
    st.value2Digits = 1;
    // State 8 hides both figures even with a job and both capabilities. State 20 shows a figure
    // only when its own capability is reported and a job runs.
    struct {
        const char* name;
        std::uint32_t caps;
        bool job;
        std::uint8_t state;
        bool flow, pressure;
    } const cases[] = {
        {"both during output", st.capabilities, true, 20, true, true},
        {"free view", st.capabilities, true, 8, false, false},
        {"no job", st.capabilities, false, 20, false, false},
        {"flow only", pumps::kCapShowValue2, true, 20, true, false},
        {"pressure only", pumps::kCapShowValue1, true, 20, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pumps::PumpStatus s = st;
        s.capabilities = c.caps;
        TViewGauges g;
        // Both texts start out filled, so a hidden figure passes only if ReportedFigures clears it
        // as well as dropping its shown flag.
        g.flow = g.pressure = "old";
        ReportedFigures(s, c.job, c.state, g);
        EXPECT_EQ(g.flowShown, c.flow);
        EXPECT_EQ(g.pressureShown, c.pressure);
        // The pairing is crossed: value2 feeds the flow and value1 the pressure. Here 41.25 with
        // one digit rounds to "41,3".
        EXPECT_EQ(g.flow, c.flow ? "41,3" : "");
        EXPECT_EQ(g.pressure, c.pressure ? "2,46 bar" : "") << "value, a blank, the unit, trimmed";
    }
}

}  // namespace

// The automated tank and valve views bound to the core: the looks of every
// state, the labels a tank shows, the level labels kept on the cylinder,
// the blinking name of an alert and the acknowledgement a click sends.
#include "devices/station/tanks/pa_views.h"

#include <gtest/gtest.h>

namespace devices {
namespace {

TPALevelMeterChange Level(int index, bool answered, bool fault, float level, bool answeredChanged = false,
                          bool faultChanged = false)
{
    // Tank 1 is the tank the fixture adds. The two Changed flags default to false, so a test
    // passes them when its event has to announce a new answer or fault; LevelChanged is set on
    // every event.
    TPALevelMeterChange c;
    c.TankNo = 1;
    c.LmIndex = index;
    c.Answered = answered;
    c.Fault = fault;
    c.AnsweredChanged = answeredChanged;
    c.FaultChanged = faultChanged;
    // A level above -1 counts as a reading, so 0 is a measured empty tank, while -1 builds an
    // event without a level.
    c.LevelPresent = level > -1;
    c.Level = level;
    c.LevelChanged = true;
    return c;
}

TEST(PAViews, TankLooks)
{
    using C = TPAColour;
    struct Case {
        std::int32_t state;
        C outline, empty, liquid, name;
        const char* text;
    };
    // State 9 lies outside the handled range and must fall back to the looks of state 0. States 1
    // and 2 share their colours and differ in text alone.
    const Case cases[] = {
        {0, C::Grey, C::Silver, C::None, C::Grey, ""},
        {1, C::Red, C::Silver, C::None, C::Maroon, "НЕТ СВЯЗИ"},
        {2, C::Red, C::Silver, C::None, C::Maroon, "НЕИСПРАВЕН"},
        {3, C::Black, C::White, C::Water, C::WindowText, ""},
        {4, C::Black, C::White, C::Yellow, C::Olive, "90%"},
        {5, C::Black, C::White, C::AlarmRed, C::Maroon, "95%"},
        {9, C::Grey, C::Silver, C::None, C::Grey, ""},
    };
    // The state streamed into each check names the failing row, since all rows run through the
    // same lines.
    for (const Case& c : cases) {
        const TPATankLook look = TankLook(c.state);
        EXPECT_EQ(look.outline, c.outline) << c.state;
        EXPECT_EQ(look.empty, c.empty) << c.state;
        EXPECT_EQ(look.liquid, c.liquid) << c.state;
        EXPECT_EQ(look.name, c.name) << c.state;
        // The texts are C strings, so the characters are compared; EXPECT_EQ would compare the two
        // pointers.
        EXPECT_STREQ(look.text, c.text) << c.state;
    }
}

TEST(PAViews, ValveLooks)
{
    using C = TPAColour;
    struct Case {
        std::int32_t state;
        C outline, left, right, name;
        const char* text;
    };
    // State 6 is the one row with unequal halves: the left takes the yellow of closed (3) and the
    // right the green of open (5).
    const Case cases[] = {
        {0, C::Grey, C::Silver, C::Silver, C::Grey, ""},
        {1, C::Red, C::Silver, C::Silver, C::Maroon, "НЕТ СВЯЗИ"},
        {2, C::Red, C::Silver, C::Silver, C::Maroon, "НЕИСПРАВЕН"},
        {3, C::Black, C::Yellow, C::Yellow, C::WindowText, "[закрыт]"},
        {4, C::Black, C::Orange, C::Orange, C::WindowText, "[движется]"},
        {5, C::Black, C::Green, C::Green, C::WindowText, "[открыт]"},
        {6, C::Red, C::Yellow, C::Green, C::Maroon, "[открыт/закрыт]"},
    };
    for (const Case& c : cases) {
        const TPAValveLook look = ValveLook(c.state);
        EXPECT_EQ(look.outline, c.outline) << c.state;
        EXPECT_EQ(look.left, c.left) << c.state;
        EXPECT_EQ(look.right, c.right) << c.state;
        EXPECT_EQ(look.name, c.name) << c.state;
        EXPECT_STREQ(look.text, c.text) << c.state;
    }
}

TEST(PAViews, LevelLabelsStayOnTheCylinder)
{
    struct Case {
        float fill;
        int first, second;
    };
    // A cylinder from 20 to 100 with labels 14 high.
    const Case cases[] = {
        {0.5f, 53, 67},  // centred on the surface at 60
        {0.0f, 71, 85},  // empty: both end just above the bottom
        {1.0f, 21, 35},  // full: one pixel below the top
    };
    // For a half-full cylinder the surface is 20 + 0.5 * 80 = 60, so the first label starts at 60
    // - 7 = 53 and the second directly below it at 53 + 14 = 67. Empty, the pair is pushed up
    // until the second ends at 85 + 14 = 99, one pixel above the bottom at 100. Full, it is pushed
    // down to 21.
    for (const Case& c : cases) {
        const TPALabelTops tops = LevelLabelTops(c.fill, 20, 80, 14);
        EXPECT_EQ(tops.first, c.first) << c.fill;
        EXPECT_EQ(tops.second, c.second) << c.fill;
    }
}

class PAViewsOnCore : public ::testing::Test {
protected:
    PAViewsOnCore()
    {
        // The limits use the same unit as the level: 9000 and 9500 are 90% and 95% of the 10000
        // maximum, so the test level 5000 stays below both and 9600.7 passes the alarm limit.
        TPATank tank;
        tank.Number = 1;
        tank.WarnLevel = 9000;
        tank.AlarmLevel = 9500;
        tank.MaxLevel = 10000;
        core.AddTank(tank);
        core.AddValve(5);
        // The callback must be in place before the tank view is bound, because binding already
        // pushes a state and the first test counts that push.
        tankView.changed = [this] { ++repaints; };
        core.BindTankView(1, &tankView);
        core.BindValveView(5, &valveView);
    }
    TPATankViewLogic tankView{1, "Резервуар 1"};
    TPAValveViewLogic valveView{5, "Клапан 5"};
    int repaints = 0;
    // Declared after the views, the core is destroyed before them, so the view pointers it was
    // given stay valid for its whole life.
    TPACore core;
};

TEST_F(PAViewsOnCore, TankAtNinetyFivePerCent)
{
    EXPECT_GE(repaints, 1) << "binding pushes the state";
    EXPECT_FALSE(tankView.LevelText()) << "state 0 hides the labels";
    EXPECT_EQ(tankView.Look().name, TPAColour::Grey);
    // The first event also announces that the gauge now answers, which takes the tank out of state
    // 0 and lets the level label appear.
    core.HandleServerEvent(Level(1, true, false, 5000, true));
    EXPECT_EQ(tankView.LevelText(), "5000");
    EXPECT_FALSE(tankView.AwaitsAcknowledgement());
    EXPECT_FALSE(tankView.Click()) << "nothing to acknowledge";

    // 9600.7 is above the alarm limit of 9500, which gives state 5. The label cuts the fraction
    // off and shows 9600, not 9601, and the "95%" under the name is the fixed text of that state,
    // not the measured fill.
    core.HandleServerEvent(Level(1, true, false, 9600.7f));
    EXPECT_EQ(tankView.State(), 5);
    EXPECT_TRUE(tankView.DrawsLiquid());
    EXPECT_EQ(tankView.Look().liquid, TPAColour::AlarmRed);
    EXPECT_EQ(tankView.Look().name, TPAColour::Maroon);
    EXPECT_EQ(tankView.NameText(), "Резервуар 1\n95%");
    EXPECT_EQ(tankView.LevelText(), "9600");
    // The blink and click checks below mean nothing without a waiting alert, so the test stops
    // here if there is none.
    ASSERT_TRUE(tankView.AwaitsAcknowledgement());

    // The waiting name blinks with the phase; a click acknowledges it.
    tankView.SetBlinkPhase(false);
    EXPECT_FALSE(tankView.NameVisible());
    tankView.SetBlinkPhase(true);
    EXPECT_TRUE(tankView.NameVisible());
    EXPECT_TRUE(core.HasUnacknowledgedAlert());
    // Click returns true when it had something to acknowledge. The view reaches the core through
    // the binding, so the core's alert and the view's waiting state must both be gone afterwards.
    EXPECT_TRUE(tankView.Click());
    EXPECT_FALSE(core.HasUnacknowledgedAlert());
    EXPECT_FALSE(tankView.AwaitsAcknowledgement()) << "the core pushed the acknowledged state back";
    // The same phase that hid the name before the click must now leave it visible: the phase
    // counts only while an alert waits.
    tankView.SetBlinkPhase(false);
    EXPECT_TRUE(tankView.NameVisible());
    EXPECT_FALSE(tankView.Click());
}

TEST_F(PAViewsOnCore, SecondLevelAndLabels)
{
    core.HandleServerEvent(Level(1, true, false, 5000, true));
    EXPECT_FALSE(tankView.SecondLevelShown());
    tankView.SetShowSecondLevel(true);
    EXPECT_TRUE(tankView.SecondLevelShown());
    // The choice is switched off again so that the fault in the next event is the only reason left
    // for showing the second level.
    tankView.SetShowSecondLevel(false);
    // The event carries a level of 4000 as well, yet the fault word must take the place of the
    // number.
    core.HandleServerEvent(Level(2, true, true, 4000, true, true));
    EXPECT_TRUE(tankView.SecondLevelShown()) << "a faulty reserve gauge shows though not chosen";
    EXPECT_EQ(tankView.SecondLevelText(), "НЕИСПР");

    TPALevelMeterSide side1;
    side1.State = 3;
    side1.LevelPresent = true;
    side1.Level = 1234;
    side1.DensityPresent = true;
    side1.Density = 0.7456f;
    TPATemperatureState temperature;
    temperature.State = 3;
    temperature.Present = true;
    temperature.Temperature = 15.256f;
    // From here on states go straight into the view, past the core, to test the formatting alone.
    // Density is rounded to three decimals (0.7456 gives 0.746) and temperature to two (15.256
    // gives 15.26).
    tankView.ShowState(side1, {}, temperature, 0.3f);
    EXPECT_EQ(tankView.DensityText(), "0.746 кг/л");
    EXPECT_EQ(tankView.TemperatureText(), "15.26°");
    temperature.State = 2;
    tankView.ShowState(side1, {}, temperature, 0.3f);
    EXPECT_EQ(tankView.TemperatureText(), "НЕИСПР°");
    // State 2 turns the number into the fault word only while a temperature is present; without
    // one the label disappears, although the state is still 2.
    temperature.Present = false;
    side1.DensityPresent = false;
    tankView.ShowState(side1, {}, temperature, 0.3f);
    EXPECT_FALSE(tankView.TemperatureText());
    EXPECT_FALSE(tankView.DensityText());
}

TEST_F(PAViewsOnCore, ValveAcknowledgement)
{
    TPAValveChange c;
    c.ValveNo = 5;
    c.Answered = true;
    c.AnsweredChanged = true;
    // Open and closed reported together contradict each other, which is what makes state 6 and
    // raises the alert.
    c.Opened = true;
    c.Closed = true;
    c.OpenedChanged = c.ClosedChanged = true;
    core.HandleServerEvent(c);
    EXPECT_EQ(valveView.State(), 6);
    EXPECT_EQ(valveView.NameText(), "Клапан 5\n[открыт/закрыт]");
    ASSERT_TRUE(valveView.AwaitsAcknowledgement()) << "both end switches wait for the operator";
    valveView.SetBlinkPhase(false);
    EXPECT_FALSE(valveView.NameVisible());
    EXPECT_TRUE(valveView.Click());
    EXPECT_FALSE(valveView.AwaitsAcknowledgement());
    EXPECT_FALSE(valveView.Click()) << "nothing more to acknowledge";
}

}  // namespace
}  // namespace devices

// The protocol-free dispenser: phases, presets, flow, early end and
// overshoot, totalisers and the error code.
#include "devices/pumps/testing/dispenser_model.h"

#include <gtest/gtest.h>

namespace pumps::testing {
namespace {

using Phase = TDispenserModel::Phase;

// Each row prices, authorises, lifts and steps a new model. A step pours 1000 ml here, so the 2500
// ml preset ends on the third step with 500 ml, and the steps left over check that a completed
// model pours nothing more.
TEST(DispenserModelTest, Fillings)
{
    struct Case {
        const char* name;
        bool byMoney;
        std::int64_t preset;
        std::int32_t endAt;
        bool liftFirst;
        int steps;
        Phase phase;
        std::int32_t volume;
    };
    // endAt 0 leaves the preset in charge; another value replaces it as the end point, below it
    // (1200 of 5000) or above it (2030 of 2000). Money is in hundredths: 10000 at 5000 a litre
    // gives 10000 * 1000 / 5000 = 2000 ml.
    const Case cases[] = {
        {"volume preset reached", false, 2500, 0, false, 10, Phase::Completed, 2500},
        {"money preset at 50.00 a litre", true, 10000, 0, false, 10, Phase::Completed, 2000},
        {"early end", false, 5000, 1200, false, 10, Phase::Completed, 1200},
        {"overshoot", false, 2000, 2030, false, 10, Phase::Completed, 2030},
        {"still filling", false, 5000, 0, false, 2, Phase::Filling, 2000},
        {"nozzle lifted before authorisation", false, 1000, 0, true, 5, Phase::Completed, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDispenserModel m(2);
        EXPECT_EQ(m.GetPhase(), Phase::NotProgrammed);
        m.SetPrices({5000, 4000});
        EXPECT_EQ(m.GetPhase(), Phase::Idle);
        m.SetTotaliser(1, 100000);
        m.SetEndAt(c.endAt);
        if (c.liftFirst) m.Lift(1);
        m.Authorise(c.byMoney, c.preset, {1});
        // With the nozzle already up, authorising goes straight to Filling, so Authorised can be
        // seen just in the other order.
        if (!c.liftFirst) {
            EXPECT_EQ(m.GetPhase(), Phase::Authorised);
            m.Lift(1);
        }
        EXPECT_EQ(m.GetPhase(), Phase::Filling);
        for (int i = 0; i < c.steps; ++i) m.Step();
        EXPECT_EQ(m.GetPhase(), c.phase);
        EXPECT_EQ(m.Volume(), c.volume);
        EXPECT_EQ(m.Totaliser(1), 100000 + c.volume);
        EXPECT_EQ(m.Amount(), std::int64_t(c.volume) * 5000 / 1000);
    }
}

TEST(DispenserModelTest, CommandsAndCustomer)
{
    TDispenserModel m(2);
    m.SetPrices({5000, 4000});
    m.Authorise(false, 3000, {2});
    m.Lift(1);  // not allowed: stays authorised
    EXPECT_EQ(m.GetPhase(), Phase::Authorised);
    // Hanging up the refused nozzle leaves the authorisation standing, since nozzle 2 can still
    // start the filling.
    m.Hang();
    m.Lift(2);
    m.Step();
    m.Suspend();
    EXPECT_EQ(m.GetPhase(), Phase::Suspended);
    // A step while suspended pours nothing: the volume stays at the 1000 ml of the first step.
    m.Step();
    EXPECT_EQ(m.Volume(), 1000);
    m.Resume();
    m.Step();
    m.Stop();
    EXPECT_EQ(m.GetPhase(), Phase::Completed);
    EXPECT_EQ(m.Volume(), 2000);
    EXPECT_EQ(m.ActiveNozzle(), 2);
    m.Reset();
    EXPECT_EQ(m.GetPhase(), Phase::Idle);
    m.RaiseError(10);
    EXPECT_EQ(m.TakeError(), 10);
    EXPECT_EQ(m.TakeError(), 0);
    // Nozzle 2 has not been hung up since the stop, and an empty nozzle list does not exclude it,
    // so filling begins without a new lift.
    m.Authorise(false, 3000, {});
    m.Step();
    m.Hang();
    EXPECT_EQ(m.GetPhase(), Phase::Completed);
    EXPECT_EQ(m.Volume(), 1000);
}

}  // namespace
}  // namespace pumps::testing

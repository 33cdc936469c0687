// Naina dispensers end to end: simulated dispensers on a pseudo-terminal
// at 8E1, the driver from the table, its controllers on the poller. The
// line runs at 1200 baud (the answer window 220 ms): the window follows
// the rate, and 55 ms at 4800 is short for a loaded test machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/naina/naina_controller.h"
#include "devices/pumps/drivers/naina/simulator/naina_simulator.h"
#include "devices/pumps/testing/simulated_station.h"
#include "devices/pumps/testing/simulator_device.h"

namespace pumps::naina {
namespace {

using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TNainaSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The price goes out when the nozzle is lifted.
    bool PricesWithStart() const override { return true; }
};

constexpr int kCom = 53;

class NainaStation : public pumps::testing::TSimulatedStation<TNainaSimulator, SimulatorDevice> {
public:
    NainaStation(const std::string& name, const std::string& params, std::vector<int> nozzles = {1})
        : TSimulatedStation(name, kCom, std::vector<int>{5}, 1200u)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int n : nozzles) points.push_back({5, n, rtl::Currency::FromDouble(50.0), 1});
        Start(41, "b:1200;" + params, points);
    }
};

TEST(NainaEndToEndTest, StandardScript)
{
    NainaStation station("naina_script", "");
    station.Sim().SetTotaliser(5, 1, 1234560);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 41);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

TEST(NainaEndToEndTest, ConfirmedStartWaitsForTheForceOutput)
{
    NainaStation station("naina_confirm", "cfo");
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    c.PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    station.Sim().Lift(5, 1);
    r.Cycle(6);
    // Preset and waiting in state 0, no start without the confirmation.
    const auto commands = station.Sim().Commands(5);
    EXPECT_NE(std::find(commands.begin(), commands.end(), kStartVolume), commands.end());
    EXPECT_EQ(std::find(commands.begin(), commands.end(), kStart), commands.end());
    EXPECT_EQ(station.Sim().Model(5).GetPhase(), pumps::testing::TDispenserModel::Phase::Idle);
    c.SetRequest(prForceOutput);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
    PumpStatus s;
    c.GetStatus(s);
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(dispensed, 2000);
}

TEST(NainaEndToEndTest, TotalsAreReadOnlyWhileIdle)
{
    NainaStation station("naina_totals", "");
    station.Sim().SetTotaliser(5, 1, 500000);
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    station.Sim().SetFlow(5, 100);
    c.PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    station.Sim().Lift(5, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    station.Sim().ClearReceived();
    c.AcquireCounter();
    r.Cycle(4);
    auto commands = station.Sim().Commands(5);
    EXPECT_EQ(std::find(commands.begin(), commands.end(), kGetTotals), commands.end());
    PumpStatus s;
    c.GetStatus(s);
    EXPECT_NE(s.counterState, pcsReady);
    c.PostStop();
    ASSERT_TRUE(r.CycleUntilState(0, psStopped));
    station.Sim().Hang(5);
    c.SetRequest(prReset);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    c.AcquireCounter();
    ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& st) { return st.counterState == pcsReady; }));
    c.GetStatus(s);
    const std::int64_t total = s.totaliser;
    EXPECT_EQ(total, station.Sim().Model(5).Totaliser(1));
    EXPECT_GT(total, 500000);
}

// Dose 2000 ml: a dispenser ending at 2010 ml completes at 2010, one
// ending at 2030 ml overflows by 30 with the dose kept.
TEST(NainaEndToEndTest, DoseSlackAndOverflow)
{
    const struct {
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed, overflow;
    } cases[] = {{2010, psOutputComplete, 2010, 0}, {2030, psPendingOverflow, 2000, 30}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.endAt);
        NainaStation station("naina_overflow", "");
        ASSERT_NO_FATAL_FAILURE(station.StartFill(5, 1, 2000, 500, k.endAt));
        ASSERT_NO_FATAL_FAILURE(station.ExpectFillEnd(k.state, k.dispensed, k.overflow));
    }
}

}  // namespace
}  // namespace pumps::naina

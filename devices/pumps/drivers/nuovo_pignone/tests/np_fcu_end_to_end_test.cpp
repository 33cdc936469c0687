// Nuovo Pignone pumps behind an FCU end to end: a simulated FCU on a
// pseudo-terminal at 9600 8N1, the driver from the table, its controllers
// on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/nuovo_pignone/np_fcu_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_fcu_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::nuovo_pignone::fcu {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

using SimulatorDevice = pumps::testing::TSimulatorDevice<TFcuSimulator>;

// Runs the pump driver of type 20 against a simulated FCU and checks both what the controllers
// report and which requests reached the simulator. FcuStation ties the two ends together: the
// simulator opens its line, the COM table maps the port number below to that line, and the runner
// builds the controllers on the same number. A test posts commands to the controllers, turns the
// poll cycles itself, changes the pumps through the simulator and then reads the states back. The
// clock is faked and moves on 100 ms after a cycle.
constexpr int kCom = 54;

// The first-byte wait is shortened on the FCU object, so that the silent
// stretch of the script stays short.
class FcuStation {
public:
    // The map gives the simulator its pumps as number and nozzle count, while points gives the
    // controllers to create as address, nozzle and price. The two may disagree on purpose, as in
    // the test of the single-nozzle pump. At least one point is needed, because the body reaches
    // for controller 0.
    FcuStation(const std::string& name, const std::map<int, int>& pumps, std::vector<TScenarioRunner::Point> points)
        : sim_(pumps), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        runner_ = std::make_unique<TScenarioRunner>(20, "", kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
        // The cast is to a reference, so a table entry that yields another kind of controller
        // throws std::bad_cast here instead of letting a test run on the wrong driver.
        dynamic_cast<TNpgnWithFCUPumpController&>(runner_->Controller(0)).Fcu()->firstByteTimeoutMs = 60;
    }
    ~FcuStation()
    {
        // The runner goes first, while the simulated line still works, so that the controllers are
        // not left polling a line that has been stopped.
        runner_.reset();
        sim_.Line().Stop();
    }
    TFcuSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    // Members are built in the order of declaration. The fakes come before whatever may ask for
    // time or pacing, sim_ comes before table_, which needs its slave path, and runner_ is filled
    // in last.
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TFcuSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(NpFcuEndToEndTest, StandardScriptOnAPumpBehindTheFcu)
{
    FcuStation station("fcu_script", {{1, 1}, {3, 4}}, {{3, 2, rtl::Currency::FromDouble(50.0)}});
    station.Sim().SetTotaliser(3, 2, 4567890);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 20);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    // Zero ignored chunks means that the simulator found a use for whatever the driver wrote
    // during the script.
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    // Initialised at the start and again after the lost link.
    EXPECT_GE(station.Sim().FcuInits(), 2);
}

// The order of requests is the point here. Pairs from Requests() hold the message code and the
// pump number, so {14, 3} is the status request (0x0E) for pump 3.
TEST(NpFcuEndToEndTest, FirstPollInitialisesAndLoadsPricesResumesAndPresetsAnOpenDose)
{
    FcuStation station("fcu_first_poll", {{1, 1}, {3, 4}},
                       {{3, 2, rtl::Currency::FromDouble(1.0), 1}, {1, 0, rtl::Currency::FromDouble(1.0), 2}});
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(1.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // The second controller is activated after the first is idle, so pump 3's start-up is what
    // opens the request log.
    r.Controller(1).PostActivate(rtl::Currency::FromDouble(1.0));
    ASSERT_TRUE(r.CycleUntilState(1, psIdle));
    const auto requests = station.Sim().Requests();
    const std::vector<std::pair<int, int>> first = {{0, 0}, {1, 3}, {14, 3}, {7, 3}, {14, 3}};
    // std::equal reads as many elements from the log as first holds, so the log must be at least
    // that long.
    ASSERT_GE(requests.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), requests.begin()));
    // Pump 1, held with its nozzle down, is resumed while pump 3's status
    // is read (the poller polls pump 3 first).
    station.Sim().Block(1);
    // The size taken before the cycle is the index of the first request the cycle makes.
    const size_t before = station.Sim().Requests().size();
    r.Cycle(1);
    const auto after = station.Sim().Requests();
    ASSERT_GT(after.size(), before + 1);
    EXPECT_EQ(after[before], (std::pair<int, int>{14, 3}));
    EXPECT_EQ(after[before + 1], (std::pair<int, int>{5, 1}));
    EXPECT_FALSE(station.Sim().Blocked(1));
    // A dose of 0 ml presets the cost of 999990 ml: 999.99 at 1.00.
    c.PostStart(1, PumpDose::OfVolume(Millilitres(0)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    r.Cycle(2);
    EXPECT_EQ(station.Sim().LastPresetMoney(3), 99999);
}

// A one-shot status is put into a single poll of an idle pump. '2' and '3' leave it idle without
// an error text, while another character becomes the text in hex: 'E' is 0x45, giving NPU-45.
TEST(NpFcuEndToEndTest, FcuStatusesEndTheCycleTheirWay)
{
    const struct {
        const char* name;
        char status;
        std::uint8_t state;
        const char* errorText;
    } cases[] = {
        {"repeat: the cycle ends without a text", '3', psIdle, ""},
        {"no answer from the pump", '2', psIdle, ""},
        {"another status stops the pump", 'E', psError, "NPU-45"},
    };
    for (const auto& k : cases) {
        // A fresh station for each case keeps the failures and error text of one case out of the
        // next.
        FcuStation station("fcu_status", {{2, 4}}, {{2, 1, rtl::Currency::FromDouble(50.0)}});
        auto& r = station.Runner();
        auto& c = r.Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle)) << k.name;
        station.Sim().SetFcuStatusOnce(2, k.status);
        r.Cycle(1);
        PumpStatus s;
        c.GetStatus(s);
        const std::uint8_t state = s.state;
        EXPECT_EQ(state, k.state) << k.name;
        EXPECT_EQ(c.GetErrorText(), k.errorText) << k.name;
    }
}

TEST(NpFcuEndToEndTest, APumpTheFcuCannotReachThreeTimesLosesItsLink)
{
    FcuStation station("fcu_not_responding", {{2, 4}}, {{2, 1, rtl::Currency::FromDouble(50.0)}});
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // The one-shot status is armed again before each cycle, so the three failures come in a row.
    // The first two leave the pump idle and the third takes the link away.
    for (int i = 1; i <= 3; ++i) {
        station.Sim().SetFcuStatusOnce(2, '2');
        r.Cycle(1);
        PumpStatus s;
        c.GetStatus(s);
        const std::uint8_t state = s.state;
        EXPECT_EQ(state, i < 3 ? psIdle : psNoLink) << i;
    }
    // The next good status brings it back.
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
}

// Pump 1 has one nozzle but is configured with nozzle 1, which is refused, since a single-nozzle
// pump must be given as nozzle 0. Both pumps share the FCU, so the test also proves that a full
// delivery of 1000 ml on pump 2 is untouched by the error.
TEST(NpFcuEndToEndTest, SingleNozzlePumpWithAnotherNozzleStopsOnlyItsController)
{
    FcuStation station("fcu_config", {{1, 1}, {2, 1}},
                       {{1, 1, rtl::Currency::FromDouble(50.0), 1}, {2, 0, rtl::Currency::FromDouble(50.0), 2}});
    auto& r = station.Runner();
    r.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
    r.Controller(1).PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psError));
    EXPECT_EQ(r.Controller(0).GetErrorText(), "Номер пистолета у ТРК 1 должен быть 0.");
    // The other pump, configured with nozzle 0, works on.
    ASSERT_TRUE(r.CycleUntilState(1, psIdle));
    station.Sim().SetFlow(2, 500);
    r.Controller(1).PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    ASSERT_TRUE(r.CycleUntilState(1, psStarting));
    // The nozzle is lifted once the controller is in psStarting. The simulated flow then runs the
    // dose to its end, where the controller reports psOutputComplete.
    station.Sim().Lift(2, 0);
    ASSERT_TRUE(r.CycleUntilState(1, psOutputComplete));
    PumpStatus s;
    r.Controller(1).GetStatus(s);
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(dispensed, 1000);
}

}  // namespace
}  // namespace pumps::nuovo_pignone::fcu

// Nuovo Pignone dispensers end to end: simulated dispensers on a
// pseudo-terminal at 2400 8O1, the driver from the table, its controllers
// on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::nuovo_pignone {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

// RunStandardScript works the simulated dispenser through this adapter.
class SimulatorDevice : public pumps::testing::TSimulatorDevice<TNPSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // A delivery ends when its nozzle is hung.
    bool EndsAtHang() const override { return true; }
};

// The COM table and the scenario runner must be given the same number: the table ties it to the
// simulator's pseudo-terminal, and the runner's driver opens it.
constexpr int kCom = 53;

// The read time-out is shortened through the driver's own key, so that
// the silent stretch of the script stays short.
class NpStation {
public:
    NpStation(const std::string& name, const std::string& params, const std::map<int, int>& nozzles, int nozzle = 1,
              std::vector<int> more = {})
        : sim_(nozzles, params.find("new") != std::string::npos),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        // The order of the points is the index used with Controller(i): first one point for each
        // address, in address order, then the further nozzles. With {{1, 2}}, nozzle 1 and more =
        // {2}, index 0 is nozzle 1 and index 1 is nozzle 2.
        for (const auto& [a, n] : nozzles) points.push_back({a, nozzle, rtl::Currency::FromDouble(50.0)});
        // Further nozzles of the first address.
        for (int m : more) points.push_back({nozzles.begin()->first, m, rtl::Currency::FromDouble(50.0)});
        runner_ = std::make_unique<TScenarioRunner>(21, "nm;rto:60;pc;am" + params, kCom, points);
        // Fake time moves only as the tests cycle, 100 ms after each, so a limit given in cycles
        // is also one in time: 60 cycles are 6 seconds.
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~NpStation()
    {
        // The runner goes first, so its driver is no longer using the line when the simulator's
        // end is stopped.
        runner_.reset();
        sim_.Line().Stop();
    }
    TNPSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    // The order of the members matters. The fakes are in place before anything that reads time and
    // outlast it, and the simulator precedes the table and the device, which are built from it.
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TNPSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

// Compares whole requests, not parts of them. The simulator stores them without the leading 0x00,
// so the bytes looked for must leave it out too.
bool Sent(const std::vector<std::string>& requests, const std::string& bytes)
{
    return std::find(requests.begin(), requests.end(), bytes) != requests.end();
}

// Runs the common script on the classic controller, once with a single nozzle and once with the
// middle one of three, because the two dispensers are set up with different requests.
TEST(NpEndToEndTest, StandardScript)
{
    const struct {
        const char* name;
        int nozzles;
        int nozzle;
    } dispensers[] = {{"np_script_one", 1, 1}, {"np_script_three", 3, 2}};
    for (const auto& d : dispensers) {
        NpStation station(d.name, "", {{1, d.nozzles}}, d.nozzle);
        station.Sim().SetTotaliser(1, d.nozzle, 1234560);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 21);
        const int identifiedBefore = station.Sim().Identifications(1);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << d.name << "\n" << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0) << d.name;
        // Identified at the start and again after the lost link.
        EXPECT_GE(station.Sim().Identifications(1), identifiedBefore + 2) << d.name;
        // Prices travel as four decimal digits in two bytes, so 50.00 is 50 00. In the five-price
        // write nozzle 2 has the price of its controller, nozzles 1 and 3, which exist but have no
        // controller, carry 01 00, and the absent 4 and 5 carry zeros.
        const auto requests = station.Sim().Requests(1);
        // 0x0E is the nozzles request of address 1, 1 * 8 + 6. With a single nozzle there is
        // nothing to tell apart, so it must not be sent.
        const bool nozzlesAsked = std::any_of(requests.begin(), requests.end(), [](const std::string& r) { return r == "\x0E"; });
        EXPECT_EQ(nozzlesAsked, d.nozzles > 1) << d.name;
        // The one-nozzle dispenser gets the one-price command, the other all five prices.
        EXPECT_TRUE(Sent(requests, d.nozzles == 1 ? pumps::testing::Bytes({0x0C, 0x69, 0x50, 0x00})
                                                  : pumps::testing::Bytes({0x0C, 0x4B, 0x01, 0x00, 0x50, 0x00, 0x01, 0x00, 0, 0, 0, 0})))
            << d.name;
        // The money order of the script: 100.00.
        EXPECT_TRUE(Sent(requests, pumps::testing::Bytes({0x0C, 0x78, 0x01, 0x00, 0x00}))) << d.name;
    }
}

// A difference of up to 10 ml either way counts as a complete delivery. From 11 ml short the
// result is psStopped; from 11 ml over it is psPendingOverflow, with dispensed held at the dose
// and the rest in OverflowVolume: 2010 against 1999 gives 1999 and 11.
TEST(NpEndToEndTest, EndAgainstTheDose)
{
    // The dispenser counts in tens of ml; a dose off that grid (as a money
    // dose gives) is where 11 ml short or over can be met. The flow of the
    // 11-ml overshoot reaches its end in one step from below the dose, so
    // the running check does not hold the delivery at the dose first.
    const struct {
        const char* name;
        std::int32_t dose;
        // Volume added by a flow step. At 670 the steps are 670, 1340, 2010, which jump over the
        // dose of 1999; at 500 the fourth step would stand at 2000, already past it.
        std::int32_t flow;
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    } cases[] = {
        {"20 ml short", 2000, 500, 1980, psStopped, 1980, 0},
        {"11 ml short", 2001, 500, 1990, psStopped, 1990, 0},
        {"10 ml short", 2000, 500, 1990, psOutputComplete, 1990, 0},
        {"10 ml over", 2000, 500, 2010, psOutputComplete, 2010, 0},
        {"11 ml over", 1999, 670, 2010, psPendingOverflow, 1999, 11},
        {"20 ml over", 2000, 500, 2020, psPendingOverflow, 2000, 20},
    };
    // One station serves all the rows, so each must end with the reset to psIdle, or the next
    // start would meet a controller still holding the last result.
    NpStation station("np_dose_rules", "", {{1, 1}});
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    for (const auto& k : cases) {
        station.Sim().SetFlow(1, k.flow);
        station.Sim().SetEndAt(1, k.endAt);
        c.PostStart(1, PumpDose::OfVolume(Millilitres(k.dose)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting)) << k.name;
        station.Sim().Lift(1, 1);
        // Either state will do, since an overshoot may already be reported by the time the states
        // are looked at.
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& s) { return s.state == psOutput || s.state == psPendingOverflow; }))
            << k.name;
        // Waits for the dispenser itself to finish before the nozzle is hung; hanging earlier
        // would cut the delivery short of endAt. The count keeps a stuck delivery from looping
        // forever.
        for (int i = 0; i < 60 && station.Sim().Model(1).GetPhase() != pumps::testing::TDispenserModel::Phase::Completed; ++i)
            r.Cycle();
        station.Sim().Hang(1);
        ASSERT_TRUE(r.CycleUntilState(0, k.state)) << k.name;
        PumpStatus s;
        c.GetStatus(s);
        const std::int32_t dispensed = s.dispensed;
        // The poller runs on this thread: the working field is read between passes.
        const std::int32_t overflow = c.OverflowVolume;
        EXPECT_EQ(dispensed, k.dispensed) << k.name;
        EXPECT_EQ(overflow, k.overflow) << k.name;
        c.SetRequest(prReset);
        ASSERT_TRUE(r.CycleUntilState(0, psIdle)) << k.name;
    }
}

// The same script on the newer controller, which also takes a sixth nozzle, one more than the
// classic one allows.
TEST(NpEndToEndTest, StandardScriptOnTheNewController)
{
    const struct {
        const char* name;
        int nozzles;
        int nozzle;
    } dispensers[] = {{"np3_script_one", 1, 1}, {"np3_script_four", 4, 3}, {"np3_script_six", 6, 6}};
    for (const auto& d : dispensers) {
        NpStation station(d.name, ";new", {{2, d.nozzles}}, d.nozzle);
        station.Sim().SetTotaliser(2, d.nozzle, 7654320);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << d.name << "\n" << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0) << d.name;
        if (d.nozzles > 1) {
            // The preset names its nozzle in the low bits of the code: 0x63 for nozzle 3, 0x66 for
            // nozzle 6.
            EXPECT_EQ(station.Sim().PresetCode(2), 0x60 | d.nozzle) << d.name;
        }
    }
}

// Two controllers share one dispenser and both allow a customer start. Lifting nozzle 2 must start
// a delivery on the second controller alone.
TEST(NpEndToEndTest, CustomerStartMovesOnlyTheLiftedNozzlesController)
{
    NpStation station("np3_customer", ";new", {{1, 2}}, 1, {2});
    auto& r = station.Runner();
    for (size_t i = 0; i < 2; ++i) {
        r.Controller(i).PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(i, psIdle));
        r.Controller(i).SetRequest(prEnableCustomerStart);
    }
    // Lets both controllers take up the request before the nozzle is lifted.
    r.Cycle(2);
    station.Sim().SetFlow(1, 300);
    station.Sim().Lift(1, 2);
    ASSERT_TRUE(r.CycleUntilState(1, psOutput));
    // 600 ml is two flow steps of 300, so the delivery is truly running when the nozzle is hung.
    ASSERT_TRUE(r.CycleUntil(1, [](const PumpStatus& s) { return s.dispensed >= 600; }));
    station.Sim().Hang(1);
    ASSERT_TRUE(r.CycleUntilState(1, psOutputComplete));
    PumpStatus s;
    r.Controller(1).GetStatus(s);
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(dispensed, station.Sim().Model(1).Volume());
    // No preset went to the dispenser, and nozzle 1's controller stayed idle.
    EXPECT_EQ(station.Sim().PresetCode(1), -1);
    // Saw looks back over the states met during the run, so a brief move to psOutput is caught as
    // well, which the final status alone would miss.
    EXPECT_FALSE(r.Saw(0, psOutput));
    r.Controller(0).GetStatus(s);
    const std::uint8_t other = s.state;
    EXPECT_EQ(other, psIdle);
}

// A price that arrives while a nozzle is up is held until the nozzle is hung, with either set of
// params. What upu changes is the wait: without it the dispenser is blocked meanwhile, with it the
// dispenser stays unblocked.
TEST(NpEndToEndTest, DeferredPricesWaitForAFreePump)
{
    const struct {
        const char* params;
        bool blockedWhileWaiting;
    } cases[] = {{";new;upu", false}, {";new", true}};
    for (const auto& k : cases) {
        NpStation station("np3_upu", k.params, {{1, 2}});
        auto& r = station.Runner();
        auto& c = r.Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle)) << k.params;
        r.Cycle(3);
        ASSERT_EQ(station.Sim().Model(1).Price(1), 5000) << k.params;
        station.Sim().Lift(1, 1);
        r.Cycle(2);
        c.PostSetPrice(rtl::Currency::FromDouble(60.0));
        // Six cycles give a price sent too early time to arrive; the model must still hold 5000,
        // the old 50.00 in hundredths.
        r.Cycle(6);
        EXPECT_EQ(station.Sim().Model(1).Price(1), 5000) << k.params;
        EXPECT_EQ(station.Sim().Blocked(1), k.blockedWhileWaiting) << k.params;
        station.Sim().Hang(1);
        for (int i = 0; i < 30 && station.Sim().Model(1).Price(1) != 6000; ++i) r.Cycle();
        EXPECT_EQ(station.Sim().Model(1).Price(1), 6000) << k.params;
    }
}

}  // namespace
}  // namespace pumps::nuovo_pignone

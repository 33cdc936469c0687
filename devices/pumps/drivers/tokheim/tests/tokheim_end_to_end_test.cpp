// Tokheim dispensers end to end: a simulated bus on a pseudo-terminal, the
// driver from the table, its controllers on the poller. Answer time-outs
// are shortened through the driver's keys and the initialisation's wait,
// so a silent line costs milliseconds, not seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/tokheim/simulator/tokheim_simulator.h"
#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/drivers/tokheim/tokheim_premier.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::tokheim {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TTokheimSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The older dispensers take the nozzle prices with the preset.
    bool PricesWithStart() const override { return true; }
};

constexpr int kCom = 46;
// Answer waits long enough for a simulator thread that a loaded machine
// runs late: a totals answer cut by the wait leaves the counter unavailable.
constexpr const char* kFastLine = "pc:1;rt:150;bt:20";
constexpr const char* kFastPremierLine = "prm;pc:1;rt:150;bt:20";

class TokheimStation {
public:
    TokheimStation(const std::string& name, std::vector<int> addresses, const std::vector<TScenarioRunner::Point>& points,
                   bool premier = false)
        : sim_(addresses), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        sim_.SetPremier(premier);
        runner_ = std::make_unique<TScenarioRunner>(30, premier ? kFastPremierLine : kFastLine, kCom, points);
        for (size_t i = 0; i < runner_->Count() && !premier; ++i)
            dynamic_cast<TTokheimPumpController&>(runner_->Controller(i)).InitAnswerTimeout = 150;
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~TokheimStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TTokheimSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    // The direction turn-arounds pass on a clock of their own.
    pumps::testing::FakeLineTiming lineTiming_;
    TTokheimSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(TokheimEndToEndTest, StandardScript)
{
    TokheimStation station("tokheim_script", {3}, {{3, 1, rtl::Currency::FromDouble(50.0)}});
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 30);
    station.Sim().SetTotaliser(3, 1, 123450);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

TEST(TokheimEndToEndTest, StandardScriptPremier)
{
    TokheimStation station("tokheim_premier_script", {3}, {{3, 1, rtl::Currency::FromDouble(50.0)}}, true);
    ASSERT_NE(dynamic_cast<TTokheimPremierPumpController*>(&station.Runner().Controller(0)), nullptr);
    station.Sim().SetTotaliser(3, 1, 123450);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

// Two nozzles of address 1 share its record (or fuelling point); address 2
// fills by money at the same time on the same line.
void TwoAddressesOnOneBus(bool premier)
{
    TokheimStation station(premier ? "tokheim_premier_bus" : "tokheim_bus", {1, 2},
                           {{1, 1, rtl::Currency::FromDouble(48.50)},
                            {1, 2, rtl::Currency::FromDouble(50.00)},
                            {2, 1, rtl::Currency::FromDouble(40.00)}},
                           premier);
    TScenarioRunner& r = station.Runner();
    TTokheimSimulator& sim = station.Sim();
    for (size_t i = 0; i < r.Count(); ++i) r.Controller(i).PostActivate(r.Controller(i).Price());
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    ASSERT_TRUE(r.CycleUntilState(2, psIdle));
    r.Cycle(2);
    sim.SetFlow(1, 400);
    sim.SetFlow(2, 500);

    r.Controller(1).PostStart(1, PumpDose::OfVolume(Millilitres(1500)));
    PumpDose money = PumpDose::OfMoney(rtl::Currency::FromDouble(80.0));
    money.volume = Millilitres(2000);
    r.Controller(2).PostStart(2, money);
    ASSERT_TRUE(r.CycleUntilState(1, psStarting));
    ASSERT_TRUE(r.CycleUntilState(2, psStarting));
    sim.Lift(1, 2);
    sim.Lift(2, 1);
    ASSERT_TRUE(r.CycleUntilState(1, psOutputComplete));
    ASSERT_TRUE(r.CycleUntilState(2, psOutputComplete));

    PumpStatus s;
    r.Controller(1).GetStatus(s);
    EXPECT_EQ(std::int32_t{s.dispensed}, 1500);
    r.Controller(2).GetStatus(s);
    EXPECT_EQ(std::int32_t{s.dispensed}, 2000);
    EXPECT_EQ(sim.Model(2).Amount(), 8000);
    EXPECT_TRUE(sim.Model(2).PresetByMoney());
    // The preset of address 1 went with the prices of both its nozzles.
    EXPECT_EQ(sim.Model(1).Price(1), 4850);
    EXPECT_EQ(sim.Model(1).Price(2), 5000);
    EXPECT_EQ(sim.Model(1).Price(3), premier ? 0 : 9999);
    // Nozzle 1 of address 1 saw its neighbour lifted, not its own.
    EXPECT_EQ(r.Controller(0).GetLiftedNozzle(), 2);
    EXPECT_FALSE(r.Saw(0, psStarting));
    r.Controller(0).GetStatus(s);
    EXPECT_EQ(int{s.state}, int{psIdle});
    EXPECT_EQ(r.Controller(0).NozzlePosition, nsDown);
    EXPECT_EQ(sim.Line().IgnoredChunks(), 0);
}

TEST(TokheimEndToEndTest, TwoAddressesOnOneBus)
{
    TwoAddressesOnOneBus(false);
}

TEST(TokheimEndToEndTest, TwoAddressesOnOneBusPremier)
{
    TwoAddressesOnOneBus(true);
}

// A dose ends by the volume the dispenser reports, in 10 ml steps: short
// of it (the older rule: below the dose; the newer: below the dose less
// 10 ml) stopped, within it complete, 10 ml or more beyond it an overflow
// with the volume held at the dose; a delivery seen running that far
// beyond is stopped.
TEST(TokheimEndToEndTest, DoseEndsByTheReportedVolume)
{
    struct Case {
        const char* name;
        bool premier;
        std::int32_t dose;
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
        std::int32_t delivered;  // by the dispenser
    };
    const Case cases[] = {
        {"older, short of the dose", false, 1000, 990, psStopped, 990, 0, 990},
        {"older, at the dose", false, 1000, 1000, psOutputComplete, 1000, 0, 1000},
        {"older, 10 ml beyond", false, 1000, 1010, psPendingOverflow, 1000, 10, 1010},
        {"older, 20 ml short of 2000", false, 2000, 1980, psStopped, 1980, 0, 1980},
        {"newer, 20 ml short", true, 2000, 1980, psStopped, 1980, 0, 1980},
        {"newer, 10 ml short", true, 2000, 1990, psOutputComplete, 1990, 0, 1990},
        {"newer, 10 ml beyond", true, 2000, 2010, psPendingOverflow, 2000, 10, 2010},
        // 300 ml a poll: the reading of 2100 while delivering stops it.
        {"newer, still delivering beyond the dose: stopped", true, 2000, 2230, psPendingOverflow, 2000, 100, 2100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TokheimStation station(c.premier ? "tokheim_premier_dose" : "tokheim_dose", {4}, {{4, 1, rtl::Currency::FromDouble(50.0)}},
                               c.premier);
        TScenarioRunner& r = station.Runner();
        r.Controller(0).PostActivate(r.Controller(0).Price());
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        station.Sim().SetFlow(4, 300);
        station.Sim().SetEndAt(4, c.endAt);
        r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(c.dose)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        r.Cycle(2);
        station.Sim().Lift(4, 1);
        ASSERT_TRUE(r.CycleUntilState(0, c.state, 100));
        PumpStatus s;
        r.Controller(0).GetStatus(s);
        EXPECT_EQ(std::int32_t{s.dispensed}, c.dispensed);
        EXPECT_EQ(r.Controller(0).OverflowVolume, c.overflow);
        EXPECT_EQ(station.Sim().Model(4).Volume(), c.delivered);
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    }
}

// The older dispensers: a lifted nozzle that changes (1 up, then 2 in its
// place) is released before the new one is taken.
TEST(TokheimEndToEndTest, NozzleChangeIsReleased)
{
    TokheimStation station("tokheim_nozzle_change", {1}, {{1, 1, rtl::Currency::FromDouble(48.50)}, {1, 2, rtl::Currency::FromDouble(50.00)}});
    TScenarioRunner& r = station.Runner();
    TTokheimSimulator& sim = station.Sim();
    for (size_t i = 0; i < r.Count(); ++i) r.Controller(i).PostActivate(r.Controller(i).Price());
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    ASSERT_TRUE(r.CycleUntilState(1, psIdle));
    sim.Lift(1, 1);
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return r.Controller(0).GetLiftedNozzle() == 1; }));
    sim.ClearReceived();
    sim.Lift(1, 2);
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return r.Controller(1).GetLiftedNozzle() == 2; }));
    const std::vector<int> commands = sim.Commands(1);
    const auto release = std::find(commands.begin(), commands.end(), (kNibbleNozzle << 8) | kCmdStatusByte);
    EXPECT_NE(release, commands.end()) << "the release went out";
    EXPECT_EQ(r.Controller(0).GetLiftedNozzle(), 2) << "the nozzles of an address share the lifted nozzle";
    EXPECT_EQ(sim.Line().IgnoredChunks(), 0);
}

// The older dispensers: an address that never answers its initialisation
// costs five tries a poll (the pauses between them on the test clock); the
// count of failures goes on through the polls, reopening the port at the
// fifth and losing the link at the tenth, and only an answered
// initialisation clears it.
TEST(TokheimEndToEndTest, UnansweredInitialisations)
{
    TokheimStation station("tokheim_init", {2}, {{2, 1, rtl::Currency::FromDouble(50.0)}});
    TScenarioRunner& r = station.Runner();
    TTokheimSimulator& sim = station.Sim();
    auto& c = dynamic_cast<TTokheimPumpController&>(r.Controller(0));
    sim.SetMuteInit(2, true);
    pumps::testing::LogCapture log(core::kLogLevelLog);
    const int reopens = r.Port().reopens;
    r.Controller(0).PostActivate(r.Controller(0).Price());
    for (int i = 0; i < 30 && c.Record->Failures < 4; ++i) r.Cycle();
    ASSERT_EQ(c.Record->Failures, 4);
    EXPECT_EQ(r.Port().reopens, reopens);
    r.Cycle();
    EXPECT_EQ(c.Record->Failures, 5);
    EXPECT_EQ(r.Port().reopens, reopens + 1) << "reopened at the fifth";
    r.Cycle(4);
    EXPECT_EQ(c.Record->Failures, 9);
    EXPECT_FALSE(r.Saw(0, psNoLink));
    r.Cycle();
    EXPECT_EQ(c.Record->Failures, 10);
    EXPECT_TRUE(r.Saw(0, psNoLink)) << "the link is lost at the tenth";
    EXPECT_FALSE(r.Saw(0, psIdle));
    int inits = 0;
    for (int command : sim.Commands(2)) inits += command == ((kNibbleDispenser << 8) | kCmdIdent);
    EXPECT_EQ(inits, 5 * 10) << "five tries a poll";
    EXPECT_GE(log.Count("Не пришел ответ на инициализацию ТРК"), 10);
    EXPECT_EQ(r.Port().reopens, reopens + 1);

    sim.SetMuteInit(2, false);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    EXPECT_EQ(c.Record->Failures, 0);
    EXPECT_TRUE(c.Record->Initialized);
    EXPECT_EQ(sim.Line().IgnoredChunks(), 0);
}

// A totals answer cut short leaves the counter unavailable, never a wrong
// count; the whole answer then gives the count.
TEST(TokheimEndToEndTest, CutTotalsAnswerLeavesTheCounterUnavailable)
{
    for (bool premier : {false, true}) {
        SCOPED_TRACE(premier ? "newer" : "older");
        TokheimStation station(premier ? "tokheim_premier_totals" : "tokheim_totals", {3}, {{3, 1, rtl::Currency::FromDouble(50.0)}},
                               premier);
        TScenarioRunner& r = station.Runner();
        station.Sim().SetTotaliser(3, 1, 123450);
        r.Controller(0).PostActivate(r.Controller(0).Price());
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        station.Sim().CutTotals(10);
        r.Controller(0).AcquireCounter();
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& s) { return s.counterState == pcsUnavailable; }));
        station.Sim().CutTotals(-1);
        r.Controller(0).AcquireCounter();
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& s) { return s.counterState == pcsReady; }));
        PumpStatus s;
        r.Controller(0).GetStatus(s);
        EXPECT_EQ(std::int64_t{s.totaliser}, 123450);
    }
}

}  // namespace
}  // namespace pumps::tokheim

// Tokheim dispensers end to end: a simulated bus on a pseudo-terminal, the
// driver from the table, its controllers on the poller. Answer time-outs
// are shortened through the driver's keys and the initialisation's wait,
// so a silent line costs milliseconds, not seconds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/tokheim/simulator/tokheim_simulator.h"
#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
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
constexpr const char* kFastLine = "pc:1;rt:40;bt:20";
constexpr const char* kFastPremierLine = "prm;pc:1;rt:40;bt:20";

class TokheimStation {
public:
    TokheimStation(const std::string& name, std::vector<int> addresses, const std::vector<TScenarioRunner::Point>& points,
                   bool premier = false)
        : sim_(addresses), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        sim_.SetPremier(premier);
        runner_ = std::make_unique<TScenarioRunner>(30, premier ? kFastPremierLine : kFastLine, kCom, points);
        for (size_t i = 0; i < runner_->Count() && !premier; ++i)
            dynamic_cast<TTokheimPumpController&>(runner_->Controller(i)).InitAnswerTimeout = 40;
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

}  // namespace
}  // namespace pumps::tokheim

// Bennet dispensers end to end: a simulated side of four hoses on a
// pseudo-terminal at 4800 8E1, the driver from the table, one controller a
// hose on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/bennet/bennet_controller.h"
#include "devices/pumps/drivers/bennet/simulator/bennet_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::bennet {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TBennetSimulator& sim) : sim_(sim) {}
    void Lift(int, int nozzle) override { sim_.Lift(nozzle); }
    void Hang(int) override { sim_.Hang(); }
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int, std::int32_t ml) override { sim_.SetFlow(ml); }
    std::int64_t DevicePrice(int, int nozzle) override { return sim_.Model().Price(nozzle); }
    std::int32_t DeviceVolume(int) override { return sim_.Model().Volume(); }
    std::int64_t DeviceTotaliser(int, int nozzle) override { return sim_.Model().Totaliser(nozzle); }

private:
    TBennetSimulator& sim_;
};

constexpr int kCom = 50;

// A side of four hoses at address 1; the answer wait is shortened on the
// side's connection so that the silent stretch of the script stays short.
class BennetStation {
public:
    explicit BennetStation(const std::string& name)
        : sim_(1), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int hose = 1; hose <= 4; ++hose) points.push_back({1, hose, rtl::Currency::FromDouble(50.0), 1});
        runner_ = std::make_unique<TScenarioRunner>(23, "nm", kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
        static_cast<TBntPumpDriver&>(runner_->Driver()).Connection(1)->readTimeoutMs = 60;
    }
    ~BennetStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TBennetSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TBennetSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(BennetEndToEndTest, StandardScriptOnASideOfFourHoses)
{
    BennetStation station("bennet_script");
    auto& r = station.Runner();
    EXPECT_EQ(r.Driver().GetTypeCode(), 23);
    const auto result = pumps::testing::RunStandardScript(r, station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    // The last order, 3 l at 50.00, went as the BCD preset of 150.00.
    EXPECT_EQ(station.Sim().LastData(kCmdPreset), std::string("\x00\x50\x01", 3));
}

TEST(BennetEndToEndTest, FlowOnAnotherHoseHandsTheSideOver)
{
    BennetStation station("bennet_other_hose");
    auto& r = station.Runner();
    r.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // A customer start on hose 2 while hose 1's controller polls the side.
    station.Sim().SetFlow(200);
    station.Sim().Lift(2);
    ASSERT_TRUE(r.CycleUntilState(0, psInactive));
    PumpStatus s;
    r.Controller(1).GetStatus(s);
    const std::uint8_t state = s.state;
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(state, psOutput);
    EXPECT_GT(dispensed, 0);
    EXPECT_EQ(r.Controller(0).GetLiftedNozzle(), 2);
}

}  // namespace
}  // namespace pumps::bennet

// AZT 2.0 counting units end to end: a side of three nozzles, each its own
// simulated unit on one pseudo-terminal at 4800 baud, seven bits, even
// parity and two stop bits; the driver from the table, its controllers on
// the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/simulator/azt_simulator.h"
#include "devices/pumps/drivers/azt2/azt2_controller.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::azt {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TAztSimulator& sim) : sim_(sim) {}
    void Lift(int address, int) override { sim_.Lift(address); }
    void Hang(int address) override { sim_.Hang(address); }
    void SetSilent(bool silent) override
    {
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int address, std::int32_t ml) override { sim_.SetFlow(address, ml); }
    std::int64_t DevicePrice(int address, int) override { return sim_.Model(address).Price(1); }
    std::int32_t DeviceVolume(int address) override { return sim_.Model(address).Volume(); }
    std::int64_t DeviceTotaliser(int address, int) override { return sim_.Model(address).Totaliser(1); }

private:
    TAztSimulator& sim_;
};

constexpr int kCom = 48;
const pumps::testing::LineSettings kAzt20Line{4800, 7, os::SerialParity::Even, os::SerialStopBits::Two};

// The answer time-outs of 2.0 are fixed; the test shortens them on the
// controllers' links so that the silent stretch of the script stays short.
class Azt2Station {
public:
    Azt2Station(const std::string& name, const std::string& params)
        : sim_({1, 2, 3}, kAzt20Line, true), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int u : {1, 2, 3}) points.push_back({u, u, rtl::Currency::FromDouble(50.0), 1});
        runner_ = std::make_unique<TScenarioRunner>(27, params, kCom, points);
        for (size_t i = 0; i < runner_->Count(); ++i) {
            auto& link = static_cast<TAzt2PumpController&>(runner_->Controller(i)).Link;
            link.answerTimeoutMs = 60;
            link.byteTimeoutMs = 20;
        }
        runner_->SetAfterCycle([this] {
            FakeTime::AdvanceMs(100);
            timing_.AdvanceMs(100);
        });
    }
    ~Azt2Station()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TAztSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TAztSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(Azt2EndToEndTest, StandardScriptOnASideOfThree)
{
    Azt2Station station("azt20_script", "nm");
    auto& r = station.Runner();
    EXPECT_EQ(r.Driver().GetTypeCode(), 27);
    const auto result = pumps::testing::RunStandardScript(r, station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    EXPECT_EQ(station.Sim().LastData(1, 'Q'), "5000");
}

TEST(Azt2EndToEndTest, LiftedNozzleFoundBySearch)
{
    Azt2Station station("azt20_search", "nm");
    auto& r = station.Runner();
    for (size_t i = 0; i < r.Count(); ++i) r.Controller(i).PostActivate(rtl::Currency::FromDouble(48.50));
    ASSERT_TRUE(r.CycleUntilState(2, psIdle));
    station.Sim().Lift(2);
    // A search runs at most every 1500 ms of the line clock.
    r.Cycle(17);
    for (size_t i = 0; i < r.Count(); ++i) EXPECT_EQ(r.Controller(i).GetLiftedNozzle(), 2) << i;
    station.Sim().Hang(2);
    r.Cycle(17);
    for (size_t i = 0; i < r.Count(); ++i) EXPECT_EQ(r.Controller(i).GetLiftedNozzle(), 0) << i;
}

}  // namespace
}  // namespace pumps::azt

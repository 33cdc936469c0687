// Etalon dispensers end to end: a simulated dispenser on a pseudo-terminal
// at 4800 8E2; the driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/etalon/etalon_controller.h"
#include "devices/pumps/drivers/etalon/simulator/etalon_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::etalon {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TEtalonSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    bool PricesWithStart() const override { return true; }
};

constexpr int kCom = 48;

class EtalonStation {
public:
    EtalonStation(const std::string& name, std::vector<int> addresses)
        : sim_(addresses),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int a : addresses) points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
        runner_ = std::make_unique<TScenarioRunner>(48, "", kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~EtalonStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TEtalonSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TEtalonSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(EtalonEndToEndTest, StandardScript)
{
    EtalonStation station("etalon_script", {1});
    station.Sim().SetTotaliser(1, 1, 1234560);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 48);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

}  // namespace
}  // namespace pumps::etalon

// Bench dispensers end to end: simulated dispensers on a pseudo-terminal at
// 9600 baud, seven bits, even parity and two stop bits, the driver from the
// table, its controllers on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/bench/bench_controller.h"
#include "devices/pumps/drivers/bench/simulator/bench_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::bench {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TBenchSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The price goes with the preset of a start.
    bool PricesWithStart() const override { return true; }
};

constexpr int kCom = 49;

class BenchStation {
public:
    BenchStation(const std::string& name, int typeCode, const std::string& params)
        : sim_({2}, typeCode == 53), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        runner_ = std::make_unique<TScenarioRunner>(typeCode, params, kCom,
                                                    std::vector<TScenarioRunner::Point>{{2, 1, rtl::Currency::FromDouble(50.0)}});
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
        // The silent stretch of the script waits the first byte of every
        // frame; a short wait keeps it short.
        static_cast<TBenchPumpDriver&>(runner_->Driver()).Connection(2)->firstByteMs = 60;
    }
    ~BenchStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TBenchSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TBenchSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(BenchEndToEndTest, StandardScriptThroughTheTable)
{
    for (int type : {38, 53}) {
        SCOPED_TRACE(type);
        BenchStation station("bench_script_" + std::to_string(type), type, "nm");
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), type);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        EXPECT_TRUE(station.Sim().Identified(2));
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    }
}

TEST(BenchEndToEndTest, OpenDoseAndReportedErrors)
{
    BenchStation station("bench_open", 38, "nm");
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    PumpDose open = PumpDose::OfVolume(Millilitres(0));
    open.limited = false;
    c.PostStart(1, open);
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    station.Device().Lift(2, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    const auto requests = station.Sim().Requests(2);
    EXPECT_NE(std::find(requests.begin(), requests.end(), "A0999900050001"), requests.end());
    // A reported error stops the filling until a reset acknowledges it.
    station.Sim().RaiseError(2, 21);
    ASSERT_TRUE(r.CycleUntilState(0, psStoppedDueError));
    EXPECT_EQ(c.GetErrorText(), "E-21");
}

}  // namespace
}  // namespace pumps::bench

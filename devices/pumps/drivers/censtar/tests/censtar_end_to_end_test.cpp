// Censtar devices end to end: simulated devices on a pseudo-terminal at
// 9600 8N1, on their own line with the echo or behind a multiplexer; the
// driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/censtar/censtar_controller.h"
#include "devices/pumps/drivers/censtar/simulator/censtar_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::censtar {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// Tells the shared script how this protocol differs from others.
class SimulatorDevice : public pumps::testing::TSimulatorDevice<TCenstarSimulator> {
public:
    // A delivery closes only once the nozzle is hung.
    bool EndsAtHang() const override { return true; }
    using TSimulatorDevice::TSimulatorDevice;
    // The price travels inside the V or M text, and there is no separate price command.
    bool PricesWithStart() const override { return true; }
};

// The port table and the runner must be given the same number, or the driver would not open the
// simulator's terminal.
constexpr int kCom = 47;

// Joins the simulator, the port table and a runner with one point on nozzle 1 of each address. The
// parameters decide both sides: "dir" in them gives a line with echo, anything else a multiplexer.
class CenstarStation {
public:
    CenstarStation(const std::string& name, const std::string& params, std::vector<int> addresses)
        : sim_(addresses, params.find("dir") == std::string::npos),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int a : addresses) points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
        runner_ = std::make_unique<TScenarioRunner>(28, params, kCom, points);
        // The answer's closing silence, short: a pseudo-terminal hands the
        // bytes over at once.
        auto& driver = dynamic_cast<TCenstarPumpDriver&>(runner_->Driver());
        // Connection returns null for an address without a controller, so this has to come after
        // the runner is built. The 30 ms limits keep deliberately lost answers from slowing the
        // test.
        for (int a : addresses) {
            driver.Connection(a)->ByteGapMs = 5;
            driver.Connection(a)->AnswerTimeoutMs = 30;
            driver.Connection(a)->ConfirmTimeoutMs = 30;
        }
        // Time is simulated, so it moves on only when told to: 100 ms after each cycle.
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~CenstarStation()
    {
        // The runner goes first, while the terminal its driver talks to is still served; only then
        // does the line stop.
        runner_.reset();
        sim_.Line().Stop();
    }
    TCenstarSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    // Order matters here: the substitutes for time, pacing and line timing come before everything
    // that may use them, and the simulator before the table, which needs its path.
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TCenstarSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

// Runs the same script over both kinds of line, each with a new station, so no device state
// carries over.
TEST(CenstarEndToEndTest, StandardScript)
{
    const struct {
        const char* params;
        const char* name;
    } lines[] = {{"direct", "censtar_direct"}, {"", "censtar_switched"}};
    for (const auto& line : lines) {
        CenstarStation station(line.name, line.params, {7});
        // A multiple of 10 ml, because the counter answer carries tens of ml and would lose a last
        // digit.
        station.Sim().SetTotaliser(7, 1, 1234560);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 28);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << line.name << "\n" << result.Text();
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0) << line.name;
        if (line.params[0] == 0) {
            // Proves that the run really went through the multiplexer, since the simulator counts
            // a switch only when it accepts a D message.
            EXPECT_GT(station.Sim().Switches(), 0);
        }
    }
}

}  // namespace
}  // namespace pumps::censtar

// ADAST dispensers end to end: simulated dispensers on a pseudo-terminal,
// the driver of type 2 from the table, its controller on the poller,
// checked through the published statuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/drivers/adast/adast_controller.h"
#include "devices/pumps/drivers/adast/simulator/adast_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::adast {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TAdastSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The prices travel in the release of a lifted nozzle.
    bool PricesWithStart() const override { return true; }
};

class AdastStation {
public:
    static constexpr int kCom = 46;
    static constexpr std::int32_t kFirstByteWaitMs = 300;

    AdastStation(const std::string& name, const std::string& params)
        : sim_({1}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        sim_.Line().SetEcho(params.find("nm") == std::string::npos);
        ClearLiftedNozzles();
        runner_ = std::make_unique<TScenarioRunner>(2, params, kCom,
                                                    std::vector<TScenarioRunner::Point>{{1, 1, rtl::Currency::FromDouble(50.0)}});
        // The simulator answers from its own thread, which a loaded machine
        // may run later than the line's 21 ms: a late first byte would be a
        // failure no fault caused.
        for (size_t i = 0; i < runner_->Count(); ++i)
            dynamic_cast<TAdastPumpController&>(runner_->Controller(i)).FirstByteMs = kFirstByteWaitMs;
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~AdastStation()
    {
        runner_.reset();
        sim_.Line().Stop();
        ClearLiftedNozzles();
    }
    TAdastSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    FakeLineTiming timing_;
    TAdastSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(AdastEndToEndTest, StandardScriptThroughTheTable)
{
    struct Case {
        const char* name;
        std::string params;
    };
    const Case cases[] = {
        {"with echo", ""},
        {"without echo", "nm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdastStation station(std::string("adast_script") + c.params, c.params);
        EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 2);
        const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
        EXPECT_TRUE(result.failures.empty()) << result.Text();
        // 9600 8N1: no chunk was heard at other settings.
        EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
        EXPECT_GT(station.Sim().Confirms(), 0);
    }
}

TEST(AdastEndToEndTest, LineFaultsAreRefusedAndCounted)
{
    struct Case {
        const char* name;
        LineFault fault;
    };
    const Case cases[] = {
        {"silence", LineFault::Silence},
        {"an answer after the time-out", LineFault::LateAnswer},
        {"a bad CRC", LineFault::BadCheck},
        {"a short frame", LineFault::ShortFrame},
        {"a frame of another address", LineFault::ForeignAddress},
        {"garbage", LineFault::Garbage},
    };
    for (const auto& f : cases) {
        SCOPED_TRACE(f.name);
        // A station of its own for each fault: a late answer leaves the
        // polls that met the silent dispenser to be answered after its case
        // ends, and one of those old answers would be taken as the answer
        // to the next case's poll, its spoiled one arriving after the
        // driver has moved on.
        AdastStation station("adast_faults", "");
        auto& c = dynamic_cast<TAdastPumpController&>(station.Runner().Controller(0));
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(station.Runner().CycleUntilState(0, psIdle));
        // A late answer comes just after the lengthened first-byte wait: the
        // simulator echoes nothing while it holds the answer back, so a
        // longer delay fails the next polls' echoes as well.
        station.Sim().Line().InjectFault(f.fault, 1, AdastStation::kFirstByteWaitMs + 80);
        station.Runner().Cycle();
        EXPECT_EQ(c.FailCount, 1) << "one failure for one spoiled answer";
        EXPECT_EQ(c.State, psIdle);
        EXPECT_TRUE(station.Runner().CycleUntil(0, [&c](const PumpStatus&) { return c.FailCount == 0; }, 5));
        EXPECT_EQ(c.State, psIdle);
    }
}

}  // namespace
}  // namespace pumps::adast

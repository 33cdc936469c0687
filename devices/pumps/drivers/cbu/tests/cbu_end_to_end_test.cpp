// Loading-rack units end to end: simulated units on a pseudo-terminal at
// 9600 8E1; the driver from the table, its post controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/cbu/cbu_controller.h"
#include "devices/pumps/drivers/cbu/simulator/cbu_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::cbu {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// The unit keeps no prices: a post's price lives in its controller alone,
// so that is where the script's price checks look.
class SimulatorDevice : public pumps::testing::TSimulatorDevice<TCbuSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    std::int64_t DevicePrice(int, int) override { return runner->Controller(0).Price().Raw() / 100; }
    TScenarioRunner* runner = nullptr;
};

constexpr int kCom = 49;

class RackStation {
public:
    RackStation(const std::string& name, const std::string& params, std::vector<TScenarioRunner::Point> points)
        : sim_({1, 2}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        // The poller's rounds follow the fake clock; the Modbus master's
        // gap and turn-around waits read it too, so every reading moves it
        // on a little rather than leaving them to wait for ever.
        FakeTime::SetStepPerRead(1000000);
        runner_ = std::make_unique<TScenarioRunner>(49, params, kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
        device_.runner = runner_.get();
        // A silent unit is given up sooner than on a station's line.
        for (size_t i = 0; i < runner_->Count(); ++i)
            static_cast<TCbuPumpController&>(runner_->Controller(i)).Connection()->AnswerTimeout = 100;
    }
    ~RackStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TCbuSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TCbuSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(CbuEndToEndTest, StandardScript)
{
    RackStation station("cbu_script", "cs", {{1, 1, rtl::Currency::FromDouble(50.0)}});
    station.Sim().SetTotaliser(1, 1, 1234000);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 49);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();

    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

TEST(CbuEndToEndTest, PostsOfTwoUnitsOnOneLine)
{
    // Post 2 of unit 1 and post 1 of unit 2: each reads its own block of
    // its own slave, and an unconnected post stays armed.
    RackStation station("cbu_posts", "cs", {{1, 2, rtl::Currency::FromDouble(50.0)}, {2, 1, rtl::Currency::FromDouble(50.0)}});
    TScenarioRunner& r = station.Runner();
    for (size_t i = 0; i < 2; ++i) r.Controller(i).PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    ASSERT_TRUE(r.CycleUntilState(1, psIdle));
    station.Sim().SetFlow(1, 1000);
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    r.Controller(1).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return station.Sim().Status(1, 2) == kStatusArmed; }));
    ASSERT_TRUE(r.CycleUntil(1, [&](const PumpStatus&) { return station.Sim().Status(2, 1) == kStatusArmed; }));
    station.Sim().Lift(1, 2);
    EXPECT_TRUE(r.CycleUntilState(0, psOutputComplete));
    PumpStatus s;
    r.Controller(0).GetStatus(s);
    EXPECT_EQ(std::int32_t(s.dispensed), 3000);
    EXPECT_EQ(station.Sim().Model(1).Totaliser(2), 3000);
    EXPECT_EQ(station.Sim().Status(2, 1), kStatusArmed) << "unit 2's post started without its sensors";
    r.Controller(1).GetStatus(s);
    EXPECT_EQ(std::uint8_t(s.state), psStarting);
    EXPECT_EQ(station.Sim().Commands(1, 1), std::vector<int>{}) << "post 1 of unit 1 was never configured";
}

TEST(CbuEndToEndTest, LineFaultsAreRidden)
{
    struct Case {
        const char* name;
        LineFault fault;
    };
    const Case cases[] = {
        {"bad CRC", LineFault::BadCheck},
        {"short answer", LineFault::ShortFrame},
        {"another slave's answer", LineFault::ForeignAddress},
        {"garbage", LineFault::Garbage},
        {"late answer", LineFault::LateAnswer},
        {"silence", LineFault::Silence},
    };
    for (const Case& c : cases) {
        RackStation station("cbu_faults", "cs", {{1, 1, rtl::Currency::FromDouble(50.0)}});
        TScenarioRunner& r = station.Runner();
        r.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle)) << c.name;
        station.Sim().Lift(1, 1);
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& s) { return s.flags & 1; })) << c.name;
        auto& conn = *static_cast<TCbuPumpController&>(r.Controller(0)).Connection();
        const int failures = conn.Failures;
        station.Sim().Line().InjectFault(c.fault, 2);
        // A late answer may still spoil the exchange after it.
        for (int i = 0; i < 30 && (conn.Failures == failures || conn.FailCount != 0); ++i) r.Cycle();
        EXPECT_GE(conn.Failures, failures + 1) << c.name << ": not counted";
        PumpStatus s;
        r.Controller(0).GetStatus(s);
        EXPECT_EQ(std::uint8_t(s.state), psIdle) << c.name;
        EXPECT_EQ(s.flags & 1, 1) << c.name << ": the grounding was lost to a bad answer";
        EXPECT_EQ(conn.FailCount, 0) << c.name << ": no good poll after the fault";
    }
}

}  // namespace
}  // namespace pumps::cbu

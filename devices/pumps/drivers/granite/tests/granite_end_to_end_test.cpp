// Granite dispensers end to end: simulated controllers on a
// pseudo-terminal at their own speed and parity, the driver from the
// table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/granite/granite_controller.h"
#include "devices/pumps/drivers/granite/simulator/granite_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::granite {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TGraniteSimulator& sim) : sim_(sim) {}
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
    // The device keeps no totals this driver reads.
    bool HasTotals() const override { return false; }

private:
    TGraniteSimulator& sim_;
};

constexpr int kCom = 45;

// The settle second of the Granite controller runs on the tick count the
// fake pump clock moves; the line clock is the real one.
class GraniteStation {
public:
    GraniteStation(const std::string& name, int typeCode, std::vector<int> addresses)
        : sim_(addresses, typeCode == 4 ? kGranite13 : kGranite11),
          table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int a : addresses) points.push_back({a, 1, rtl::Currency::FromDouble(50.0)});
        runner_ = std::make_unique<TScenarioRunner>(typeCode, "", kCom, points);
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~GraniteStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TGraniteSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

private:
    FakeTime time_;
    FakePacing pacing_;
    TGraniteSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

void RunScript(int code)
{
    GraniteStation station("granite_script_" + std::to_string(code), code, {3});
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), code);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);

}

TEST(GraniteEndToEndTest, StandardScriptVersion11)
{
    RunScript(1);
}

TEST(GraniteEndToEndTest, StandardScriptVersion13)
{
    RunScript(4);
}

// A pause halts the dispenser with its delivery kept open and the volume
// held; the resume lets it deliver on to the dose.
TEST(GraniteEndToEndTest, PauseAndResumeEndAtTheDose)
{
    using Phase = pumps::testing::TDispenserModel::Phase;
    for (int code : {1, 4}) {
        SCOPED_TRACE(code);
        GraniteStation station("granite_pause_" + std::to_string(code), code, {3});
        TScenarioRunner& r = station.Runner();
        TPumpControllerLocal& c = r.Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        station.Sim().SetFlow(3, 300);
        c.PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        r.Cycle(2);
        station.Sim().Lift(3);
        ASSERT_TRUE(r.CycleUntilState(0, psOutput));
        r.Cycle(2);

        c.PostPause();
        ASSERT_TRUE(r.CycleUntilState(0, psPaused));
        EXPECT_EQ(station.Sim().Model(3).GetPhase(), Phase::Suspended);
        PumpStatus s;
        c.GetStatus(s);
        // The status record is packed: its fields are read as values.
        const std::int32_t held = s.dispensed;
        EXPECT_GT(held, 0);
        EXPECT_LT(held, 3000);
        EXPECT_EQ(held, station.Sim().Model(3).Volume());
        r.Cycle(3);
        c.GetStatus(s);
        EXPECT_EQ(std::uint8_t{s.state}, psPaused);
        EXPECT_EQ(std::int32_t{s.dispensed}, held) << "the volume moved while paused";

        c.PostResume();
        ASSERT_TRUE(r.CycleUntilState(0, psOutput));
        ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
        c.GetStatus(s);
        EXPECT_EQ(std::int32_t{s.dispensed}, 3000);
        EXPECT_EQ(station.Sim().Model(3).Volume(), 3000);
    }
}

}  // namespace
}  // namespace pumps::granite

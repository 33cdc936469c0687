// GASCOMM dispensers end to end: a simulated dispenser on a
// pseudo-terminal at 2400 baud, even parity, with the line's echo; the
// driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/aspo/aspo_controller.h"
#include "devices/pumps/drivers/aspo/simulator/aspo_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::aspo {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// Lets the shared script drive the simulator. The first argument of these calls stays unnamed
// because there is one dispenser here and nothing to choose.
class SimulatorDevice : public pumps::testing::ScriptDevice {
public:
    explicit SimulatorDevice(TAspoSimulator& sim) : sim_(sim) {}
    void Lift(int, int nozzle) override { sim_.Lift(nozzle); }
    void Hang(int) override { sim_.Hang(); }
    void SetSilent(bool silent) override
    {
        // The count is large enough to outlast the script's silent phase, which ends with
        // ClearFault.
        if (silent) sim_.Line().InjectFault(LineFault::Silence, 1000000);
        else sim_.Line().ClearFault();
    }
    void SetFlow(int, std::int32_t ml) override { sim_.SetFlow(ml); }
    // Model() returns a copy, so each value read is a snapshot and does not change while the
    // poller goes on.
    std::int64_t DevicePrice(int, int nozzle) override { return sim_.Model().Price(nozzle); }
    std::int32_t DeviceVolume(int) override { return sim_.Model().Volume(); }
    std::int64_t DeviceTotaliser(int, int nozzle) override { return sim_.Model().Totaliser(nozzle); }

private:
    TAspoSimulator& sim_;
};

// The port table and the runner must be given the same number; it leads the driver to the
// simulator's pseudo-terminal.
constexpr int kCom = 46;

// A whole station in one object. The member order is part of its working: the fake clocks come
// first, the simulator exists before the table asks for its path, and the runner is last because
// it uses everything above it.
class AspoStation {
public:
    AspoStation(const std::string& name, std::vector<int> nozzles)
        : table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        std::vector<TScenarioRunner::Point> points;
        for (int n : nozzles) points.push_back({1, n, rtl::Currency::FromDouble(50.0)});
        // Created in the body because it needs the list of points and opens a port that the table
        // must already map. 25 is the type code of this driver.
        runner_ = std::make_unique<TScenarioRunner>(25, "", kCom, points);
        // A silent line costs three short attempts a poll, not three of
        // the dispenser's half second.
        auto& driver = dynamic_cast<TAspoPumpDriver&>(runner_->Driver());
        driver.Connection()->AnswerTimeoutMs = 30;
        // Time stands on a fake clock, so each cycle moves it by 100 ms; otherwise limits measured
        // in time would not run out.
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~AspoStation()
    {
        // The runner goes first, so that no controller is still polling when the far end of the
        // line stops.
        runner_.reset();
        sim_.Line().Stop();
    }
    TAspoSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TAspoConnection& Connection() { return *dynamic_cast<TAspoPumpDriver&>(runner_->Driver()).Connection(); }

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TAspoSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(AspoEndToEndTest, StandardScript)
{
    AspoStation station("aspo_script", {1});
    // Set before the script runs, so that the totaliser starts from a known value that is not
    // zero.
    station.Sim().SetTotaliser(1, 1234000);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 25);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    // Nothing the driver wrote was left aside by the simulator as unusable.
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    // The dispenser was brought to the station's currency decimals.
    EXPECT_EQ(station.Sim().DecimalsCode(), 0x22);
    // The mask starts at zero in the simulator, so bit 0 for nozzle 1 must have come from the
    // driver.
    EXPECT_EQ(station.Sim().EnabledMask(), 0x01);
}

// Answers spoiled on the line are refused and retried, never taken as a
// report: the filling ends at the dispenser's own volume.
TEST(AspoEndToEndTest, SpoiledAnswersAreRefusedAndRetried)
{
    const LineFault faults[] = {LineFault::BadCheck, LineFault::ShortFrame, LineFault::ForeignAddress, LineFault::Garbage,
                                LineFault::ChangedEcho};
    for (LineFault fault : faults) {
        // The number of the fault is part of the folder name, which gives each station a folder of
        // its own.
        AspoStation station("aspo_fault_" + std::to_string(static_cast<int>(fault)), {1});
        TScenarioRunner& r = station.Runner();
        TPumpControllerLocal& c = r.Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle)) << static_cast<int>(fault);
        // At 500 ml a step the 3 l take six steps, which leaves polls within the filling for the
        // faults to hit.
        station.Sim().SetFlow(500);
        c.PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        station.Sim().Lift(1);
        ASSERT_TRUE(r.CycleUntilState(0, psOutput)) << static_cast<int>(fault);
        // Taken just before the fault is set, so the later comparison counts rejections from the
        // filling alone.
        const int rejected = station.Connection().RejectedAnswers;
        // Two spoiled answers are fewer than the three attempts of a poll, so the poll can still
        // succeed.
        station.Sim().Line().InjectFault(fault, 2);
        ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete)) << static_cast<int>(fault);
        PumpStatus s;
        c.GetStatus(s);
        const std::int32_t dispensed = s.dispensed;
        EXPECT_EQ(dispensed, 3000) << static_cast<int>(fault);
        // The dispenser's own volume is checked too: a station figure of 3000 would prove little
        // if the filling had been cut or repeated.
        EXPECT_EQ(station.Sim().Model().Volume(), 3000) << static_cast<int>(fault);
        // These two need not raise the count of rejected answers. With a changed echo, for one,
        // the attempt fails before its answer is read.
        if (fault != LineFault::ShortFrame && fault != LineFault::ChangedEcho) {
            EXPECT_GT(station.Connection().RejectedAnswers, rejected) << static_cast<int>(fault);
        }
    }
}

}  // namespace
}  // namespace pumps::aspo

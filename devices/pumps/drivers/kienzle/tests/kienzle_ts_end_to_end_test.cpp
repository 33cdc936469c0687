// TS-Kienzle end to end: a simulated dispenser that speaks first on a
// pseudo-terminal at 1200 baud with mark parity, the driver from the table
// by type 26, its controller on the poller. The transmit waits pass on the
// fake line clock; the answer time-outs are the line's own (tens of ms).
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/pumps/drivers/kienzle/kienzle_ts_controller.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_ts_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::kienzle {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

constexpr int kCom = 52;
constexpr int kTsType = 26;

class TsStation {
public:
    TsStation(const std::string& name, int nozzle = 1, const std::string& params = "")
        : table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath())
    {
        runner_ = std::make_unique<TScenarioRunner>(kTsType, params, kCom,
                                                    std::vector<TScenarioRunner::Point>{{1, nozzle, rtl::Currency::FromDouble(45.67)}});
        // Room for a loaded machine: the dispenser's filling follows its
        // status within about 40 ms.
        Driver().FrameTimeoutMs = 150;
        Driver().AckTimeoutMs = 150;
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(50); });
    }
    ~TsStation()
    {
        runner_.reset();
        sim_.Stop();
    }
    TTsKienzleSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    TKienzlePumpDriver& Driver() { return dynamic_cast<TKienzlePumpDriver&>(runner_->Driver()); }
    TKienzlePumpController& Controller() { return dynamic_cast<TKienzlePumpController&>(runner_->Controller(0)); }
    PumpStatus Status()
    {
        PumpStatus s;
        runner_->Controller(0).GetStatus(s);
        return s;
    }
    bool Activate()
    {
        runner_->Controller(0).PostActivate(rtl::Currency::FromDouble(45.67));
        return runner_->CycleUntilState(0, psIdle, 100);
    }
    // A start to the lift and output.
    bool StartAndLift(const PumpDose& dose, int nozzle = 1)
    {
        runner_->ClearObserved();
        runner_->Controller(0).PostStart(1, dose);
        if (!runner_->CycleUntilState(0, psStarting)) return false;
        runner_->Cycle(2);
        sim_.Lift(1, nozzle);
        return runner_->CycleUntilState(0, psOutput, 100);
    }
    bool Back()
    {
        sim_.Hang(1);
        runner_->Controller(0).SetRequest(prReset);
        return runner_->CycleUntilState(0, psIdle, 100);
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming lineTiming_;
    TTsKienzleSimulator sim_;
    pumps::testing::ComTable table_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(KienzleTsEndToEndTest, FuellingsEndWithTheFillingReport)
{
    struct Case {
        const char* name;
        PumpDose dose;
        std::int32_t flow;
        std::int32_t endAt;  // 0: the dose
        std::uint8_t endState;
        std::int32_t volume;
        std::int32_t overflow;
        std::int32_t presetMl;
    };
    const Case cases[] = {
        {"volume dose", PumpDose::OfVolume(Millilitres(2000)), 700, 0, psOutputComplete, 2000, 0, 2000},
        {"fill-up presets 0 ml", PumpDose::OfVolume(Millilitres(0)), 900, 3000, psOutputComplete, 3000, 0, 0},
        {"short of the dose", PumpDose::OfVolume(Millilitres(5000)), 800, 1600, psStopped, 1600, 0, 5000},
        {"overflow of 10 ml", PumpDose::OfVolume(Millilitres(10000)), 4000, 10010, psPendingOverflow, 10000, 10, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TsStation st("kienzle_ts_fuelling");
        ASSERT_TRUE(st.Activate());
        EXPECT_EQ(st.Sim().Model(1).Price(1), 4567) << "the link's preset carried the price";
        PumpDose dose = c.dose;
        if (c.dose.volume == Millilitres(0)) dose.limited = false;
        st.Sim().SetFlow(1, c.flow);
        if (c.endAt > 0) st.Sim().SetEndAt(c.endAt);
        ASSERT_TRUE(st.StartAndLift(dose));
        EXPECT_EQ(st.Sim().LastPresetMl(), c.presetMl);
        // No live volume: the output shows 0 until the filling report.
        EXPECT_EQ(std::int32_t{st.Status().dispensed}, 0);
        // The customer hangs up once the dispenser has delivered.
        ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Model(1).GetPhase() ==
                                                                                pumps::testing::TDispenserModel::Phase::Completed; },
                                           200));
        st.Sim().Hang(1);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, c.endState, 100));
        EXPECT_EQ(st.Controller().Dispensed, c.volume);
        EXPECT_EQ(st.Controller().OverflowVolume, c.overflow);
        // A start is repeated while the nozzle stays down.
        EXPECT_GE(st.Sim().Starts(), 1);
    }
}

TEST(KienzleTsEndToEndTest, StopReadsTheFilling)
{
    TsStation st("kienzle_ts_stop");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 300);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(9000))));
    st.Runner().Cycle(3);
    st.Runner().Controller(0).PostStop();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped, 100));
    const PumpStatus s = st.Status();
    EXPECT_GT(std::int32_t{s.dispensed}, 0);
    EXPECT_EQ(std::int32_t{s.dispensed}, st.Sim().Model(1).Volume());
    EXPECT_GE(st.Sim().Stops(), 1);
    EXPECT_EQ(st.Controller().NozzlePosition, nsMustDown);
}

TEST(KienzleTsEndToEndTest, LightAndTotalsWaitForIdle)
{
    TsStation st("kienzle_ts_light");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetTotaliser(1, 1234560);
    st.Sim().SetFlow(1, 200);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(4000))));
    // A light request while dispensing waits; totals are refused at once.
    st.Runner().Controller(0).SetRequest(prTurnLightOn);
    st.Runner().Cycle(3);
    EXPECT_EQ(st.Sim().LightSwitches(), 0);
    st.Runner().Controller(0).AcquireCounter();
    ASSERT_TRUE(st.Runner().CycleUntil(0, [](const PumpStatus& s) { return s.counterState == pcsUnavailable; }, 5));
    EXPECT_EQ(st.Sim().LightSwitches(), 0);
    st.Sim().SetEndAt(1000);
    st.Runner().Cycle(2);
    st.Sim().Hang(1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped, 100));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().LightSwitches() == 1; }, 10));
    EXPECT_EQ(st.Sim().Light(), 1);
    st.Runner().Controller(0).SetRequest(prReset);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psIdle, 20));
    st.Runner().Controller(0).AcquireCounter();
    ASSERT_TRUE(st.Runner().CycleUntil(0, [](const PumpStatus& s) { return s.counterState == pcsReady; }, 10));
    EXPECT_EQ(std::int64_t{st.Status().totaliser}, st.Sim().Model(1).Totaliser(1));
    EXPECT_EQ(std::int64_t{st.Status().totaliser}, 1234560 + 1000);
}

TEST(KienzleTsEndToEndTest, UnacknowledgedStartLosesTheLink)
{
    TsStation st("kienzle_ts_nostart");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetIgnoreStart(true);
    st.Runner().Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psLinkLoss, 10));
    EXPECT_EQ(st.Sim().Starts(), 15);
    EXPECT_EQ(int{st.Status().savedState}, int{psStarting});
}

// The dispenser falls silent during the output: the stop finds no answer
// and the link is lost with the fuelling kept; once the dispenser speaks
// again its filling report ends the fuelling with the volume delivered.
TEST(KienzleTsEndToEndTest, RecoveryEndsTheFuellingWithItsVolume)
{
    TsStation st("kienzle_ts_recovery");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 500);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(3000))));
    st.Runner().Cycle(2);
    st.Sim().Line().InjectFault(pumps::testing::LineFault::Silence, 1000000);
    st.Runner().Controller(0).PostStop();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psLinkLoss, 30));
    EXPECT_EQ(int{st.Status().savedState}, int{psStopping});
    // Meanwhile the customer hangs up.
    st.Sim().Hang(1);
    const std::int32_t delivered = st.Sim().Model(1).Volume();
    ASSERT_GT(delivered, 0);
    st.Sim().Line().ClearFault();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped, 100));
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, delivered);
}

// The dispenser falls silent during the output and the station sends
// nothing: fifteen polls in a row without a status lose the link with the
// output kept (before, it showed as dispensing until some command found
// the silence). Once the dispenser speaks again, the customer having hung
// up meanwhile, its filling ends the fuelling with the volume delivered.
TEST(KienzleTsEndToEndTest, SilenceDuringOutputLosesTheLink)
{
    TsStation st("kienzle_ts_silent_output");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 100);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(5000))));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Model(1).Volume() >= 500; }, 200));
    // The rule is the count of polls: the wait for a status is shortened.
    st.Driver().FrameTimeoutMs = 30;
    st.Sim().Line().InjectFault(pumps::testing::LineFault::Silence, 1000000);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psLinkLoss, 40));
    EXPECT_EQ(int{st.Status().savedState}, int{psOutput});
    EXPECT_EQ(st.Controller().SilentPolls, 0);
    st.Sim().Hang(1);
    const std::int32_t delivered = st.Sim().Model(1).Volume();
    ASSERT_GT(delivered, 0);
    st.Driver().FrameTimeoutMs = 150;
    st.Sim().Line().ClearFault();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped, 100));
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, delivered);
}

// A filling report that does not come after the hang-up must not end the
// fuelling at 0 ml: the last dose is asked for instead.
TEST(KienzleTsEndToEndTest, LostFillingReportIsAskedFor)
{
    TsStation st("kienzle_ts_lostfilling");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 1000);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(2000))));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Model(1).Volume() == 2000; }, 200));
    st.Sim().DropNextFilling();
    st.Sim().Hang(1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete, 100));
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, 2000);
}

// A dispenser reporting another nozzle than the configured one: this pump
// goes to error with the reason, the poller runs on.
TEST(KienzleTsEndToEndTest, WrongNozzleIsAnErrorOfThisPump)
{
    TsStation st("kienzle_ts_nozzle");
    pumps::testing::LogCapture log(core::kLogLevelLog);
    st.Sim().SetIdleNozzle(3);
    st.Runner().Controller(0).PostActivate(rtl::Currency::FromDouble(45.67));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psError, 40));
    EXPECT_EQ(st.Runner().Controller(0).GetErrorText(), "Неверно задан номер пистолета (3)");
    EXPECT_GE(log.Count("1.1: Неверно задан номер пистолета (3)"), 1) << "the reason is in the log";
    EXPECT_EQ(st.Controller().ReportedNozzle, 3);
    st.Runner().Cycle(3);
    EXPECT_EQ(int{st.Status().state}, int{psError});
    // Once mended, a reset brings the pump back.
    st.Sim().SetIdleNozzle(1);
    st.Runner().Controller(0).SetRequest(prReset);
    EXPECT_TRUE(st.Runner().CycleUntilState(0, psIdle, 40));
}

TEST(KienzleTsEndToEndTest, LineSettingsAndTypeName)
{
    TsStation st("kienzle_ts_line");
    ASSERT_TRUE(st.Activate());
    EXPECT_EQ(st.Runner().Driver().GetTypeCode(), kTsType);
    EXPECT_TRUE(IsPumpTypeHidden(kTsType));
    EXPECT_EQ(st.Sim().Line().IgnoredChunks(), 0) << "1200 baud, mark parity";
    EXPECT_GT(st.Sim().Line().Answers(), 0);
}

// A port that cannot be had for another reason than a line error: the
// tenth such poll in a row loses the link and names the port it lost.
TEST(KienzleTsEndToEndTest, PortThatCannotBeHadLosesTheLinkAtTheTenth)
{
    class BusyPort : public pumps::testing::ScriptPort {
    public:
        void AcquireAccess(bool) override { throw std::runtime_error("занят"); }
    };
    pumps::testing::FakeLineTiming timing;
    BusyPort port;
    TKienzlePumpDriver driver(&port, "");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.nozzle = 1;
    TPumpControllerLocal* c = driver.CreateController(desc);
    c->SetState(psIdle);
    pumps::testing::LogCapture log(core::kLogLevelFullLog);
    for (int poll = 1; poll <= 10; ++poll) {
        SCOPED_TRACE(poll);
        c->PollDevice();
        EXPECT_EQ(port.reopens, poll >= 5 ? 1 : 0);
        EXPECT_EQ(int(c->State), int(poll >= 10 ? psNoLink : psIdle));
    }
    EXPECT_EQ(log.Count("1.1: Потеря связи с " + port.DriverName()), 1);
    EXPECT_EQ(log.Count("занят"), 0) << "the port, not the reason";
}

}  // namespace
}  // namespace pumps::kienzle

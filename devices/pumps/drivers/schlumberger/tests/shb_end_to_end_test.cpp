// A Schlumberger dispenser end to end: the simulated dispenser on a
// pseudo-terminal at 9600 8N2 with the echo, in byte-stream mode (ENQ,
// DC1, frame, ACK both ways), the line break through the modem-line seam;
// the driver from the table, its controller on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/schlumberger/shb_controller.h"
#include "devices/pumps/drivers/schlumberger/simulator/shb_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::shb {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

constexpr int kCom = 49;

class ShbStation {
public:
    explicit ShbStation(const std::string& name, std::vector<int> nozzles = {1})
        : table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), lines_(sim_.Line())
    {
        std::vector<TScenarioRunner::Point> points;
        for (int n : nozzles) points.push_back({1, n, rtl::Currency::FromDouble(48.50), 1});
        runner_ = std::make_unique<TScenarioRunner>(18, "", kCom, points);
        // Generous waits: a loaded machine may be slow to pass the bytes on.
        TShbConnection& c = Conn();
        c.EchoTimeoutMs = 200;
        c.ByteTimeoutMs = 300;
        c.ListenTimeoutMs = 3 * sim_.AnnouncePeriodMs;
        runner_->SetAfterCycle([this] {
            FakeTime::AdvanceMs(stepMs);
            timing_.AdvanceMs(stepMs);
            sim_.Tick();
        });
    }
    ~ShbStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TShbSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    TShbConnection& Conn() { return *dynamic_cast<TSchlumbergerPumpController&>(runner_->Controller(0)).Connection(); }
    PumpStatus Status(size_t i = 0)
    {
        PumpStatus s;
        runner_->Controller(i).GetStatus(s);
        return s;
    }
    // The last dose request the dispenser received.
    Nibbles LastDose()
    {
        Nibbles last;
        for (const auto& r : sim_.Requests())
            if (r.size() == 57) last = r;
        return last;
    }
    bool Activate()
    {
        for (size_t i = 0; i < runner_->Count(); ++i) runner_->Controller(i).PostActivate(rtl::Currency::FromDouble(48.50));
        for (size_t i = 0; i < runner_->Count(); ++i)
            if (!runner_->CycleUntilState(i, psIdle)) return false;
        return true;
    }
    // A fuelling from the start to its end state.
    bool Fuel(const PumpDose& dose, std::uint8_t end, int nozzle = 1, size_t i = 0)
    {
        TScenarioRunner& r = *runner_;
        r.ClearObserved();
        r.Controller(i).PostStart(1, dose);
        if (!r.CycleUntilState(i, psStarting)) return false;
        r.Cycle(2);
        sim_.Lift(1, nozzle);
        if (!r.CycleUntilState(i, psOutput)) return false;
        return r.CycleUntilState(i, end);
    }
    bool Finish(size_t i = 0)
    {
        sim_.Hang(1);
        runner_->Controller(i).SetRequest(prReset);
        return runner_->CycleUntilState(i, psIdle);
    }

    std::int64_t stepMs = 100;

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TShbSimulator sim_;
    pumps::testing::ComTable table_;
    pumps::testing::FarEndModemLinesScope lines_;
    std::unique_ptr<TScenarioRunner> runner_;
};

std::int64_t Digits(const Nibbles& n, size_t at, int count)
{
    std::int64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = v * 10 + n.at(at + static_cast<size_t>(i));
    return v;
}

// Doses by volume and by money with the price in force, the final volume,
// a stop (one line break), the 10 ml rule and an overshoot.
TEST(ShbEndToEndTest, Fuellings)
{
    ShbStation station("shb_fuellings");
    TScenarioRunner& r = station.Runner();
    ASSERT_EQ(r.Driver().GetTypeCode(), 18);
    ASSERT_TRUE(station.Activate());
    r.Controller(0).PostSetPrice(rtl::Currency::FromDouble(50.00));
    r.Cycle(2);

    station.Sim().SetFlow(1, 700);
    ASSERT_TRUE(station.Fuel(PumpDose::OfVolume(Millilitres(2000)), psOutputComplete));
    EXPECT_EQ(std::int32_t{station.Status().dispensed}, 2000);
    EXPECT_EQ(station.Sim().Model().Volume(), 2000);
    EXPECT_EQ(station.Sim().Model().Price(1), 5000);
    EXPECT_EQ(Digits(station.LastDose(), 25, 6), 2000);
    EXPECT_EQ(Digits(station.LastDose(), 31, 6), 0);
    EXPECT_EQ(station.Sim().Breaks(), 0);
    ASSERT_TRUE(station.Finish());

    PumpDose money = PumpDose::OfMoney(rtl::Currency::FromDouble(100.0));
    money.volume = Millilitres(2000);
    ASSERT_TRUE(station.Fuel(money, psOutputComplete));
    EXPECT_EQ(std::int32_t{station.Status().dispensed}, 2000);
    EXPECT_EQ(Digits(station.LastDose(), 25, 6), 0);
    EXPECT_EQ(Digits(station.LastDose(), 31, 6), 10000);
    ASSERT_TRUE(station.Finish());

    // A stop while delivering breaks the line once; the filling ends short.
    station.Sim().SetFlow(1, 300);
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    r.Cycle(2);
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    r.Cycle(3);
    r.Controller(0).PostStop();
    ASSERT_TRUE(r.CycleUntilState(0, psStopped));
    r.Cycle(3);
    const PumpStatus stopped = station.Status();
    EXPECT_GT(std::int32_t{stopped.dispensed}, 0);
    EXPECT_LT(std::int32_t{stopped.dispensed}, 9000);
    EXPECT_EQ(std::int32_t{stopped.dispensed}, station.Sim().Model().Volume());
    EXPECT_EQ(station.Sim().Breaks(), 1);
    EXPECT_EQ(station.Conn().Breaks, 1);
    ASSERT_TRUE(station.Finish());

    const struct {
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    } ends[] = {{2990, psOutputComplete, 2990, 0}, {3010, psOutputComplete, 3010, 0}, {2980, psStopped, 2980, 0}, {3050, psPendingOverflow, 3000, 50}};
    for (const auto& e : ends) {
        station.Sim().SetEndAt(e.endAt);
        station.Sim().SetFlow(1, 1000);
        ASSERT_TRUE(station.Fuel(PumpDose::OfVolume(Millilitres(3000)), e.state)) << e.endAt;
        EXPECT_EQ(std::int32_t{station.Status().dispensed}, e.dispensed) << e.endAt;
        PumpStatus s;
        r.Controller(0).GetStatus(s);
        EXPECT_EQ(r.Controller(0).OverflowVolume, e.overflow) << e.endAt;
        ASSERT_TRUE(station.Finish()) << e.endAt;
    }
    EXPECT_EQ(station.Sim().Breaks(), 1);
    EXPECT_EQ(r.Port().reopens, 0);
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

// A dispenser silent while idle: after 10 s without a frame the status is
// asked again, the tenth unanswered ENQ loses the link; answering again
// restores it. A filling that went on while the line was silent ends with
// its volume once the dispenser is heard again.
TEST(ShbEndToEndTest, SilenceAndRecovery)
{
    ShbStation station("shb_silence");
    TScenarioRunner& r = station.Runner();
    ASSERT_TRUE(station.Activate());
    station.Conn().ByteTimeoutMs = 100;
    station.stepMs = 1000;
    station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
    ASSERT_TRUE(r.CycleUntilState(0, psNoLink, 40));
    EXPECT_EQ(station.Conn().FailCount, 10);
    EXPECT_EQ(r.Port().reopens, 0);
    station.Sim().Line().ClearFault();
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));

    station.stepMs = 100;
    station.Sim().SetFlow(1, 200);
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    r.Cycle(2);
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
    for (int i = 0; i < 30 && station.Sim().Model().GetPhase() == pumps::testing::TDispenserModel::Phase::Filling; ++i) r.Cycle();
    EXPECT_EQ(int{station.Status().state}, int{psOutput});
    station.Sim().Line().ClearFault();
    ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
    EXPECT_EQ(std::int32_t{station.Status().dispensed}, 3000);
    EXPECT_EQ(station.Sim().Model().Volume(), 3000);
}

}  // namespace
}  // namespace pumps::shb

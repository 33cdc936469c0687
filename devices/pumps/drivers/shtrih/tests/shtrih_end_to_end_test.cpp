// Shtrih dispensers end to end: simulated dispensers on a pseudo-terminal
// at 9600 8N1, the driver from the table, its controllers on the poller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/shtrih/shtrih_controller.h"
#include "devices/pumps/drivers/shtrih/simulator/shtrih_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::shtrih {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// Fits the simulator to the shared standard script and tells it where this protocol behaves in its
// own way.
class SimulatorDevice : public pumps::testing::TSimulatorDevice<TShtrihSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The price goes with the parameters of every start.
    bool PricesWithStart() const override { return true; }
    // Failures only lose the link; the port is never reopened.
    int SilenceReopens() const override { return 0; }
};

// The table ties this port number to the simulator's terminal and the runner opens it by the same
// number, so both must be given this one.
constexpr int kCom = 48;

// One simulated dispenser at address 1 and a runner that polls its controllers. The member order
// carries the setup: the fake clocks come first, then the simulator, whose terminal path the table
// needs, and the runner is built once all of them stand.
class ShtrihStation {
public:
    ShtrihStation(const std::string& name, const std::string& params, std::vector<TScenarioRunner::Point> points)
        : sim_({1}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        // 47 is the type code by which the driver is chosen; the standard script test checks that
        // the driver reports it.
        runner_ = std::make_unique<TScenarioRunner>(47, params, kCom, points);
        for (size_t i = 0; i < runner_->Count(); ++i) {
            // The cast to a reference throws std::bad_cast if the table yields a controller of
            // another driver, so a wrong type code shows up at once.
            auto& c = dynamic_cast<TShtrihPumpController&>(runner_->Controller(i));
            // The silence that ends an answer, short: a pseudo-terminal hands
            // the bytes over at once.
            c.Connection()->ByteTimeoutMs = 10;
        }
        // Fake time moves only when told to, 100 ms after each cycle, so timed waits pass without
        // real delay.
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~ShtrihStation()
    {
        // The runner goes first, so no controller is left polling when the far end of the line
        // stops.
        runner_.reset();
        sim_.Line().Stop();
    }
    TShtrihSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TShtrihPumpConnection& Conn() { return *dynamic_cast<TShtrihPumpController&>(runner_->Controller(0)).Connection(); }
    PumpStatus Status(size_t i = 0)
    {
        PumpStatus s;
        runner_->Controller(i).GetStatus(s);
        return s;
    }
    int Sent(int command, int nozzle)
    {
        int n = 0;
        // Counts over the whole log since the station was built; each match adds 1 because the
        // bool converts to an int.
        for (const auto& r : sim_.Requests(1)) n += r.command == command && r.nozzle == nozzle;
        return n;
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TShtrihSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

const std::vector<TScenarioRunner::Point> kOnePoint{{1, 1, rtl::Currency::FromDouble(50.0)}};

TEST(ShtrihEndToEndTest, StandardScript)
{
    ShtrihStation station("shtrih_script", "", kOnePoint);
    // A totaliser other than zero, set before the script, lets a counter that was really read be
    // told from a default.
    station.Sim().SetTotaliser(1, 1, 1234560);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 47);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    EXPECT_EQ(station.Runner().Port().reopens, 0);
    // The parameter value of the status went back with every start.
    bool params = false;
    // The simulator reports 0x563412, which travels little-endian as 12 34 56 in the first three
    // data bytes; the price follows them.
    for (const auto& r : station.Sim().Requests(1))
        if (r.command == kCmdParams) params = r.data.substr(0, 3) == std::string("\x12\x34\x56", 3);
    EXPECT_TRUE(params);
}

// Two nozzles of one side on one connection: each new controller resets
// every nozzle of the side, a fuelling on the second leaves the first idle.
TEST(ShtrihEndToEndTest, TwoNozzlesOfASide)
{
    ShtrihStation station("shtrih_side", "",
                          {{1, 1, rtl::Currency::FromDouble(50.0), 1}, {1, 2, rtl::Currency::FromDouble(51.0), 1}});
    TScenarioRunner& r = station.Runner();
    r.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
    r.Controller(1).PostActivate(rtl::Currency::FromDouble(51.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    ASSERT_TRUE(r.CycleUntilState(1, psIdle));
    // Two controllers each reset both nozzles, hence two resets for each nozzle.
    EXPECT_EQ(station.Sent(kCmdReset, 1), 2);
    EXPECT_EQ(station.Sent(kCmdReset, 2), 2);
    // Each status read while filling moves 500 ml, so 3000 ml take six reads. Reads for nozzle 1
    // count as well, since both nozzles belong to one dispenser model.
    station.Sim().SetFlow(1, 500);
    r.Controller(1).PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    ASSERT_TRUE(r.CycleUntilState(1, psStarting));
    // The start command must reach the simulator before the nozzle is lifted. Lifted earlier, the
    // waiting dose would report 4 and the start would have no effect.
    r.Cycle(2);
    station.Sim().Lift(1, 2);
    ASSERT_TRUE(r.CycleUntilState(1, psOutputComplete));
    EXPECT_EQ(std::int32_t{station.Status(1).dispensed}, 3000);
    // The second controller's price of 51.00 has to arrive for its own nozzle, as 5100 hundredths.
    EXPECT_EQ(station.Sim().Model(1).Price(2), 5100);
    EXPECT_EQ(int{station.Status(0).state}, int{psIdle});
    EXPECT_EQ(station.Sent(kCmdStart, 1), 0);
}

TEST(ShtrihEndToEndTest, EndsReportedByTheDispenser)
{
    const struct {
        const char* what;
        int endStatus;
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed;
    } cases[] = {
        {"impulse timeout", 10, 1200, psStopped, 1200},
        {"dispenser error", 13, 1500, psStoppedDueError, 1500},
        {"overshoot", 9, 3050, psPendingOverflow, 3000},
    };
    for (const auto& c : cases) {
        // The end status differs in every case, so each station gets a folder of its own.
        ShtrihStation station(std::string("shtrih_end_") + std::to_string(c.endStatus), "", kOnePoint);
        TScenarioRunner& r = station.Runner();
        r.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle)) << c.what;
        station.Sim().SetEndStatus(1, c.endStatus);
        // The end point is set apart from the dose of 3000: 1200 and 1500 end early, while 3050 is
        // 50 ml over, beyond the 10 ml tolerance, so 3000 is reported as dispensed.
        station.Sim().SetEndAt(1, c.endAt);
        station.Sim().SetFlow(1, 300);
        r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting)) << c.what;
        r.Cycle(2);
        station.Sim().Lift(1, 1);
        ASSERT_TRUE(r.CycleUntilState(0, c.state)) << c.what;
        EXPECT_EQ(std::int32_t{station.Status().dispensed}, c.dispensed) << c.what;
        if (c.state == psStoppedDueError) {
            EXPECT_EQ(r.Controller(0).GetErrorText(), "ШТР-00");
        }
    }
}

// A dispenser that stays silent: link loss at the 11th failure in a row,
// again at the 21st; a short answer from the line is counted as bad data.
TEST(ShtrihEndToEndTest, SilenceAndShortAnswers)
{
    ShtrihStation station("shtrih_silence", "", kOnePoint);
    TScenarioRunner& r = station.Runner();
    r.Controller(0).PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // Shortened only after the controller is idle, so that the many silent cycles below cost about
    // 50 ms each.
    station.Conn().FirstByteTimeoutMs = 50;
    station.Sim().Line().InjectFault(LineFault::ShortFrame, 1);
    r.Cycle();
    EXPECT_EQ(station.Conn().RejectedAnswers, 1);
    EXPECT_EQ(station.Conn().FailCount, 1);
    // One good exchange returns the failure count to zero; the losses below are therefore counted
    // from a fresh run.
    r.Cycle();
    EXPECT_EQ(station.Conn().FailCount, 0);
    // The count is far above the 21 cycles of the loop, so the silence lasts until ClearFault.
    station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
    std::vector<int> losses;
    for (int i = 1; i <= 21; ++i) {
        r.Cycle();
        if (station.Status().state == psNoLink) {
            losses.push_back(i);
            // Without this the state would stay psNoLink and the second loss could not be told
            // from the first.
            r.Controller(0).SetState(psIdle);
        }
    }
    EXPECT_EQ(losses, (std::vector<int>{11, 21}));
    station.Sim().Line().ClearFault();
    // No new activation is needed: once the dispenser answers again, polling alone brings the
    // controller back to idle.
    EXPECT_TRUE(r.CycleUntilState(0, psIdle));
    EXPECT_EQ(r.Port().reopens, 0);
}

}  // namespace
}  // namespace pumps::shtrih

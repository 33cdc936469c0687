// Iron Systems boards end to end: a simulated board on a pseudo-terminal at
// 38400 8N1, the driver from the table, its controllers on the poller; the
// standard script, the end volume from the totaliser, status 7 and the
// failures that reopen the port and lose the link.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/iron/iron_controller.h"
#include "devices/pumps/drivers/iron/simulator/iron_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::iron {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// Prices reach the board only when a nozzle waits to start.
class SimulatorDevice : public pumps::testing::TSimulatorDevice<TIronSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    bool PricesWithStart() const override { return true; }
};

// The table ties this number to the simulator's pseudo-terminal and the runner gets the same one,
// so the two must agree.
constexpr int kCom = 62;

// One simulated board at address 1 with the driver and its controllers on top. Points given to it
// must use address 1, since the simulator knows no other.
class IronStation {
public:
    IronStation(const std::string& name, std::vector<TScenarioRunner::Point> points, const std::string& params = "")
        : sim_({1}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        // The literal 62 is the pump type, which the script test reads back with GetTypeCode();
        // that the port number is also 62 has no bearing on it.
        runner_ = std::make_unique<TScenarioRunner>(62, params, kCom, points);
        // The fake clock moves 100 ms after each cycle, so waits measured on it pass without real
        // time going by.
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
        // A silent board costs one byte's wait a poll.
        for (size_t i = 0; i < runner_->Count(); ++i)
            dynamic_cast<TIronSystemsPumpController&>(runner_->Controller(i)).Connection->ByteTimeoutMs = 50;
    }
    ~IronStation()
    {
        // The runner goes first, while the line still answers. Left to the member destructors, it
        // would be destroyed only after the line had stopped.
        runner_.reset();
        sim_.Line().Stop();
    }
    TIronSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TIronSystemsPumpController& Controller(size_t i = 0)
    {
        // A cast to a reference throws std::bad_cast when the table built another controller type,
        // so a wrong type cannot go unnoticed.
        return dynamic_cast<TIronSystemsPumpController&>(runner_->Controller(i));
    }
    PumpStatus Status(size_t i = 0)
    {
        PumpStatus s;
        runner_->Controller(i).GetStatus(s);
        return s;
    }

private:
    // Declaration order matters: the time, pacing and timing fakes are in place before the
    // simulator and the driver are built and outlive both. The simulator likewise comes before the
    // table and the device, which are built from it.
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TIronSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

const Currency kPrice = Currency::FromDouble(50.0);

TEST(IronEndToEndTest, StandardScriptThroughTheTable)
{
    IronStation station("iron_script", {{1, 2, kPrice}});
    station.Sim().SetTotaliser(1, 2, 1234560);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 62);
    EXPECT_EQ(station.Runner().Port().BaudRate(), 38400);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

TEST(IronEndToEndTest, FourPositionsShareOneConnection)
{
    // Compared with the count before the station is built, so connections that already exist do
    // not disturb the test.
    const int before = IronConnectionCount();
    IronStation station("iron_positions", {{1, 1, kPrice}, {1, 4, kPrice}});
    EXPECT_EQ(IronConnectionCount(), before + 1);
    EXPECT_EQ(station.Controller(0).Connection, station.Controller(1).Connection);
    // Position 4 is bit 3, 1 << 3 = 0x08, the same bit the simulator sets for a lifted nozzle 4.
    EXPECT_EQ(station.Controller(1).PositionBit(), 0x08);
}

// The fuelling's end volume comes from the totaliser when that is at most
// 10 ml above the dose; past that the board's own final volume stands.
TEST(IronEndToEndTest, EndVolumeFromTheTotaliserWithinTenMillilitres)
{
    struct Case {
        std::int32_t slip;
        std::int32_t volume;
    };
    // The rows 10 and 11 pin the edge: a totaliser growth of 2010 ml for a 2000 ml dose is still
    // taken, while 2011 ml is dropped in favour of the board's 2000.
    const Case cases[] = {{0, 2000}, {8, 2008}, {10, 2010}, {11, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slip);
        IronStation station("iron_totals", {{1, 1, kPrice}});
        TScenarioRunner& r = station.Runner();
        station.Sim().SetTotaliser(1, 1, 500000);
        station.Sim().SetTotaliserSlip(1, c.slip);
        station.Sim().SetFlow(1, 700);
        r.Controller(0).PostActivate(kPrice);
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        // The dose is posted with the nozzle down. The lift comes only after the controller waits
        // in psStarting, so the start is caused by the nozzle.
        r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        station.Sim().Lift(1, 1);
        ASSERT_TRUE(r.CycleUntilState(0, psOutput));
        ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
        EXPECT_EQ(std::int32_t{station.Status().dispensed}, c.volume);
        // The board's own volume is 2000 in each row, which shows that the extra 8 or 10 ml came
        // from the totaliser.
        EXPECT_EQ(station.Sim().Model(1).Volume(), 2000);
    }
}

TEST(IronEndToEndTest, StatusSevenNeverReplacesTheStoredStatus)
{
    IronStation station("iron_seven", {{1, 1, kPrice}});
    TScenarioRunner& r = station.Runner();
    // The fuelling must still be running while the sevens are read below, or the stored status
    // would no longer be 3.
    station.Sim().SetFlow(1, 100);
    r.Controller(0).PostActivate(kPrice);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // The station hands the volume the money stands for with it.
    PumpDose money = PumpDose::OfMoney(Currency::FromDouble(123.45));
    // 123.45 at 50.00 a litre is 2.469 litres.
    money.volume = Millilitres(2469);
    r.Controller(0).PostStart(1, money);
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    // The money dose went little-endian.
    bool sent = false;
    // 123.45 goes as 12345 = 0x3039, lowest byte first, after the command and the count 04. The
    // whole list is searched because other requests, such as status polls, are recorded around it.
    for (const auto& q : station.Sim().Requests(1))
        sent = sent || q == pumps::testing::Bytes({0xA3, 0x04, 0x39, 0x30, 0x00, 0x00});
    EXPECT_TRUE(sent);
    station.Sim().ReportSeven(1, 3);
    for (int i = 0; i < 3; ++i) {
        r.Cycle();
        // The 3 stored before the sevens began has to stay, and the controller with it in
        // psOutput.
        EXPECT_EQ(station.Controller().Connection->Status, 3);
        EXPECT_EQ(int{station.Status().state}, int{psOutput});
    }
}

TEST(IronEndToEndTest, TheFourthFailureReopensAndTheEighthLosesTheLink)
{
    IronStation station("iron_failures", {{1, 1, kPrice}});
    TScenarioRunner& r = station.Runner();
    r.Controller(0).PostActivate(kPrice);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    r.Cycle(2);
    // Counted from here, so reopens during start-up do not enter the comparison.
    const int reopens = r.Port().reopens;
    // The count far exceeds the cycles run, so the silence lasts until ClearFault().
    station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
    struct Step {
        int failures;
        int reopened;
        std::uint8_t state;
    };
    // Failures are running totals. The rows sit on both sides of each threshold: 3 and 4 for the
    // reopening, 7 and 8 for the link. The eighth failure does not reopen the port a second time.
    const Step steps[] = {{1, 0, psIdle}, {3, 0, psIdle},   {4, 1, psIdle},
                          {7, 1, psIdle}, {8, 1, psNoLink}, {9, 1, psNoLink}};
    // Kept across the rows: going from the row with 4 to the one with 7 runs three more cycles,
    // not seven.
    int done = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.failures);
        // One failed poll a cycle.
        for (; done < s.failures; ++done) r.Cycle();
        EXPECT_EQ(station.Controller().Connection->ErrorCount, s.failures);
        EXPECT_EQ(r.Port().reopens - reopens, s.reopened);
        EXPECT_EQ(int{station.Status().state}, int{s.state});
    }
    station.Sim().Line().ClearFault();
    // The link has to come back within five cycles, and good answers must clear the error count
    // rather than only lower it.
    EXPECT_TRUE(r.CycleUntilState(0, psIdle, 5));
    EXPECT_EQ(station.Controller().Connection->ErrorCount, 0);
}

}  // namespace
}  // namespace pumps::iron

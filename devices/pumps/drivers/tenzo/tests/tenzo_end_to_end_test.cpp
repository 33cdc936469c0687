// Tenzo scales end to end: two simulated scales on a pseudo-terminal at
// 9600 8N1, the driver from the table with its valve output on a
// simulated Гранит-2Г unit on a second pseudo-terminal, shared by both
// controllers; fillings run at the scale through their phases and end
// with the log drained; silence reopens the port and loses the link.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/drivers/tenzo/simulator/tenzo_simulator.h"
#include "devices/pumps/drivers/tenzo/tenzo_controller.h"
#include "devices/pumps/drivers/valves/simulator/valve_unit_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::tenzo {
namespace {

using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;
using pumps::valves::testing::TValveUnitSimulator;
using pumps::valves::testing::UnitKind;

constexpr int kCom = 50;
constexpr int kValveCom = 51;

class TenzoStation {
public:
    explicit TenzoStation(const std::string& name)
        : sim_({1, 2}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), unit_(UnitKind::Granite2G, 1)
    {
        os::SetComPortDevicePath(kValveCom + 1, unit_.Attach().SlavePath());
        const std::string params = "sp;vo;vochn:0;vono:2;vocom:COM" + std::to_string(kValveCom + 1);
        runner_ = std::make_unique<TScenarioRunner>(40, params, kCom,
                                                    std::vector<TScenarioRunner::Point>{{1, 1, rtl::Currency::FromDouble(48.50)},
                                                                                        {2, 1, rtl::Currency::FromDouble(48.50)}});
        for (size_t i = 0; i < runner_->Count(); ++i) {
            auto& c = Controller(i).Connection();
            // Generous waits for a loaded machine.
            c.ByteMs = c.CrcMs = 200;
        }
        // The valve unit's driver busy-waits on the monotonic clock, which
        // a fake clock would stop: the poller's rest of 100 ms between its
        // rounds passes on the real one.
        runner_->SetAfterCycle([] { std::this_thread::sleep_for(std::chrono::milliseconds(105)); });
    }
    ~TenzoStation()
    {
        runner_.reset();
        ReleaseTenzoValveOutputs();
        os::SetComPortDevicePath(kValveCom + 1, "");
        sim_.Line().Stop();
    }
    TTenzoSimulator& Sim() { return sim_; }
    TValveUnitSimulator& Unit() { return unit_; }
    TScenarioRunner& Runner() { return *runner_; }
    TTenzoWeigherController& Controller(size_t i) { return dynamic_cast<TTenzoWeigherController&>(runner_->Controller(i)); }
    PumpStatus Status(size_t i = 0)
    {
        PumpStatus s;
        runner_->Controller(i).GetStatus(s);
        return s;
    }

private:
    pumps::testing::FakeLineTiming timing_;
    TTenzoSimulator sim_;
    pumps::testing::ComTable table_;
    TValveUnitSimulator unit_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(TenzoEndToEndTest, FillingThroughThePhasesWithTheValve)
{
    TenzoStation station("tenzo_filling");
    TScenarioRunner& r = station.Runner();
    ASSERT_EQ(r.Driver().GetTypeCode(), 40);
    // Both controllers share the one unit of their port and channel.
    ASSERT_NE(station.Controller(0).ValveUnit(), nullptr);
    EXPECT_EQ(station.Controller(0).ValveUnit(), station.Controller(1).ValveUnit());
    station.Sim().AddLogRecord(1, 11);
    station.Sim().AddLogRecord(1, 12);
    station.Sim().SetUnit(1, 4);
    // The second scale stays inactive: both name output 2 (one key text),
    // and the idle one would block it again at once.
    r.Controller(0).PostActivate(rtl::Currency::FromDouble(48.50));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // Idle, the log drained one record a poll.
    for (int i = 0; i < 20 && !station.Controller(0).Connection().Ready; ++i) r.Cycle();
    ASSERT_TRUE(station.Controller(0).Connection().Ready);
    EXPECT_EQ(station.Controller(0).Connection().LogReads, 2);
    // The old records were drained, the price went, the valve is blocked.
    EXPECT_EQ(station.Sim().LogSize(1), 0);
    EXPECT_EQ(station.Sim().Price(1), 4850);
    r.Cycle();
    EXPECT_TRUE(station.Unit().Output(2));

    station.Sim().PutCylinder(1, 15000);
    station.Sim().StartFilling(1, 12000, 1500);
    r.ClearObserved();
    ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
    EXPECT_EQ(std::int32_t{station.Status().dispensed}, 12000);
    EXPECT_EQ(station.Sim().LogSize(1), 0);
    EXPECT_TRUE(r.Saw(0, psStarting));
    bool running = false;
    for (const auto& s : r.Statuses(0)) running = running || (s.state == psOutput && s.dispensed > 0 && s.dispensed < 12000);
    EXPECT_TRUE(running);
    // The valve is released at the end of the filling, blocked again idle.
    r.Cycle();
    EXPECT_FALSE(station.Unit().Output(2));
    station.Sim().RemoveCylinder(1);
    r.Controller(0).SetRequest(prReset);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    r.Cycle();
    EXPECT_TRUE(station.Unit().Output(2));
    EXPECT_EQ(int{station.Status(1).state}, int{psInactive});
    EXPECT_EQ(r.Port().reopens, 0);
}

TEST(TenzoEndToEndTest, SilenceReopensAtTheFifthAndLosesTheLinkAfterTheTenth)
{
    TenzoStation station("tenzo_silence");
    TScenarioRunner& r = station.Runner();
    r.Controller(0).PostActivate(rtl::Currency::FromDouble(48.50));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // Past the empty log's answer, which counts as an error.
    r.Cycle(2);
    ASSERT_EQ(station.Controller(0).Connection().ErrorCount, 0);
    for (size_t i = 0; i < 2; ++i) station.Controller(i).Connection().FirstByteMs = 50;
    station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
    int cycles = 0;
    while (cycles < 20 && station.Status().state != psNoLink) {
        r.Cycle();
        ++cycles;
        if (cycles == 4) {
            EXPECT_EQ(r.Port().reopens, 0);
        }
    }
    EXPECT_EQ(cycles, 11);
    EXPECT_EQ(r.Port().reopens, 1);
    station.Sim().Line().ClearFault();
    EXPECT_TRUE(r.CycleUntilState(0, psIdle));
}

}  // namespace
}  // namespace pumps::tenzo

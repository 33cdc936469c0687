// Logitron dispensers end to end: simulated dispensers on a
// pseudo-terminal at 4800 7O1, the driver from the table, its controllers
// on the poller.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/logitron/logitron_controller.h"
#include "devices/pumps/drivers/logitron/puma_controller.h"
#include "devices/pumps/drivers/logitron/simulator/logitron_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::logitron {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TLogitronSimulator> {
public:
    using TSimulatorDevice::TSimulatorDevice;
    // The price travels in the start order.
    bool PricesWithStart() const override { return true; }
};

constexpr int kCom = 52;

// The answer wait is shortened (through the driver's own key for the
// classic controller), so that the silent stretch of the script stays
// short.
class LogitronStation {
public:
    LogitronStation(const std::string& name, const std::string& params, double price = 50.0)
        : sim_({1}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()), device_(sim_)
    {
        runner_ = std::make_unique<TScenarioRunner>(46, "nm;rt:50" + params, kCom,
                                                    std::vector<TScenarioRunner::Point>{{1, 1, rtl::Currency::FromDouble(price)}});
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
        // The Puma connection has no key for its answer wait: shortened here.
        if (auto* puma = dynamic_cast<TPumaPumpController*>(&runner_->Controller(0))) puma->Connection()->answerTimeoutMs = 50;
    }
    ~LogitronStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TLogitronSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }

    bool Received(const std::string& text)
    {
        const auto texts = sim_.Texts(1);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TLogitronSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(LogitronEndToEndTest, StandardScriptInAutomaticMode)
{
    LogitronStation station("logitron_script", "");
    station.Sim().SetTotaliser(1, 1, 1000000);
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), 46);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    // The last order: 3 L at 50.00 is 150.00, nozzle 1's product 1.
    EXPECT_TRUE(station.Received("O02015000500001@"));
    EXPECT_GT(station.Sim().Acks(), 0);
}

// The end record of an automatic delivery against a dose of 2 L. The
// classic records count tens of ml, so a delivery 10 ml short is already
// stopped; the Puma records count ml and leave 10 ml of slack either way.
TEST(LogitronEndToEndTest, EndRecordAgainstTheDose)
{
    const struct {
        const char* name;
        const char* params;
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    } cases[] = {
        {"20 ml short", "", 1980, psStopped, 1980, 0},
        {"10 ml short", "", 1990, psStopped, 1990, 0},
        {"the dose", "", 2000, psOutputComplete, 2000, 0},
        {"10 ml over", "", 2010, psOutputComplete, 2010, 0},
        {"20 ml over", "", 2020, psPendingOverflow, 2000, 20},
        {"Puma: 11 ml short", ";new", 1989, psStopped, 1989, 0},
        {"Puma: 10 ml short", ";new", 1990, psOutputComplete, 1990, 0},
        {"Puma: 10 ml over", ";new", 2010, psOutputComplete, 2010, 0},
        {"Puma: 11 ml over", ";new", 2011, psPendingOverflow, 2000, 11},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LogitronStation station(std::string("logitron_end_") + (k.params[0] != 0 ? "puma_" : "") + std::to_string(k.endAt),
                                k.params);
        const bool puma = k.params[0] != 0;
        station.Sim().SetPumaRecords(1, puma);
        station.Sim().SetFlow(1, 700);
        auto& r = station.Runner();
        auto& c = r.Controller(0);
        c.PostActivate(rtl::Currency::FromDouble(50.0));
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        station.Sim().SetEndAt(1, k.endAt);
        c.PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        r.Cycle(2);
        station.Sim().Lift(1, 1);
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& s) { return s.state == psOutput || s.state == psPendingOverflow; }));
        ASSERT_TRUE(r.CycleUntilState(0, k.state));
        EXPECT_EQ(station.Sim().Model(1).Volume(), k.endAt);
        PumpStatus s;
        c.GetStatus(s);
        const std::int32_t dispensed = s.dispensed;
        // The poller runs on this thread: the working field is read between passes.
        const std::int32_t overflow = c.OverflowVolume;
        EXPECT_EQ(dispensed, k.dispensed);
        EXPECT_EQ(overflow, k.overflow);
        // The order went out for the dose: 2 L at 50.00 is 100.00.
        EXPECT_TRUE(station.Received("O02010000500001@"));
    }
}

TEST(LogitronEndToEndTest, ManualModeNeverStartsButFollowsTheDispenser)
{
    LogitronStation station("logitron_manual", "");
    station.Sim().SetManual(1, true);
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    c.PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    station.Sim().SetFlow(1, 300);
    r.Cycle(8);
    PumpStatus s;
    c.GetStatus(s);
    const std::uint8_t state = s.state;
    EXPECT_EQ(state, psStarting);
    for (const auto& t : station.Sim().Texts(1)) EXPECT_NE(t[0], 'O') << t;
    // A delivery the customer starts at the dispenser is followed to its end.
    c.SetRequest(prReset);
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& p) { return p.dispensed >= 900; }));
    station.Sim().Hang(1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
    c.GetStatus(s);
    const std::int32_t dispensed = s.dispensed;
    EXPECT_EQ(dispensed, station.Sim().Model(1).Volume());
    EXPECT_GT(dispensed, 0);
}

TEST(LogitronEndToEndTest, StandardScriptOnThePumaController)
{
    LogitronStation station("logitron_puma_script", ";new");
    station.Sim().SetPumaRecords(1, true);
    station.Sim().SetTotaliser(1, 1, 2000000);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
    EXPECT_TRUE(station.Received("O02015000500001@"));
}

TEST(LogitronEndToEndTest, PumaAsksParameter02OnceAndWaitsForTheLift)
{
    LogitronStation station("logitron_puma_r02", ";new");
    station.Sim().SetPumaRecords(1, true);
    station.Sim().SetParameter02(1, 5);
    station.Sim().SetFlow(1, 400);
    auto& r = station.Runner();
    auto& c = r.Controller(0);
    c.PostActivate(rtl::Currency::FromDouble(50.0));
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    // The parameter is asked between the status requests of an idle pump.
    for (int i = 0; i < 30 && !station.Received("r02"); ++i) r.Cycle();
    ASSERT_TRUE(station.Received("r02"));
    c.PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    r.Cycle(10);
    EXPECT_FALSE(std::any_of(station.Sim().Texts(1).begin(), station.Sim().Texts(1).end(),
                             [](const std::string& t) { return t[0] == 'O'; }));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
    const auto texts = station.Sim().Texts(1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "r02"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "O02010000500001@"), 1);
}

}  // namespace
}  // namespace pumps::logitron

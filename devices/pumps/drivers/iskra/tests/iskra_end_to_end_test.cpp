// Iskra family dispensers end to end: a simulated line on a
// pseudo-terminal, the driver from the table, its controllers on the
// poller. The answer time-out is set through the driver's key and
// the УЗСГ price waits pass on the test clock, so a silent line costs
// milliseconds. Every cycle is a second on both clocks, which the flow
// check of the УЗСГ dispensers measures with.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/iskra/iskra_controller.h"
#include "devices/pumps/drivers/iskra/simulator/iskra_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/testing/simulator_device.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::iskra {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

class SimulatorDevice : public pumps::testing::TSimulatorDevice<TIskraSimulator> {
public:
    SimulatorDevice(TIskraSimulator& sim, bool pricesWithStart) : TSimulatorDevice(sim), pricesWithStart_(pricesWithStart) {}
    // Only the УЗСГ dispensers take a price of their own; the others get
    // it with every dose.
    bool PricesWithStart() const override { return pricesWithStart_; }
    std::int64_t DevicePrice(int address, int) override { return sim_.Model(address).Price(1); }
    std::int64_t DeviceTotaliser(int address, int) override { return sim_.Model(address).Totaliser(1); }
    // An УЗСГ dispenser's volume is not believed for the first three polls
    // of a delivery: at half the script's flow a running volume follows
    // them before the dose is reached.
    void SetFlow(int address, std::int32_t ml) override { sim_.SetFlow(address, pricesWithStart_ ? ml : ml / 2); }
    // The УЗСГ link is lost only at the thirty-first failure in a row, one
    // poll beyond the script's wait: its silence begins a poll early.
    void SetSilent(bool silent) override
    {
        TSimulatorDevice::SetSilent(silent);
        if (silent && beforeSilence_) beforeSilence_();
    }
    void SetBeforeSilence(std::function<void()> hook) { beforeSilence_ = std::move(hook); }

private:
    bool pricesWithStart_;
    std::function<void()> beforeSilence_;
};

constexpr int kCom = 47;

TIskraSimulator::Kind KindOf(int type)
{
    switch (type) {
    case 43: return TIskraSimulator::Kind::Sapsan;
    case 44: return TIskraSimulator::Kind::Tim;
    case 45: case 52: return TIskraSimulator::Kind::Uzsg;
    default: return TIskraSimulator::Kind::Iskra;
    }
}

class IskraStation {
public:
    IskraStation(const std::string& name, int type, std::vector<int> addresses, const std::vector<TScenarioRunner::Point>& points,
                 const std::string& params = "")
        : sim_(addresses, KindOf(type)), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath()),
          device_(sim_, KindOf(type) != TIskraSimulator::Kind::Uzsg)
    {
        // A УЗСГ price download is some twenty exchanges in one poll: on a
        // loaded machine the shortest answer time-out loses too many.
        const bool uzsg = KindOf(type) == TIskraSimulator::Kind::Uzsg;
        runner_ = std::make_unique<TScenarioRunner>(type, params.empty() ? (uzsg ? "rt:120" : "rt:40") : params, kCom, points);
        if (KindOf(type) == TIskraSimulator::Kind::Uzsg) device_.SetBeforeSilence([this] { runner_->Cycle(); });
        runner_->SetAfterCycle([this] {
            FakeTime::AdvanceMs(1000);
            lineTiming_.AdvanceMs(1000);
        });
    }
    ~IskraStation()
    {
        runner_.reset();
        sim_.Line().Stop();
    }
    TIskraSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    SimulatorDevice& Device() { return device_; }
    TIskraPumpController& Controller(size_t i) { return dynamic_cast<TIskraPumpController&>(runner_->Controller(i)); }

    // Activation until idle, then a dose started and the nozzle lifted.
    bool StartFilling(std::int32_t dose, std::int32_t flow)
    {
        TScenarioRunner& r = *runner_;
        r.Controller(0).PostActivate(r.Controller(0).Price());
        if (!r.CycleUntilState(0, psIdle)) return false;
        sim_.SetFlow(Address(), flow);
        r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(dose)));
        if (!r.CycleUntilState(0, psStarting)) return false;
        r.Cycle(2);
        sim_.Lift(Address(), 1);
        return r.CycleUntilState(0, psOutput);
    }
    int Address() { return runner_->Controller(0).Address(); }

private:
    FakeTime time_;
    FakePacing pacing_;
    // The direction turn-arounds and the waits of the price download pass
    // on a clock of their own, which the flow check reads.
    pumps::testing::FakeLineTiming lineTiming_;
    TIskraSimulator sim_;
    pumps::testing::ComTable table_;
    SimulatorDevice device_;
    std::unique_ptr<TScenarioRunner> runner_;
};

void StandardScript(int type)
{
    IskraStation station("iskra_script_" + std::to_string(type), type, {3}, {{3, 1, rtl::Currency::FromDouble(50.0)}});
    EXPECT_EQ(station.Runner().Driver().GetTypeCode(), type);
    station.Sim().SetTotaliser(3, 123000);
    const auto result = pumps::testing::RunStandardScript(station.Runner(), station.Device());
    EXPECT_TRUE(result.failures.empty()) << result.Text();
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

TEST(IskraEndToEndTest, StandardScriptIskra)
{
    StandardScript(37);
}

TEST(IskraEndToEndTest, StandardScriptTopaz)
{
    StandardScript(42);
}

TEST(IskraEndToEndTest, StandardScriptSapsan)
{
    StandardScript(43);
}

TEST(IskraEndToEndTest, StandardScriptTim)
{
    StandardScript(44);
}

TEST(IskraEndToEndTest, StandardScriptUzsg301)
{
    StandardScript(45);
}

TEST(IskraEndToEndTest, StandardScriptUzsg303)
{
    StandardScript(52);
}

TEST(IskraEndToEndTest, TenLitresCountDownAndPauseShortOfTheDose)
{
    IskraStation station("iskra_ten_litres", 37, {1}, {{1, 1, rtl::Currency::FromDouble(48.50)}});
    station.Sim().SetEndAt(1, 9989);
    ASSERT_TRUE(station.StartFilling(10000, 1500));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psPaused));
    PumpStatus s;
    station.Runner().Controller(0).GetStatus(s);
    EXPECT_EQ(std::int32_t{s.dispensed}, 9989);
    const auto orders = station.Sim().Orders(1);
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(orders.back(), "1:4850:10000");
    bool running = false;
    for (const auto& p : station.Runner().Statuses(0)) running = running || (p.state == psOutput && p.dispensed > 0 && p.dispensed < 9989);
    EXPECT_TRUE(running) << "the count-down was read as a growing volume";
}

TEST(IskraEndToEndTest, UzsgOvershootBeyondTheThreshold)
{
    struct Case {
        const char* params;
        std::int32_t endAt;
        std::uint8_t state;
        std::int32_t overflow;
    };
    const Case cases[] = {{"rt:120", 2150, psPendingOverflow, 150}, {"rt:120;minovf:200", 2150, psPendingOverflow, 150},
                          {"rt:120", 2000, psOutputComplete, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::Format("%s %d", {std::string(c.params), c.endAt}));
        IskraStation station("iskra_uzsg_overshoot", 45, {2}, {{2, 1, rtl::Currency::FromDouble(50.0)}}, c.params);
        station.Sim().SetEndAt(2, c.endAt);
        ASSERT_TRUE(station.StartFilling(2000, 400));
        ASSERT_TRUE(station.Runner().CycleUntilState(0, c.state));
        PumpStatus s;
        station.Runner().Controller(0).GetStatus(s);
        EXPECT_EQ(std::int32_t{s.dispensed}, 2000);
        EXPECT_EQ(station.Controller(0).OverflowVolume, c.overflow);
    }
}

TEST(IskraEndToEndTest, LineFaultsDuringAFilling)
{
    struct Case {
        const char* name;
        std::function<void(TIskraSimulator&)> fault;
        std::uint8_t state;
        int failedPolls;  // at least
        const char* error;
    };
    const Case cases[] = {
        {"two refusals are retried", [](TIskraSimulator& s) { s.RefuseNext(1, 2); }, psOutput, 0, ""},
        {"three refusals fail the poll", [](TIskraSimulator& s) { s.RefuseNext(1, 3); }, psOutput, 1, ""},
        {"another address answers", [](TIskraSimulator& s) { s.SetAnswerAddress(1, 2); }, psOutput, 1, ""},
        {"error code 12", [](TIskraSimulator& s) { s.RaiseError(1, 12); }, psStoppedDueError, 0, "ИС-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IskraStation station("iskra_faults", 37, {1}, {{1, 1, rtl::Currency::FromDouble(50.0)}});
        ASSERT_TRUE(station.StartFilling(50000, 100));
        pumps::testing::LogCapture log(core::kLogLevelLog);
        c.fault(station.Sim());
        station.Runner().Cycle(2);
        station.Sim().SetAnswerAddress(1, 0);
        ASSERT_TRUE(station.Runner().CycleUntilState(0, c.state));
        EXPECT_EQ(station.Runner().Controller(0).GetErrorText(), c.error);
        EXPECT_GE(log.Count("01: "), 1);
        if (c.failedPolls > 0) {
            EXPECT_GE(log.Count("ТРК"), c.failedPolls);
        }
        EXPECT_FALSE(station.Runner().Saw(0, psLinkLoss));
    }
}

TEST(IskraEndToEndTest, UzsgPriceRetriedUntilTaken)
{
    IskraStation station("iskra_uzsg_price", 52, {1}, {{1, 1, rtl::Currency::FromDouble(48.50)}});
    TScenarioRunner& r = station.Runner();
    station.Sim().SetIgnorePrice(1, true);
    r.Controller(0).PostActivate(r.Controller(0).Price());
    ASSERT_TRUE(r.CycleUntilState(0, psIdle));
    const auto priceOrders = [&station] {
        int n = 0;
        for (const auto& o : station.Sim().Orders(1)) n += o.rfind("8:15:", 0) == 0;
        return n;
    };
    // A poll the loaded line lost sends nothing: wait for the orders.
    for (int i = 0; i < 20 && priceOrders() < 2; ++i) r.Cycle();
    const int orders = priceOrders();
    EXPECT_GE(orders, 2) << "sent again at the next idle polls";
    EXPECT_FALSE(station.Controller(0).PriceWasSent());
    EXPECT_EQ(station.Sim().Model(1).Price(1), 0);
    station.Sim().SetIgnorePrice(1, false);
    for (int i = 0; i < 10 && !station.Controller(0).PriceWasSent(); ++i) r.Cycle();
    EXPECT_TRUE(station.Controller(0).PriceWasSent());
    EXPECT_EQ(station.Sim().Model(1).Price(1), 4850);
}

// УЗСГ: a running volume that grows faster than a dispenser delivers
// (above 0.75 ml a millisecond, each cycle being a second) is a misreading
// and is not taken while the delivery runs; the volume of the ended
// delivery is. Below that rate the running volume follows the dispenser.
TEST(IskraEndToEndTest, UzsgReadingsBeyondTheFlowRateAreNotTaken)
{
    struct Case {
        std::int32_t flow;  // ml a cycle
        bool follows;
    };
    const Case cases[] = {{900, false}, {600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        IskraStation station("iskra_uzsg_flow", 45, {1}, {{1, 1, rtl::Currency::FromDouble(50.0)}});
        ASSERT_TRUE(station.StartFilling(6000, c.flow));
        TScenarioRunner& r = station.Runner();
        ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
        std::vector<std::int32_t> running;
        for (const auto& p : r.Statuses(0)) {
            const std::int32_t v{p.dispensed};
            if (p.state == psOutput && v > 0 && (running.empty() || running.back() != v)) running.push_back(v);
        }
        if (c.follows) {
            EXPECT_GE(running.size(), 3u) << "the running volume grows with the dispenser";
        } else {
            EXPECT_LE(running.size(), 1u) << "only the first reading after the hold is taken";
        }
        for (std::int32_t v : running) EXPECT_LT(v, 6000);
        PumpStatus s;
        r.Controller(0).GetStatus(s);
        EXPECT_EQ(std::int32_t{s.dispensed}, 6000);
        EXPECT_EQ(station.Sim().Model(1).Volume(), 6000);
    }
}

}  // namespace
}  // namespace pumps::iskra

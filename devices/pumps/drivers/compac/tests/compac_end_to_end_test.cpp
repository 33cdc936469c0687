// Compac CNG dispensers end to end: a simulated dispenser on a
// pseudo-terminal at 2400 7E1, the driver from the table, its controller
// on the poller. Quantities are grams.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/compac/compac_controller.h"
#include "devices/pumps/drivers/compac/simulator/compac_simulator.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::compac {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LineFault;
using pumps::testing::TScenarioRunner;

// The port number in the table. The 61 that is passed to the runner as its first argument is the
// pump type, a separate number with the same value.
constexpr int kCom = 61;

// One simulated dispenser at address 1 with a driver and controller polling it. A test posts
// orders through the runner, turns the poller cycle by cycle, and then compares the controller's
// status with what the simulator received and holds.
class CompacStation {
public:
    explicit CompacStation(const std::string& name, const std::string& params = "to:100")
        : sim_({1}), table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath())
    {
        // Built in the body, once the table that leads port 61 to the simulator's terminal is in
        // place.
        runner_ = std::make_unique<TScenarioRunner>(
            61, params, kCom, std::vector<TScenarioRunner::Point>{{1, 1, Currency::FromDouble(25.0)}});
        // The clock is a fake, so each cycle moves it on by 100 ms itself.
        runner_->SetAfterCycle([] { FakeTime::AdvanceMs(100); });
    }
    ~CompacStation()
    {
        // The runner goes first, while the line it polls is still up.
        runner_.reset();
        sim_.Line().Stop();
    }
    TCompacSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    // Gives access to fields the base class does not declare, such as ErrorCount and Initialised;
    // the cast throws if the table produced another controller.
    TCompacCNGPumpController& Controller() { return dynamic_cast<TCompacCNGPumpController&>(runner_->Controller(0)); }
    PumpStatus Status()
    {
        PumpStatus s;
        runner_->Controller(0).GetStatus(s);
        return s;
    }
    bool Sent(const std::string& body)
    {
        // Compares whole bodies, from address to data, without "*T" and the check. The list grows
        // until ClearRequests, so a test clears it before looking for a request that may have gone
        // out earlier.
        const auto requests = sim_.Requests();
        return std::find(requests.begin(), requests.end(), body) != requests.end();
    }
    // Activated at 25.00 and idle.
    bool Ready()
    {
        runner_->Controller(0).PostActivate(Currency::FromDouble(25.0));
        if (!runner_->CycleUntilState(0, psIdle)) return false;
        runner_->Cycle(2);
        // Being idle is not enough: the dispenser itself has to hold the price, 25.00 as 2500
        // hundredths.
        return sim_.Model(1).Price(1) == 2500;
    }

private:
    // The order matters: the fakes are in place before the simulator and outlive it, and table_
    // needs the path of sim_ while it is being constructed.
    FakeTime time_;
    FakePacing pacing_;
    pumps::testing::FakeLineTiming timing_;
    TCompacSimulator sim_;
    pumps::testing::ComTable table_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(CompacEndToEndTest, FillingsByMassThroughTheTable)
{
    CompacStation station("compac_fillings");
    TScenarioRunner& r = station.Runner();
    EXPECT_EQ(r.Driver().GetTypeCode(), 61);
    EXPECT_EQ(r.Port().BaudRate(), 2400);
    EXPECT_EQ(r.Port().DataBits(), 7);
    EXPECT_EQ(r.Port().Parity(), core::kParityEven);
    station.Sim().SetTotaliser(1, 1000000);
    station.Sim().SetMeasurements(1, 20000, 125);
    ASSERT_TRUE(station.Ready());
    EXPECT_TRUE(station.Sent("1H3o"));

    struct Case {
        const char* name;
        PumpDose dose;
        std::int32_t flow;
        const char* preset;  // the preset request body
        std::int32_t grams;
    };
    PumpDose money = PumpDose::OfMoney(Currency::FromDouble(500.0));
    // The money dose also carries the quantity it comes to: 500.00 at 25.00 is 20 kg, 20000 in the
    // gram unit.
    money.volume = Millilitres(20000);
    // The first dose comes to 2 * 25 = 50 and fits a money preset. The last comes to 1250, beyond
    // the 999 that two digits and a leading one can hold, so it goes as a quantity of 5000 tens of
    // grams.
    const Case cases[] = {
        {"2 kg: a money preset of 50", PumpDose::OfVolume(Millilitres(2000)), 700, "1H1$$50%", 2000},
        // Two digits and the third as the most significant one.
        {"500.00 at 25.00: 20 kg", money, 3000, "1H1$$005", 20000},
        {"50 kg: a quantity preset", PumpDose::OfVolume(Millilitres(50000)), 7000, "1H1ql05000%", 50000},
    };
    std::int64_t totaliser = 1000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station.Sim().ClearRequests();
        station.Sim().SetFlow(1, c.flow);
        r.ClearObserved();
        r.Controller(0).PostStart(1, c.dose);
        ASSERT_TRUE(r.CycleUntilState(0, psStarting));
        // The nozzle stays down for two more cycles, so the preset has to wait for the lift below.
        r.Cycle(2);
        station.Sim().Lift(1, 1);
        ASSERT_TRUE(r.CycleUntilState(0, psOutput));
        EXPECT_TRUE(station.Sent(c.preset));
        EXPECT_TRUE(station.Sent("1H1AH1%"));
        ASSERT_TRUE(r.CycleUntilState(0, psOutputComplete));
        PumpStatus s = station.Status();
        EXPECT_EQ(std::int32_t{s.dispensed}, c.grams);
        EXPECT_EQ(station.Sim().Model(1).Volume(), c.grams);
        // The flow is a fraction of the dose, 700 grams a poll out of 2000 in the first case, so
        // polls in mid-sale must show a quantity between zero and the full dose.
        bool running = false;
        for (const auto& p : r.Statuses(0))
            running = running || (p.state == psOutput && p.dispensed > 0 && p.dispensed < c.grams);
        EXPECT_TRUE(running);
        // The simulator was given 125 tenths, which reads as 12.5 with one digit.
        EXPECT_DOUBLE_EQ(double{s.value1}, 12.5);
        EXPECT_EQ(int{s.value1Digits}, 1);
        EXPECT_EQ(StatusUnit(s.value1Unit), "кг/мин");
        EXPECT_DOUBLE_EQ(double{s.value2}, 20000);
        EXPECT_EQ(StatusUnit(s.value2Unit), "кПа");
        station.Sim().Hang(1);
        r.Controller(0).SetRequest(prReset);
        ASSERT_TRUE(r.CycleUntilState(0, psIdle));
        // The total carries over from case to case: 1002000, 1022000 and then 1072000. The
        // dispenser reports tens of grams, and as these doses are multiples of ten nothing is
        // lost.
        totaliser += c.grams;
        r.Controller(0).AcquireCounter();
        // AcquireCounter places the request; the totaliser is compared once the counter reports
        // ready.
        ASSERT_TRUE(r.CycleUntil(0, [](const PumpStatus& p) { return p.counterState == pcsReady; }));
        EXPECT_EQ(std::int64_t{station.Status().totaliser}, totaliser);
    }

    // A stop takes the authorisation back; the sale ends short of its dose.
    station.Sim().SetFlow(1, 300);
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput));
    r.Cycle(2);
    r.Controller(0).PostStop();
    ASSERT_TRUE(r.CycleUntilState(0, psStopped));
    const PumpStatus s = station.Status();
    EXPECT_GT(std::int32_t{s.dispensed}, 0);
    EXPECT_LT(std::int32_t{s.dispensed}, 9000);
    // Both sides have to agree on the final quantity, including what flowed before the stop took
    // effect.
    EXPECT_EQ(std::int32_t{s.dispensed}, station.Sim().Model(1).Volume());
    station.Sim().Hang(1);
    r.Controller(0).SetRequest(prReset);
    EXPECT_TRUE(r.CycleUntilState(0, psIdle));
    EXPECT_EQ(r.Port().reopens, 0);
    EXPECT_EQ(station.Sim().Line().IgnoredChunks(), 0);
}

// Prices with two decimals on both sides, written by the most significant
// digit rule: the request's data and the price the dispenser then holds.
TEST(CompacEndToEndTest, PricesGoInTheirDigits)
{
    const struct {
        double price;
        const char* request;
        std::int64_t held;
    } cases[] = {
        {12.34, "1H8GG2341", 1234},
        {1.05, "1H8GG105%", 105},
        {0.05, "1H8GG005%", 5},
        {99.99, "1H8GG9999", 9999},
    };
    CompacStation station("compac_prices");
    TScenarioRunner& r = station.Runner();
    ASSERT_TRUE(station.Ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        station.Sim().ClearRequests();
        r.Controller(0).PostSetPrice(Currency::FromDouble(c.price));
        // The price goes out on one of the poller's next turns, so the loop waits for the
        // dispenser to hold it, for 20 cycles at most.
        for (int i = 0; i < 20 && station.Sim().Model(1).Price(1) != c.held; ++i) r.Cycle();
        EXPECT_EQ(station.Sim().Model(1).Price(1), c.held);
        EXPECT_TRUE(station.Sent(c.request));
        EXPECT_EQ(int{station.Status().state}, int{psIdle});
    }
}

TEST(CompacEndToEndTest, TenFailuresOrTimeoutsLoseTheLink)
{
    // Silence, or well-formed answers that echo another mode or
    // authorisation than the request carried.
    struct Case {
        const char* name;
        const char* folder;
        char echoMode;
        char echoAuth;
    };
    const Case cases[] = {
        {"time-outs", "compac_silence", 0, 0},
        {"answers echoing another authorisation", "compac_echo", 0, '9'},
        {"answers echoing another mode", "compac_echo_mode", 'A', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool silent = c.echoMode == 0 && c.echoAuth == 0;
        // A new station for each case, so the failure count starts from zero.
        CompacStation station(c.folder);
        TScenarioRunner& r = station.Runner();
        ASSERT_TRUE(station.Ready());
        if (silent) {
            station.Sim().Line().InjectFault(LineFault::Silence, 1000000);
        } else {
            station.Sim().SetEchoMode(c.echoMode);
            station.Sim().SetEchoAuth(c.echoAuth);
        }
        // Each cycle makes one failed transaction. Nine of them leave the state alone, and the
        // tenth reaches kLinkLostFailures.
        for (int failure = 1; failure <= 9; ++failure) {
            r.Cycle();
            EXPECT_EQ(int{station.Status().state}, int{psIdle}) << failure;
            EXPECT_EQ(station.Controller().ErrorCount, failure);
        }
        EXPECT_TRUE(r.CycleUntilState(0, psNoLink, 3));
        // Further failures keep the link reported lost.
        r.Cycle(2);
        EXPECT_EQ(int{station.Status().state}, int{psNoLink});
        if (silent) {
            station.Sim().Line().ClearFault();
        } else {
            station.Sim().SetEchoMode(0);
            station.Sim().SetEchoAuth(0);
        }
        EXPECT_TRUE(r.CycleUntilState(0, psIdle, 5));
        // Good answers have cleared the count, so the next loss again takes ten failures in a row.
        EXPECT_EQ(station.Controller().ErrorCount, 0);
    }
}

TEST(CompacEndToEndTest, PriceOutOfReachAndDispenserFaults)
{
    CompacStation station("compac_faults");
    TScenarioRunner& r = station.Runner();
    ASSERT_TRUE(station.Ready());
    // 100.00 is 10000 hundredths, one more than the 9999 that three digits and a leading one can
    // carry. The controller reports an error and the dispenser keeps its old price.
    r.Controller(0).PostSetPrice(Currency::FromDouble(100.0));
    EXPECT_TRUE(r.CycleUntilState(0, psError));
    EXPECT_EQ(r.Controller(0).GetErrorText(), "PC!");
    EXPECT_EQ(station.Sim().Model(1).Price(1), 2500);

    // A dispenser that lost its set-up ("?") has the start-up requests
    // again, then its fault cleared with authorisation "9".
    CompacStation fresh("compac_startup");
    ASSERT_TRUE(fresh.Ready());
    // Ready has already sent the start-up requests once; without clearing them the check for
    // "1H3o" would pass on the old one.
    fresh.Sim().ClearRequests();
    fresh.Sim().ForceStatus(1, '?');
    fresh.Runner().Cycle(4);
    EXPECT_TRUE(fresh.Sent("1H3o"));
    EXPECT_TRUE(fresh.Sent("1H9Q"));
    EXPECT_TRUE(fresh.Controller().Initialised);
    EXPECT_EQ(int{fresh.Status().state}, int{psIdle});

    CompacStation other("compac_fault_code");
    ASSERT_TRUE(other.Ready());
    // The code is set before the status is forced, so the first poll that sees "e" can read 26. It
    // crosses the line as hexadecimal 1A, written "E1:%", and has to come out in decimal.
    other.Sim().SetErrorCode(1, 26);
    other.Sim().ForceStatus(1, 'e');
    EXPECT_TRUE(other.Runner().CycleUntilState(0, psError));
    EXPECT_EQ(other.Runner().Controller(0).GetErrorText(), "CNG-26");
}

}  // namespace
}  // namespace pumps::compac

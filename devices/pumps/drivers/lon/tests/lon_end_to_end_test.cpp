// The Scheidt&Bachmann (34) and Tokheim (35) LON drivers end to end: the
// driver from the table, its controller on the poller, the real adapter
// thread and dispenser driver, and a simulated IFSF dispenser on the
// simulated LON network. Every pass of the poller is half a second of the
// test clock.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "devices/pumps/drivers/lon/sb_lon_controller.h"
#include "devices/pumps/drivers/lon/tests/lon_station.h"
#include "devices/pumps/drivers/lon/tokheim_lon_controller.h"
#include "platform/rtl/format.h"

namespace pumps::lon::testing {
namespace {

using pumps::testing::FakeTime;

const char* kFp = "21";

std::string TypeName(int type) { return type == 34 ? "S&B" : "Tokheim"; }

// The drivers' log of a failed test, to read what the dispenser was told.
class FailureLog {
public:
    FailureLog() : capture_(core::kLogLevelFullLog) {}
    ~FailureLog()
    {
        if (!::testing::Test::HasFailure()) return;
        for (const auto& line : capture_.Lines()) std::cerr << line << "\n";
    }
    int Count(const std::string& part) { return capture_.Count(part); }

private:
    pumps::testing::LogCapture capture_;
};

// What every IFSF dispenser must do, for both types: initialisation with
// an old payable transaction cleared, a volume and a money fuelling with
// the price and the preset written, the nozzle to be hung after the
// output, totals, a stop, and a silent dispenser whose fuelling ends,
// once it speaks again, with the volume it delivered meanwhile.
void StandardScript(int type, LonStation::Through through = LonStation::Through::Process)
{
    SCOPED_TRACE(TypeName(type));
    FailureLog log;
    LonStation st(
        type, "", 1,
        [](TIfsfDispenserSim& d) {
            d.LastSequence = 41;
            d.AddTransaction(41, 2, 1500);
            d.SetTotal(1, 123000);
        },
        through);
    ASSERT_TRUE(st.Ready());
    EXPECT_EQ(st.Runner().Driver().GetTypeCode(), type);

    // Initialisation: the station takes the fuelling point, the old
    // transaction is cleared, the point opened.
    ASSERT_TRUE(st.Activate()) << "states " << int{st.Status().state};
    EXPECT_EQ(st.Sim().FpState(), 3);
    const auto owner = st.Written(kFp, 22);
    ASSERT_FALSE(owner.empty());
    EXPECT_EQ(owner.back().Address, 0x0102) << "subnet 2, node 1";
    EXPECT_EQ(st.Written("00", 11).size(), 1u) << "the station is a recipient";
    EXPECT_EQ(st.Sim().Cleared(), std::vector<int>{41});
    EXPECT_GE(log.Count(type == 34 ? "Initializing OK" : "Manufacturer: SIM"), 1);

    // By volume.
    st.Sim().SetFlow(250);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(2000))));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, 2000);
    EXPECT_TRUE(st.SawRunningVolume(2000)) << "the running volume came from Current_Volume";
    EXPECT_DOUBLE_EQ(st.Sim().Price(1), 48.50);
    ASSERT_FALSE(st.Written(kFp, 28).empty());
    EXPECT_DOUBLE_EQ(st.Written(kFp, 28).back().Real, 2.0);
    EXPECT_EQ(st.Controller().NozzlePosition, nsMustDown) << "still lifted after the output";
    ASSERT_TRUE(st.Finish());
    EXPECT_EQ(st.Sim().Cleared().back(), 42) << "the fuelling's transaction read and cleared";
    EXPECT_EQ(st.Controller().NozzlePosition, nsDown);
    st.Controller().AcquireCounter();
    ASSERT_TRUE(st.Runner().CycleUntil(0, [](const PumpStatus& s) { return s.counterState == pcsReady; }));
    EXPECT_EQ(std::int64_t{st.Status().totaliser}, 125000);

    // By money: 97.00 at 48.50 is 2 litres.
    PumpDose money = PumpDose::OfMoney(rtl::Currency::FromDouble(97.0));
    money.volume = Millilitres(2000);
    ASSERT_TRUE(st.StartAndLift(money));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, 2000);
    ASSERT_FALSE(st.Written(kFp, 27).empty());
    EXPECT_DOUBLE_EQ(st.Written(kFp, 27).back().Real, 97.0);
    ASSERT_TRUE(st.Finish());

    // A stop short of the dose.
    st.Sim().SetFlow(300);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(9000))));
    st.Runner().Cycle(2);
    st.Controller().PostStop();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped));
    EXPECT_GT(std::int32_t{st.Status().dispensed}, 0);
    EXPECT_LT(std::int32_t{st.Status().dispensed}, 9000);
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, st.Sim().Volume());
    ASSERT_TRUE(st.Finish());

    // A dispenser that falls silent mid-fuelling and ends it meanwhile.
    st.Sim().SetFlow(200);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(3000))));
    st.Sim().SetSilent(true);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psLinkLoss, 40));
    EXPECT_EQ(int{st.Status().savedState}, psOutput);
    st.Runner().Cycle(20);
    EXPECT_EQ(st.Sim().FpState(), 3) << "the dispenser finished alone";
    EXPECT_EQ(int{st.Status().state}, psLinkLoss);
    st.Sim().SetSilent(false);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete, 60));
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, 3000);
    EXPECT_EQ(st.Sim().Volume(), 3000);
    ASSERT_TRUE(st.Finish());
    if (st.FarEnd() != nullptr) {
        EXPECT_GT(st.FarEnd()->FramesIn(), 50) << "the station's frames went over the terminal";
        EXPECT_GT(st.FarEnd()->FramesOut(), 50) << "and the network's came back over it";
    }
}

TEST(LonEndToEndTest, StandardScriptSchedtBachmann) { StandardScript(34); }

TEST(LonEndToEndTest, StandardScriptTokheim) { StandardScript(35); }

// The same through the WLDV32 adapter class: the adapter library carries
// the interface frames over a pseudo-terminal to the network.
TEST(LonEndToEndTest, StandardScriptsOverThePseudoTerminal)
{
    StandardScript(34, LonStation::Through::Pty);
    StandardScript(35, LonStation::Through::Pty);
}

// A dispenser that overshoots the preset: beyond 10 ml the output ends in
// pending overflow with the dose as its volume.
TEST(LonEndToEndTest, OverflowAndCompletion)
{
    struct Case {
        int type;
        std::int64_t overshoot;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    };
    const Case cases[] = {
        {34, 15, psPendingOverflow, 10000, 15},
        {34, 9, psOutputComplete, 10009, 0},
        {35, 15, psPendingOverflow, 10000, 15},
        {35, 9, psOutputComplete, 10009, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::Format("%s +%d", {TypeName(c.type), static_cast<int>(c.overshoot)}));
        LonStation st(c.type, "", 1, [&](TIfsfDispenserSim& d) { d.Overshoot = c.overshoot; });
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        st.Sim().SetFlow(2500);
        ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(10000))));
        ASSERT_TRUE(st.Runner().CycleUntilState(0, c.state));
        EXPECT_EQ(std::int32_t{st.Status().dispensed}, c.dispensed);
        EXPECT_EQ(st.Controller().OverflowVolume, c.overflow);
    }
}

// A fuelling point back at IDLE without its transaction: the controller
// waits 5 s, takes Current_Volume and clears the last two buffers, the
// count wrapping below 1 to 9999.
TEST(LonEndToEndTest, IdleWithoutTransactionWaitsThenClearsTheLastTwo)
{
    FailureLog log;
    LonStation st(34, "", 1, [](TIfsfDispenserSim& d) { d.LastSequence = 9998; });
    ASSERT_TRUE(st.Ready());
    ASSERT_TRUE(st.Activate());
    st.Sim().With([](TIfsfDispenserSim& d) { d.ReportTransactions = false; });
    st.Sim().SetFlow(800);
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(4000))));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().FpState() == 3; }));
    const std::int64_t idle = FakeTime::Nanos();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
    EXPECT_GE((FakeTime::Nanos() - idle) / 1000000, 5000) << "waited for a transaction first";
    EXPECT_EQ(std::int32_t{st.Status().dispensed}, 4000) << "the volume from Current_Volume";
    EXPECT_EQ(log.Count("5.1.1: Xp T9999"), 1);
    EXPECT_EQ(log.Count("5.1.1: Xp T9998"), 1);
    const auto cleared = st.Sim().Cleared();
    ASSERT_EQ(cleared.size(), 2u);
    EXPECT_EQ(cleared[0], 9999);
    EXPECT_EQ(cleared[1], 9998);

    // The transaction in time is cleared with its own line.
    st.Sim().With([](TIfsfDispenserSim& d) { d.ReportTransactions = true; });
    ASSERT_TRUE(st.Finish());
    ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(4000))));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
    EXPECT_EQ(log.Count("5.1.1: Xc T1"), 1);
}

// No heartbeat for three intervals loses the link of an idle dispenser;
// the next one brings it back.
TEST(LonEndToEndTest, HeartbeatGapLosesTheLink)
{
    for (int type : {34, 35}) {
        SCOPED_TRACE(TypeName(type));
        pumps::testing::LogCapture log(core::kLogLevelDefault);
        LonStation st(type, "");
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        st.Sim().SetHeartbeats(false);
        const std::int64_t quiet = FakeTime::Nanos();
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psNoLink, 60));
        // The last heartbeat came at most one interval before the quiet.
        const std::int64_t waited = (FakeTime::Nanos() - quiet) / 1000000;
        EXPECT_GT(waited, 15000 - 5000);
        EXPECT_LE(waited, 15000 + 2 * kCycleMs);
        EXPECT_EQ(log.Count("No heartbeat"), 1);
        st.Sim().SetHeartbeats(true);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psIdle, 60));
    }
}

// The price factor: S&B scales the price only, Tokheim the price and the
// amount of a money preset.
TEST(LonEndToEndTest, PriceFactors)
{
    struct Case {
        int type;
        const char* params;
        double price;   // written for 45.50
        double amount;  // written for 500.00
    };
    const Case cases[] = {
        {34, "pf:0.01", 0.455, 500.0},
        {35, "pm:10;pd:1000;pf:3;am", 0.455, 5.0},
        {35, "pf:0,1;am", 4.55, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        FailureLog log;
        LonStation st(c.type, c.params);
        ASSERT_TRUE(st.Ready());
        st.Controller().PostActivate(rtl::Currency::FromDouble(45.50));
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psIdle, 200));
        PumpDose money = PumpDose::OfMoney(rtl::Currency::FromDouble(500.0));
        money.volume = Millilitres(10990);
        st.Sim().SetFlow(100);
        st.Controller().PostStart(1, money);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psStarting));
        st.Sim().Lift(1);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput));
        EXPECT_NEAR(st.Sim().Price(1), c.price, 1e-9);
        ASSERT_FALSE(st.Written(kFp, 27).empty());
        EXPECT_NEAR(st.Written(kFp, 27).back().Real, c.amount, 1e-9);
    }
}

// What the initialisation puts right: a fuelling point another controller
// holds is given back to the dispenser first, then taken; a product whose
// number is not its place is renumbered through 0 while every fuelling
// point is closed.
TEST(LonEndToEndTest, InitialisationPutsTheDispenserRight)
{
    for (int type : {34, 35}) {
        SCOPED_TRACE(TypeName(type));
        FailureLog log;
        LonStation st(type, "", 1, [](TIfsfDispenserSim& d) {
            TIfsfValue other;
            other.Address = 0x0703;  // subnet 3, node 7
            d.Store(MakeDbAddress({0x21}), 22, other);
            TIfsfValue number;
            number.Int = 7;
            d.Store(MakeDbAddress({0x41}), 2, number);
        });
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        const auto owners = st.Written(kFp, 22);
        ASSERT_EQ(owners.size(), 2u);
        EXPECT_EQ(owners[0].Address, 0x0501) << "the dispenser itself, node 5 of subnet 1";
        EXPECT_EQ(owners[1].Address, 0x0102) << "then the station";
        const auto numbers = st.Written("41", 2);
        ASSERT_EQ(numbers.size(), 2u);
        EXPECT_EQ(numbers[0].Int, 0);
        EXPECT_EQ(numbers[1].Int, 1);
        EXPECT_EQ(st.Sim().FpState(), 3) << "opened after";
    }
}

// A start without a dose: S&B presets 999 litres, Tokheim its fill-up
// volume (999.99 litres unless ud says otherwise); the output ends when the
// nozzle is hung.
TEST(LonEndToEndTest, FillUpStarts)
{
    struct Case {
        int type;
        const char* params;
        double preset;
    };
    const Case cases[] = {{34, "", 999.0}, {35, "", 999.99}, {35, "ud:50000", 50.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::Format("%s %s", {TypeName(c.type), std::string(c.params)}));
        FailureLog log;
        LonStation st(c.type, c.params);
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        st.Sim().SetFlow(400);
        PumpDose full = PumpDose::OfVolume(Millilitres(0));
        full.limited = false;
        ASSERT_TRUE(st.StartAndLift(full));
        ASSERT_FALSE(st.Written(kFp, 28).empty());
        EXPECT_NEAR(st.Written(kFp, 28).back().Real, c.preset, 1e-9);
        ASSERT_TRUE(st.Runner().CycleUntil(0, [](const PumpStatus& s) { return s.dispensed >= 2000; }));
        st.Sim().Hang();
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
        EXPECT_EQ(std::int32_t{st.Status().dispensed}, st.Sim().Volume());
    }
}

// A running volume that falls: Tokheim shows it as the dispenser gives it,
// S&B keeps the larger one it had.
TEST(LonEndToEndTest, AFallingRunningVolume)
{
    struct Case {
        int type;
        std::int32_t shown;
    };
    for (const Case c : {Case{34, 1500}, Case{35, 1200}}) {
        SCOPED_TRACE(TypeName(c.type));
        FailureLog log;
        LonStation st(c.type, "");
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        st.Sim().SetFlow(300);
        ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(9000))));
        ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus& s) { return s.dispensed >= 1500; }));
        st.Sim().SetFlow(0);
        st.Sim().SetVolume(1500);
        ASSERT_TRUE(st.Runner().CycleUntil(0, [](const PumpStatus& s) { return s.dispensed == 1500; }));
        st.Sim().SetVolume(1200);
        st.Runner().Cycle(6);
        EXPECT_EQ(std::int32_t{st.Status().dispensed}, c.shown);
    }
}

// The S&B keys that shape the end of an output: rpc closes the fuelling
// point once after it, cpt:0 keeps the previous transactions.
TEST(LonEndToEndTest, SchedtBachmannEndOfOutputKeys)
{
    struct Case {
        const char* params;
        bool reported;
        size_t closes;
        size_t cleared;
    };
    const Case cases[] = {
        {"", true, 0, 1}, {"rpc", true, 1, 1}, {"", false, 0, 2}, {"cpt:0", false, 0, 0}, {"cpt:1", false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::Format("%s %s", {std::string(c.params), std::string(c.reported ? "reported" : "silent")}));
        FailureLog log;
        LonStation st(34, c.params, 1, [&](TIfsfDispenserSim& d) { d.ReportTransactions = c.reported; });
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        st.Sim().SetFlow(500);
        ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(2000))));
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
        st.Runner().Cycle(6);
        EXPECT_EQ(std::int32_t{st.Status().dispensed}, 2000);
        EXPECT_EQ(st.Written(kFp, 61).size(), c.closes) << "Close_FP";
        EXPECT_EQ(st.Sim().Cleared().size(), c.cleared);
        EXPECT_EQ(st.Sim().FpState(), 3) << "open again";
    }
}

// Tokheim's start-up and start keys: dct leaves the old transaction, sfm
// gives a dispenser without fuelling modes its count, an writes the
// allowed nozzles before the start.
TEST(LonEndToEndTest, TokheimStartKeys)
{
    FailureLog log;
    {
        LonStation st(35, "dct;sfm;an:03", 1, [](TIfsfDispenserSim& d) {
            d.LastSequence = 17;
            d.AddTransaction(17, 2, 1000);
            d.FuellingModes = 0;
        });
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        EXPECT_TRUE(st.Sim().Cleared().empty()) << "dct";
        const auto modes = st.Written("01", 3);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].Int, 8);
        st.Sim().SetFlow(400);
        ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(1000))));
        const auto mask = st.Written(kFp, 25);
        ASSERT_EQ(mask.size(), 1u);
        EXPECT_EQ(mask[0].Int, 3);
        EXPECT_GE(log.Count("5.1.1: ANM 03"), 1);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete));
        EXPECT_EQ(log.Count("5.1.1: X T0018"), 1) << "the fuelling's own transaction";
    }
    {
        LonStation st(35, "", 1, [](TIfsfDispenserSim& d) { d.AddTransaction(17, 3, 1000); });
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate());
        EXPECT_EQ(st.Sim().Cleared(), std::vector<int>{17}) << "a locked transaction is cleared too";
        EXPECT_EQ(log.Count("5.1.1: X T0017"), 1);
        EXPECT_TRUE(st.Written("01", 3).empty()) << "no sfm, no count written";
    }
}

// Two nozzles of one fuelling point: one dispenser driver and one
// initialisation; the lifted nozzle's controller delivers and closes the
// transaction with its volume, the other stays idle and leaves the
// fuelling alone.
TEST(LonEndToEndTest, TwoNozzlesOfOnePoint)
{
    for (int type : {34, 35}) {
        SCOPED_TRACE(TypeName(type));
        FailureLog log;
        LonStation st(type, "", 2);
        ASSERT_TRUE(st.Ready());
        ASSERT_TRUE(st.Activate(0));
        ASSERT_TRUE(st.Activate(1));
        EXPECT_EQ(st.Ifsf(0).DspDriver, st.Ifsf(1).DspDriver);
        if (type == 34) {
            EXPECT_EQ(log.Count("Initializing OK"), 1) << "one initialisation for both";
        }
        st.Sim().SetFlow(400);
        ASSERT_TRUE(st.StartAndLift(PumpDose::OfVolume(Millilitres(2000)), 2, 1));
        ASSERT_TRUE(st.Runner().CycleUntilState(1, psOutputComplete));
        EXPECT_EQ(std::int32_t{st.Status(1).dispensed}, 2000);
        EXPECT_EQ(int{st.Status(0).state}, psIdle);
        EXPECT_EQ(st.Controller(0).GetLiftedNozzle(), 12) << "nozzle 2 of fuelling point 1";
        EXPECT_EQ(st.Sim().Total(2), 2000);
        EXPECT_TRUE(st.Written(kFp, 64).empty()) << "the idle nozzle's controller suspended nothing";
        EXPECT_TRUE(st.Written(kFp, 63).empty()) << "nor terminated";
        ASSERT_TRUE(st.Finish(1));
    }
}

}  // namespace
}  // namespace pumps::lon::testing

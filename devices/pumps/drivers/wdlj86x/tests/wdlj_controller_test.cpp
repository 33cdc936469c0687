// The LJ86X connection and controller: the order amount, the line keys,
// the refused addresses and nozzles, a wrong nozzle during a job, an
// overflow, the dispenser's error character, the prices written again
// after failures (but not into a running filling), and connections that
// go with their own driver only.
#include <gtest/gtest.h>

#include <memory>

#include "devices/pumps/port_address_key.h"
#include "wdlj_test_support.h"

namespace pumps::wdlj {
namespace {

using pumps::testing::LogCapture;

// A scripted port not yet opened, as drivers find their ports (settings
// are kept for the opening).
class ScriptPort : public pumps::testing::ScriptPort {
public:
    bool IsOpened() const override { return false; }
};
using testing::Point;
using testing::WdljStation;

PumpControllerDesc Desc(int address, int nozzle, double price = 50.0)
{
    PumpControllerDesc d;
    d.number = 1;
    d.fuelingPoint = 1;
    d.address = address;
    d.nozzle = nozzle;
    d.price = rtl::Currency::FromDouble(price);
    return d;
}

// Tests the condition before each cycle and once more after the last, so a condition that already
// holds costs no cycle and one met by the last cycle still counts.
template <typename F>
bool CycleUntil(WdljStation& st, F&& done, int limit = 40)
{
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        st.Runner().Cycle();
    }
    return done();
}

TEST(WdljControllerTest, OrderAmount)
{
    struct Case {
        const char* name;
        bool limited, byMoney;
        std::int32_t dose;
        double money, price, expected;
    };
    const Case cases[] = {
        {"10 l at 45.50", true, false, 10000, 0, 45.50, 455.00},
        {"1.234 l at 45.50 (56.147 rounds)", true, false, 1234, 0, 45.50, 56.147},
        {"money order", true, true, 2000, 123.45, 50.0, 123.45},
        {"open order", false, false, 0, 0, 50.0, 9999.99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Connections outlive the loop's local variables in a shared registry, and each case uses
        // address 1 again, so the registry is emptied first.
        ClearConnections();
        ScriptPort port;
        TWDLJ86XPumpDriver driver(&port, "");
        auto* k = dynamic_cast<TWDLJ86XPumpController*>(driver.CreateController(Desc(1, 1, c.price)));
        ASSERT_NE(k, nullptr);
        k->Limited = c.limited;
        k->ByMoney = c.byMoney;
        k->Dose = c.dose;
        k->DoseAmount = rtl::Currency::FromDouble(c.money);
        // A volume order is priced from its dose: 1234 ml at 45.50 gives 56.147. The money order
        // must ignore its dose (2000 ml at 50 would give 100), and the open order gives the fixed
        // 9999.99 whatever the price.
        EXPECT_EQ(k->OrderAmount(), rtl::Currency::FromDouble(c.expected));
    }
    ClearConnections();
}

TEST(WdljControllerTest, LineKeys)
{
    struct Case {
        std::string params;
        std::int32_t baud;
        bool mirror;
        int logLines;
    };
    const Case cases[] = {
        {"", 9600, false, 0},
        {"baud:19200", 19200, false, 0},
        {"baud:fast", 9600, false, 1},
        {"hm", 9600, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // The capture must exist before the driver, because the keys are read, and a bad baud is
        // logged, while the driver is being constructed.
        LogCapture log(core::kLogLevelLog);
        core::TComPort port;
        TWDLJ86XPumpDriver driver(&port, c.params);
        // An unreadable baud leaves the default of 9600 in force and costs one log line; it does
        // not stop the driver from being made.
        EXPECT_EQ(port.BaudRate(), c.baud);
        EXPECT_EQ(port.Parity(), core::kParityOdd);
        EXPECT_EQ(port.StopBits(), core::kStopBitsOne);
        EXPECT_EQ(port.DataBits(), 8);
        EXPECT_EQ(port.ReadTotalTimeout(), 1000);
        EXPECT_EQ(port.HasMirror(), c.mirror);
        EXPECT_EQ(log.Count("error on handling baud param"), c.logLines);
        EXPECT_EQ(driver.GetMaxDose().ToInt32(), 999990);
    }
}

TEST(WdljControllerTest, AddressesAndNozzlesTheFramesCannotHoldAreRefused)
{
    struct Case {
        int address, nozzle;
        bool refused;
    };
    // Both ends of each range are tried from either side. The frames hold the address index in a
    // low nibble (0 to 15, so addresses 1 to 16) and prices for five grades.
    const Case cases[] = {{1, 1, false}, {16, 5, false}, {0, 1, true}, {17, 1, true}, {1, 0, true}, {1, 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + "." + std::to_string(c.nozzle));
        ClearConnections();
        ScriptPort port;
        TWDLJ86XPumpDriver driver(&port, "");
        bool refused = false;
        try {
            // Only EDriverError counts as a refusal; another exception type would escape the catch
            // and fail the test.
            driver.CreateController(Desc(c.address, c.nozzle));
        } catch (const core::EDriverError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
    }
    ClearConnections();
}

TEST(WdljControllerTest, ConnectionsGoWithTheirOwnDriver)
{
    ClearConnections();
    ScriptPort portA;
    // The port number is part of the connection key, so different numbers keep address 1 on port A
    // apart from address 1 on port B.
    portA.SetComNumber(3);
    ScriptPort portB;
    portB.SetComNumber(4);
    auto driverA = std::make_unique<TWDLJ86XPumpDriver>(&portA, "");
    auto driverB = std::make_unique<TWDLJ86XPumpDriver>(&portB, "");
    driverA->CreateController(Desc(1, 1));
    auto* b = dynamic_cast<TWDLJ86XPumpController*>(driverB->CreateController(Desc(1, 1)));
    driverB->CreateController(Desc(2, 1));
    // One connection for port A and two for port B.
    ASSERT_EQ(ConnectionCount(), 3);
    driverA.reset();
    EXPECT_EQ(ConnectionCount(), 2);
    const std::int32_t keyB = MakePortAddressKey(&portB, 1);
    // The count alone would not show which connections went; the lookup proves that the survivor
    // under this key is still the one B's controller uses.
    EXPECT_EQ(FindConnection(keyB), b->Connection);
    driverB.reset();
    EXPECT_EQ(ConnectionCount(), 0);
}

TEST(WdljControllerTest, WrongNozzleStopsTheJob)
{
    LogCapture log(core::kLogLevelLog);
    WdljStation st("wdlj_wrong_nozzle", "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 200);
    st.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    st.Sim().Lift(1, 1);
    // The nozzles are swapped only once the job has reached this state; swapping earlier would
    // test the start of a job instead.
    ASSERT_TRUE(CycleUntil(st, [&] { return st.Connection().JobState == 4; }));
    // The customer takes another nozzle before the preset arrives.
    st.Sim().Hang(1);
    st.Sim().Lift(1, 2);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopping));
    EXPECT_EQ(log.Count("1: остановка ввиду неправильного пистолета"), 1);
    // The controller's own state does not prove that the dispenser obeyed, so the model's phase is
    // checked as well.
    EXPECT_TRUE(CycleUntil(st, [&] { return st.Sim().Model(1).GetPhase() == pumps::testing::TDispenserModel::Phase::Completed; }));
    EXPECT_TRUE(st.Runner().CycleUntilState(0, psStopped));
}

TEST(WdljControllerTest, OverflowOfAFixedDoseStopsTheDispenser)
{
    WdljStation st("wdlj_overflow", "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    // Two flow steps of 1010 ml make 2020 ml, 20 over the ordered 2000. The end at 5000 keeps the
    // simulated dispenser from stopping by itself at the dose, so the driver has to stop it.
    st.Sim().SetFlow(1, 1010);
    st.Sim().SetEndAt(1, 5000);
    st.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psPendingOverflow));
    PumpStatus s;
    st.Controller().GetStatus(s);
    // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed field,
    // hence the local copy.
    const std::int32_t dispensed = s.dispensed;  // the record is packed
    // The reported volume is held at the ordered dose and the excess is kept apart: 2020 ml
    // delivered reads as 2000 plus an overflow of 20.
    EXPECT_EQ(dispensed, 2000);
    EXPECT_EQ(st.Controller().OverflowVolume, 20);
    // The dispenser was stopped at 2020 ml, short of its 5000.
    EXPECT_TRUE(CycleUntil(st, [&] { return st.Sim().Model(1).GetPhase() == pumps::testing::TDispenserModel::Phase::Completed; }));
    // Exactly two steps: the simulator handles the stop command before its flow step, so the poll
    // that carries the stop adds nothing.
    EXPECT_EQ(st.Sim().Model(1).Volume(), 2020);
}

TEST(WdljControllerTest, ErrorCharacterStopsTheFillingWithItsText)
{
    WdljStation st("wdlj_error_char", "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 200);
    st.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput));
    // Code 3 travels as the character 'C' in the next poll's answer, which the controller shows as
    // "WD-C".
    st.Sim().RaiseError(1, 3);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStoppedDueError));
    // The text is read while the controller is still in the error state, before the cycles that
    // take it on to psStopped.
    EXPECT_EQ(st.Controller().GetErrorText(), "WD-C");
    EXPECT_TRUE(st.Runner().CycleUntilState(0, psStopped));
}

TEST(WdljControllerTest, PricesWrittenAgainAfterFiveFailuresButNotIntoAFilling)
{
    struct Case {
        const char* name;
        bool filling;
    };
    const Case cases[] = {{"idle", false}, {"during a filling", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WdljStation st(std::string("wdlj_prices_") + (c.filling ? "filling" : "idle"), "", {Point(1, 1)});
        ASSERT_TRUE(st.Activate());
        if (c.filling) {
            // At 100 ml a poll the 9000 ml dose needs 90 polls, far more than this test runs, so
            // the filling cannot end by itself and let the prices through early.
            st.Sim().SetFlow(1, 100);
            st.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
            st.Sim().Lift(1, 1);
            ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput));
        }
        auto& conn = st.Connection();
        // Activation may already have sent prices, so the checks below count from here and not
        // from zero.
        const int before = st.Sim().PriceFrames();
        st.Device().SetSilent(true);
        // Five unanswered cycles are enough to mark the prices as unsent and to reopen the port
        // once.
        for (int i = 0; i < 5; ++i) st.Runner().Cycle();
        EXPECT_FALSE(conn.PricesSent);
        EXPECT_EQ(st.Runner().Port().reopens, 1);
        st.Device().SetSilent(false);
        st.Runner().Cycle(2);
        if (!c.filling) {
            // Exactly one more frame: the prices are repeated once after the recovery, not once
            // for each failed cycle.
            EXPECT_EQ(st.Sim().PriceFrames(), before + 1);
            continue;
        }
        // The filling goes on; the prices follow once it has ended.
        EXPECT_EQ(st.Sim().Model(1).GetPhase(), pumps::testing::TDispenserModel::Phase::Filling);
        EXPECT_EQ(st.Sim().PriceFrames(), before);
        // Stopping the filling removes what held the prices back; two cycles after psStopped the
        // single frame must have arrived.
        st.Controller().PostStop();
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped));
        st.Runner().Cycle(2);
        EXPECT_EQ(st.Sim().PriceFrames(), before + 1);
    }
}

TEST(WdljControllerTest, FaultyAnswersOnTheLineAreRefusedAndCounted)
{
    using pumps::testing::LineFault;
    struct Case {
        const char* name;
        LineFault fault;
    };
    const Case cases[] = {
        {"bad check", LineFault::BadCheck},     {"short frame", LineFault::ShortFrame},
        {"foreign address", LineFault::ForeignAddress}, {"garbage", LineFault::Garbage},
        {"late answer", LineFault::LateAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WdljStation st(std::string("wdlj_fault_") + std::to_string(static_cast<int>(c.fault)), "", {Point(1, 1)});
        ASSERT_TRUE(st.Activate());
        // The lifted nozzle gives a known status 'B' before the fault, so the change to 'A' after
        // the nozzle is hung can only come from an answer read after it.
        st.Sim().Lift(1, 1);
        st.Runner().Cycle(2);
        ASSERT_EQ(st.Connection().StatusChar, 'B');
        // One fault for one cycle, so the failure count must be exactly 1 whatever the kind of
        // fault.
        st.Sim().Line().InjectFault(c.fault, 1);
        st.Runner().Cycle();
        EXPECT_EQ(st.Connection().FailCount, 1);
        // The line recovers with the dispenser's own state (an answer later
        // than the next poll passes for that poll's: the line's answers
        // carry no sequence).
        st.Sim().Hang(1);
        st.Runner().Cycle(4);
        // A good answer clears the count, so earlier failures do not add up with later ones.
        EXPECT_EQ(st.Connection().FailCount, 0);
        EXPECT_EQ(st.Connection().StatusChar, 'A');
        EXPECT_EQ(st.Controller().State, psIdle);
    }
}

TEST(WdljControllerTest, AnswersMarkedTAreTakenWithoutTheirCheck)
{
    WdljStation st("wdlj_marked_t", "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    st.Sim().SetTestMarked(true);
    st.Sim().Lift(1, 1);
    st.Runner().Cycle(3);
    EXPECT_EQ(st.Connection().FailCount, 0);
    // A zero failure count could also mean that the answers were ignored; the lifted nozzle shows
    // that their contents were used although the check byte is spoiled.
    EXPECT_EQ(st.Controller().GetLiftedNozzle(), 1);
    // Unmarked answers with a wrong check are refused and counted.
    st.Sim().SetTestMarked(false);
    // Three faults cover the three cycles below, so no good answer comes between them to clear the
    // count.
    st.Sim().Line().InjectFault(pumps::testing::LineFault::BadCheck, 3);
    st.Runner().Cycle(3);
    EXPECT_EQ(st.Connection().FailCount, 3);
}

}  // namespace
}  // namespace pumps::wdlj

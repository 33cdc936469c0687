// The controller's rules: the end of a filling, the pulse volume, the
// driver keys, customer starts, statuses that lose the link, failures
// counted once, the adapter's identification at Open, and the direct
// RS-485I line with its impulse counter.
#include <gtest/gtest.h>

#include <memory>

#include "bachmann_test_support.h"
#include "devices/pumps/drivers/bachmann/bachmann_controller.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::bachmann {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::LogCapture;
using testing::BachmannStation;
using testing::Point;

// A scripted port whose purge and input clearing only count.
class ScriptPort : public pumps::testing::ScriptPort {
public:
    // Empty on purpose: bytes already queued by the script must survive the driver's purges.
    void PurgeComm() override {}
    void ClearInputBuffer() override {}
};

// A multiplexer channel with the impulse counter of its pulse input.
class FakeVexa4Channel : public ScriptPort {
public:
    // A channel that switches direction by itself needs no RTS handling and no waits around it.
    FakeVexa4Channel() { autoDirection = true; }
    bool IsVexa4() const override { return true; }
    std::int32_t HardwareVersion() override { return hardware; }
    std::int32_t ReadImpulseCounter() override { return impulses; }
    void ClearImpulseCounter() override
    {
        impulses = 0;
        ++clears;
    }
    std::int32_t GetChannelNumber() const override { return 5; }
    // The hardware version decides the mode: the cases below take 10 and 11 as RS-485I and 9 as an
    // older channel whose counter is not read.
    int hardware = 10;
    std::int32_t impulses = 0;
    int clears = 0;
};

// A driver of the type on a scripted port with one controller.
struct Rig {
    explicit Rig(const std::string& params, core::TComChannel* port = nullptr)
    {
        // Connections outlive a single driver in a common store. Clearing it here and in the
        // destructor keeps one case from meeting the connection, pulses and error counts of
        // another.
        ClearConnections();
        driver = std::make_unique<TBachmannPumpDriver>(port != nullptr ? port : &own, params);
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(50.0);
        controller = dynamic_cast<TBachmannPumpController*>(driver->CreateController(desc));
    }
    ~Rig()
    {
        // The driver goes first, while the connections it uses still exist; only then is the store
        // emptied.
        driver.reset();
        ClearConnections();
    }
    // Declared ahead of the driver, which keeps a pointer to it, so the port is destroyed after
    // the driver.
    ScriptPort own;
    std::unique_ptr<TBachmannPumpDriver> driver;
    TBachmannPumpController* controller = nullptr;
};

TEST(BachmannControllerTest, EndOfAFilling)
{
    struct Case {
        const char* name;
        bool limited, byMoney;
        std::int32_t dose, volume;
        std::uint8_t state;
        std::int32_t dispensed, overflow;
    };
    // Both slacks are 10 ml by default. A fixed dose may run over by exactly 10 and still be
    // complete; at 5011 the 11 ml become overflow and the dispensed volume is held at 5000. A
    // fixed dose that ends short gets no slack, so 4990 is a stop. A money order is complete down
    // to 20000 - 10 = 19990, and 19980 is a stop.
    const Case cases[] = {
        {"fixed dose 5000, 5011 ml", true, false, 5000, 5011, psPendingOverflow, 5000, 11},
        {"fixed dose 5000, 5010 ml", true, false, 5000, 5010, psOutputComplete, 5010, 0},
        {"fixed dose 5000, 4990 ml", true, false, 5000, 4990, psStopped, 4990, 0},
        {"money order 20000, 19990 ml", true, true, 20000, 19990, psOutputComplete, 19990, 0},
        {"money order 20000, 19980 ml", true, true, 20000, 19980, psStopped, 19980, 0},
        // Anywhere within the slack counts, not only its very edge.
        {"money order 20000, 19995 ml", true, true, 20000, 19995, psOutputComplete, 19995, 0},
        {"open order", false, false, 0, 12340, psOutputComplete, 12340, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig("");
        auto& k = *rig.controller;
        k.Limited = c.limited;
        k.ByMoney = c.byMoney;
        k.Dose = c.dose;
        k.OverflowVolume = 0;
        // Finish decides from the four fields set above and the final volume alone; no exchange on
        // the line takes part.
        k.Finish(c.volume);
        EXPECT_EQ(k.State, c.state);
        EXPECT_EQ(k.Dispensed, c.dispensed);
        EXPECT_EQ(k.OverflowVolume, c.overflow);
    }
}

TEST(BachmannControllerTest, PulseCountOneStepOffTheDoseIsTheDose)
{
    struct Case {
        std::int32_t dose, pulses, volume;
    };
    // Pulses count in steps of 10 ml. A reading of 4990 or 5010 is one step off 5000 and becomes
    // the dose; 4980 and 5020 are two steps off and stay. With dose 0 the same rule turns a single
    // pulse of 10 ml into 0.
    const Case cases[] = {{5000, 4990, 5000}, {5000, 5010, 5000}, {5000, 4980, 4980}, {5000, 5020, 5020}, {0, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pulses);
        Rig rig("");
        rig.controller->Dose = c.dose;
        rig.controller->Connection->Pulses = c.pulses;
        EXPECT_EQ(rig.controller->PulseVolume(), c.volume);
    }
}

TEST(BachmannControllerTest, DriverKeys)
{
    struct Case {
        std::string params;
        std::int64_t divisor;
        std::uint32_t capabilities;
        bool direct, variant;
        double factor;
        std::int32_t mo, mu;
    };
    // The divisor is held in ten-thousandths, so "2.5" is 25000 and one is 10000. The direct key
    // adds bit 0x80 to the capabilities (0x331 to 0x3B1), and the last row also loses bit 0x100
    // (0x2B1). That row writes its factor with a comma, which must read the same as a point.
    const Case cases[] = {
        {"", 10000, 0x331, false, false, 1.0, 10, 10},
        {"pd:2.5;mo:20;mu:30", 25000, 0x331, false, false, 1.0, 20, 30},
        // A divisor that is no number, zero or below counts as one.
        {"pd:abc", 10000, 0x331, false, false, 1.0, 10, 10},
        {"pd:0", 10000, 0x331, false, false, 1.0, 10, 10},
        {"pd:-2", 10000, 0x331, false, false, 1.0, 10, 10},
        {"direct", 10000, 0x3B1, true, false, 1.0, 10, 10},
        {"direct:0,5;npl;T10/3", 10000, 0x2B1, true, true, 0.5, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Rig rig(c.params);
        const auto& conn = *rig.controller->Connection;
        EXPECT_EQ(conn.PriceDivisor, c.divisor);
        EXPECT_EQ(rig.controller->Capabilities, c.capabilities);
        EXPECT_EQ(conn.Direct, c.direct);
        EXPECT_EQ(conn.Variant, c.variant);
        EXPECT_DOUBLE_EQ(conn.PulseFactor, c.factor);
        EXPECT_EQ(rig.controller->OverflowSlack, c.mo);
        EXPECT_EQ(rig.controller->MoneySlack, c.mu);
    }
}

TEST(BachmannControllerTest, LineSettingsOfBothTypes)
{
    struct Case {
        int code;
        std::string params;
        std::int32_t baud;
        bool mirror;
    };
    const Case cases[] = {{7, "", 2400, true}, {14, "", 9600, true}, {7, "nm", 2400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        core::TComPort port;
        // The two branches have different pointer types, so the second is wrapped as a pointer to
        // the base driver to give the expression one type.
        auto driver = c.code == 7 ? std::make_unique<TBachmannPumpDriver>(&port, c.params)
                                  : std::unique_ptr<TBachmannPumpDriver>(std::make_unique<THSBachmannPumpDriver>(&port, c.params));
        EXPECT_EQ(port.BaudRate(), c.baud);
        EXPECT_EQ(port.DataBits(), 8);
        EXPECT_EQ(port.Parity(), core::kParityNone);
        EXPECT_EQ(port.StopBits(), core::kStopBitsOne);
        // The port runs with 8 data bits and no parity, because the parity of the seven-bit
        // characters travels in bit 7 and is handled by the driver's own code.
        EXPECT_FALSE(port.CheckParityErrors());
        EXPECT_EQ(port.HasMirror(), c.mirror);
        // The largest preset of a start request is 99999 steps of 10 ml, which is 999990 ml.
        EXPECT_EQ(driver->GetMaxDose().ToInt32(), 999990);
    }
}

TEST(BachmannControllerTest, CustomerStartPresetKind)
{
    struct Case {
        std::string params;
        char kind;
        std::string preset;
    };
    // Kind 0 goes with an empty preset. With pppt:1 the start is sent as a volume order of the
    // largest preset, 099999.
    const Case cases[] = {{"", '0', "000000"}, {"pppt:1", '1', "099999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        BachmannStation st("bhm_customer_" + std::string(1, c.kind), 7, c.params, {Point(1, 1)});
        ASSERT_TRUE(st.Activate());
        st.Controller().CustomerStartEnabled = true;
        st.Runner().Cycle(3);
        st.Sim().SetFlow(300);
        // No order is posted in this test: lifting the nozzle is what makes the driver send the
        // start.
        st.Sim().Lift(1);
        // On a plain serial port (no impulse counter) the start goes out.
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, 30));
        // Each match overwrites the one before, so the last start sent is the one examined. The
        // length check covers the fixed positions read below.
        std::string start;
        for (const auto& t : st.Sim().Received())
            if (t.size() >= 31 && t.substr(4, 4) == "0001") start = t;
        ASSERT_FALSE(start.empty());
        // Character 26 is the preset kind after the K, and characters 19 to 24 are the preset.
        EXPECT_EQ(start[26], c.kind);
        EXPECT_EQ(start.substr(19, 6), c.preset);
    }
}

TEST(BachmannControllerTest, UnknownStatusLosesTheLink)
{
    BachmannStation st("bhm_status7", 7, "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(100);
    // At 100 ml a poll the 9 litres last far longer than the test, so the filling is still running
    // when the ordinary status returns.
    st.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStarting));
    st.Sim().Lift(1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput));
    // Drops the states of the start, so that the first one observed is the reaction to status 7.
    st.Runner().ClearObserved();
    st.Sim().ReportStatusOnce(7);
    st.Runner().Cycle(3);
    const auto states = st.Runner().States(0);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], psLinkLoss);
    // The next ordinary status brings the filling back.
    EXPECT_EQ(states.back(), psOutput);
}

TEST(BachmannControllerTest, EachFailedExchangeCountsOnce)
{
    struct Case {
        const char* name;
        bool fuelling;
        std::uint8_t lost;
    };
    // The same ten failures end in different states: psNoLink when nothing is running, psLinkLoss
    // when a filling has to be resumed.
    const Case cases[] = {{"idle", false, psNoLink}, {"fuelling", true, psLinkLoss}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BachmannStation st(std::string("bhm_count_once_") + c.name, 7, "", {Point(1, 1)});
        ASSERT_TRUE(st.Activate());
        st.Runner().Cycle(5);
        auto& k = dynamic_cast<TBachmannPumpController&>(st.Controller());
        if (c.fuelling) {
            // 10 ml a poll against an order of 90 litres keeps the filling from ending by itself.
            st.Sim().SetFlow(10);
            k.PostStart(1, PumpDose::OfVolume(Millilitres(90000)));
            ASSERT_TRUE(st.Runner().CycleUntilState(0, psStarting));
            st.Sim().Lift(1);
            ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput));
            // The pulse reading after the pass is due.
            st.Timing().AdvanceMs(2000);
        }
        // Neither adapter nor dispenser answers from here on, so every cycle fails.
        st.Device().SetSilent(true);
        int cycles = 0;
        // The bound of 15 only stops the test if the link is never given up.
        for (; cycles < 15 && k.State != c.lost; ++cycles) {
            st.Runner().Cycle();
            // One more error per cycle, also while fuelling, when a pulse reading is due besides
            // the poll. Counting both would reach the limit after five cycles.
            EXPECT_EQ(k.Connection->Errors, cycles + 1);
        }
        // The link goes at the tenth failure in a row, not at the fifth.
        EXPECT_EQ(cycles, 10);
        // The port is reopened once in the whole run of failures.
        EXPECT_EQ(st.Runner().Port().reopens, 1);
        st.Device().SetSilent(false);
    }
}

TEST(BachmannControllerTest, FaultyAnswersOnTheLineAreRefusedAndCounted)
{
    using pumps::testing::LineFault;
    struct Case {
        const char* name;
        LineFault fault;
    };
    // Each fault is injected for a single answer; the refusals must leave the error count as their
    // only trace.
    const Case cases[] = {
        {"bad check", LineFault::BadCheck},     {"short frame", LineFault::ShortFrame},
        {"foreign address", LineFault::ForeignAddress}, {"garbage", LineFault::Garbage},
        {"late answer", LineFault::LateAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BachmannStation st(std::string("bhm_fault_") + std::to_string(static_cast<int>(c.fault)), 7, "", {Point(1, 1)});
        ASSERT_TRUE(st.Activate());
        st.Runner().Cycle(5);
        auto& k = dynamic_cast<TBachmannPumpController&>(st.Controller());
        // Starting from zero, an error seen after the next cycle can only come from the injected
        // fault.
        ASSERT_EQ(k.Connection->Errors, 0);
        st.Sim().Line().InjectFault(c.fault, 1);
        st.Runner().Cycle();
        // Not exactly one, since a late answer can spoil more than the exchange it belongs to.
        EXPECT_GE(k.Connection->Errors, 1);
        // The line recovers; nothing of the faulty answer was taken. The
        // polls sent while a late answer was held are answered in order once
        // the far end catches up, and on a loaded machine that backlog can
        // outlast a few cycles: the recovery is awaited, not counted.
        EXPECT_TRUE(st.Runner().CycleUntil(0, [&k](const PumpStatus&) { return k.Connection->Errors == 0; }, 20));
        // A single failure is far below the ten that cost the link, so neither the state nor the
        // dispenser status may have moved.
        EXPECT_EQ(k.State, psIdle);
        EXPECT_TRUE(k.Connection->LinkUp());
        EXPECT_EQ(k.Connection->DispenserStatus(), 0);
    }
}

TEST(BachmannControllerTest, AdapterThatDoesNotIdentifyIsLogged)
{
    struct Case {
        bool mute;
        int lines;
        int address;
    };
    const Case cases[] = {{false, 0, 3}, {true, 1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mute);
        // Must exist before the station, because the identification runs while the station is
        // being built.
        LogCapture log(core::kLogLevelLog);
        BachmannStation st(std::string("bhm_identify_") + (c.mute ? "mute" : "ok"), 7, "", {Point(3, 1)}, 3, c.mute);
        EXPECT_EQ(log.Count("протоколер не ответил на опознание"), c.lines);
        // -1 stands for an adapter that gave no address.
        EXPECT_EQ(dynamic_cast<TBachmannPumpDriver&>(st.Runner().Driver()).IdentifiedAddress, c.address);
        // The driver goes on either way.
        EXPECT_TRUE(st.Activate());
    }
}

TEST(BachmannControllerTest, StartTakesTheNewDoseAsTheExpectedVolume)
{
    BachmannStation st("bhm_expected", 7, "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    auto& k = dynamic_cast<TBachmannPumpController&>(st.Controller());
    k.PostStart(1, PumpDose::OfVolume(Millilitres(2500)));
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStarting));
    // The overrun warning compares the pulses with this order's dose, not
    // with the one before it.
    EXPECT_EQ(k.Connection->Expected, 2500);
    EXPECT_EQ(k.Connection->FuellingNozzle, 1);
    // The previous filling's volume is forgotten at the start, so it cannot be taken for the
    // result of this one.
    EXPECT_EQ(k.Connection->OutputVolume, -1);
}

TEST(BachmannControllerTest, LightWaitsForAPendingRequestOnlySoLong)
{
    BachmannStation st("bhm_light", 7, "", {Point(1, 1)});
    ASSERT_TRUE(st.Activate());
    auto& conn = *dynamic_cast<TBachmannPumpController&>(st.Controller()).Connection;
    st.Runner().Cycle(5);
    // With EOT to every poll the pending request below is never answered, and its huge timeout
    // keeps it from being repeated or dropped.
    st.Sim().SetEotOnly(true);
    // A request whose answer time never runs out.
    conn.Pending = std::make_unique<TIPacket>(pkStatusRequest, false);
    conn.SendTime = st.Timing().TickMs();
    conn.PendingTimeout = 1000000000;
    const int polls = st.Sim().Polls();
    conn.SetLight(true);
    // SetLight polls ten times in the hope that the pending request clears, then sends its own
    // message regardless.
    EXPECT_EQ(st.Sim().Polls() - polls, 10);
    EXPECT_EQ(conn.Light, 1);
    const auto sent = st.Sim().Received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().substr(4, 4), "0004");
    // Characters 14 to 17 of the control message: "0011" switches the light on, where a stop has
    // "1000".
    EXPECT_EQ(sent.back().substr(14, 4), "0011");
}

TEST(BachmannControllerTest, DirectLineReadsTheImpulseCounter)
{
    struct Case {
        const char* name;
        int hardware;
        std::string params;
        std::int32_t impulses;
        bool rs485i;
        std::int32_t pulses;
    };
    // An impulse stands for 10 ml before the factor: 123 impulses are 1230 ml, and 615 with factor
    // 0.5. On the older channel the counter is not used and the pulses stay 0.
    const Case cases[] = {
        {"RS-485I, factor 1", 10, "direct", 123, true, 1230},
        {"RS-485I, factor 0.5", 11, "direct:0.5", 123, true, 615},
        {"older channel", 9, "direct", 123, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        LogCapture log(core::kLogLevelLog);
        FakeVexa4Channel port;
        port.hardware = c.hardware;
        port.impulses = c.impulses;
        Rig rig(c.params, &port);
        auto& conn = *rig.controller->Connection;
        // The channel's EOT and the poll; the dispenser answers EOT.
        port.replies = {"", RawImage(std::string(1, static_cast<char>(kEOT)))};
        // Each write takes the next scripted reply: the opening EOT gets the empty one, the poll
        // gets the EOT.
        EXPECT_TRUE(conn.Exchange());
        EXPECT_EQ(conn.Rs485i, c.rs485i);
        EXPECT_EQ(conn.Pulses, c.pulses);
        // The mode is logged when it is recognised, and not at all for an older channel.
        EXPECT_EQ(log.Count("RS-485I"), c.rs485i ? 1 : 0);
        // No adapter frame went out: the first byte is the EOT.
        ASSERT_FALSE(port.writes.empty());
        EXPECT_EQ(port.writes[0], RawImage(std::string(1, static_cast<char>(kEOT))));
        // A start clears the counter before the next reading.
        conn.PrepareStart(1000, 1);
        port.replies = {"", RawImage(std::string(1, static_cast<char>(kEOT)))};
        // The clearing happens in this exchange and not in PrepareStart itself, which only asks
        // for it; without RS-485I there is no counter to clear.
        conn.Exchange();
        EXPECT_EQ(port.clears, c.rs485i ? 1 : 0);
    }
}

}  // namespace
}  // namespace pumps::bachmann

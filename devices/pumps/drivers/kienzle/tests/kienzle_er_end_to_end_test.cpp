// ER 3/2 M end to end: a simulated dispenser of several nozzles on a
// pseudo-terminal, the driver from the table by type 32, one controller a
// nozzle sharing the line record, on the poller. The exchange waits (80 ms
// an answer) pass on the real clock; each cycle gives the line a few ms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/pumps/drivers/kienzle/kienzle_er_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_er_simulator.h"
#include "devices/pumps/drivers/kienzle/tests/kienzle_er_station.h"
#include "devices/pumps/drivers/kienzle/tests/kienzle_test_ports.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/serial/tests/mux_simulator.h"
#include "devices/serial/vexa_port.h"
#include "devices/serial/vexa_thread.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::kienzle {
namespace {

using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

constexpr int kCom = 54;
constexpr int kErType = 32;
constexpr int kLimit = 600;

class ErStation : public TErLineStation {
public:
    explicit ErStation(const std::string& name, const std::string& params = "")
        : TErLineStation(name, kCom, kErType, params,
                         {{1, 1, rtl::Currency::FromDouble(45.00)}, {1, 2, rtl::Currency::FromDouble(50.00)}})
    {
    }
    TKienzle32MPumpController& Controller(size_t i) { return dynamic_cast<TKienzle32MPumpController&>(Runner().Controller(i)); }
    PumpStatus Status(size_t i)
    {
        PumpStatus s;
        Runner().Controller(i).GetStatus(s);
        return s;
    }
    bool Activate()
    {
        TScenarioRunner& r = Runner();
        for (size_t i = 0; i < r.Count(); ++i) r.Controller(i).PostActivate(r.Controller(i).Price());
        return r.CycleUntilState(0, psIdle, kLimit) && r.CycleUntilState(1, psIdle, kLimit);
    }
};

TEST(KienzleErEndToEndTest, TwoNozzlesShareOneLine)
{
    ErStation st("kienzle_er_two");
    EXPECT_EQ(st.Controller(0).Line, st.Controller(1).Line);
    ASSERT_TRUE(st.Activate());
    EXPECT_EQ(st.Runner().Driver().GetTypeCode(), kErType);
    EXPECT_TRUE(IsPumpTypeHidden(kErType));
    st.Sim().SetFlow(1, 300);
    TScenarioRunner& r = st.Runner();
    r.ClearObserved();
    r.Controller(1).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntilState(1, psStarting, kLimit));
    ASSERT_TRUE(r.CycleUntil(1, [&](const PumpStatus&) { return st.Sim().Authorised(); }, kLimit));
    st.Sim().Lift(1, 2);
    // Nozzle 1's controller alone polls when the lift comes: the dose
    // preset still goes for nozzle 2, not a block.
    for (int i = 0; i < 40 && st.Sim().Model(1).Volume() == 0 && st.Sim().Blocks() == 0; ++i) {
        r.Controller(0).Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(st.Sim().Blocks(), 0);
    ASSERT_TRUE(r.CycleUntilState(1, psOutput, kLimit));
    EXPECT_EQ(st.Sim().Model(1).Price(2), 5000);
    // A plain port counts no pulses: the output shows 0 until the report.
    ASSERT_TRUE(r.CycleUntil(1, [&](const PumpStatus&) { return st.Sim().Model(1).Volume() == 2000; }, kLimit));
    EXPECT_EQ(std::int32_t{st.Status(1).dispensed}, 0);
    st.Sim().Hang(1);
    // Nozzle 1's controller alone polls when the hang-up and the filling
    // report come: the price preset keeps nozzle 2's price and the report
    // ends nozzle 2's fuelling.
    for (int i = 0; i < 60 && st.Controller(1).State == psOutput; ++i) {
        r.Controller(0).Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(r.CycleUntilState(1, psOutputComplete, kLimit));
    EXPECT_EQ(std::int32_t{st.Status(1).dispensed}, 2000);
    EXPECT_EQ(st.Sim().Model(1).Price(2), 5000);
    EXPECT_EQ(int{st.Status(0).state}, int{psIdle}) << "nozzle 1 took no part";
    EXPECT_EQ(st.Sim().Line().IgnoredChunks(), 0) << "1200 baud, no parity";
}

// The preset lines name the price multiplier when one is set.
TEST(KienzleErEndToEndTest, PresetLinesShowThePriceMultiplier)
{
    struct Case {
        const char* params;
        const char* linkPreset;
        const char* dosePreset;
    };
    const Case cases[] = {
        {"", ">> Установить: ЦЕНА [45,00]", ">> Установить: ДОЗА [2000] ЦЕНА [50,00 р]"},
        {"pm:10", ">> Установить: ЦЕНА [45,00*10,00]", ">> Установить: ДОЗА [2000] ЦЕНА [50,00*10,00 р]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        pumps::testing::LogCapture log(core::kLogLevelLog);
        ErStation st("kienzle_er_multiplier", c.params);
        ASSERT_TRUE(st.Activate());
        EXPECT_GE(log.Count(c.linkPreset), 1);
        TScenarioRunner& r = st.Runner();
        r.Controller(1).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
        ASSERT_TRUE(r.CycleUntil(1, [&](const PumpStatus&) { return st.Sim().Authorised(); }, kLimit));
        st.Sim().Lift(1, 2);
        ASSERT_TRUE(r.CycleUntilState(1, psOutput, kLimit));
        EXPECT_EQ(log.Count(c.dosePreset), 1);
    }
}

TEST(KienzleErEndToEndTest, AnotherNozzleLiftedWhileStartingIsBlocked)
{
    ErStation st("kienzle_er_block");
    ASSERT_TRUE(st.Activate());
    TScenarioRunner& r = st.Runner();
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting, kLimit));
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Authorised(); }, kLimit));
    st.Sim().Lift(1, 2);
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Blocks() > 0; }, kLimit));
    r.Cycle(5);
    EXPECT_EQ(int{st.Status(0).state}, int{psStarting});
    EXPECT_EQ(st.Sim().Model(1).Volume(), 0);
    EXPECT_EQ(r.Controller(0).GetLiftedNozzle(), 2);
}

TEST(KienzleErEndToEndTest, UnacknowledgedAllowLosesTheLink)
{
    ErStation st("kienzle_er_allow");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetIgnoreAllow(true);
    TScenarioRunner& r = st.Runner();
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(r.CycleUntilState(0, psLinkLoss, kLimit));
    EXPECT_EQ(st.Sim().Allows(), 15);
    EXPECT_EQ(int{st.Status(0).savedState}, int{psStarting});
}

// The dispenser falls silent during a fuelling on a plain port (no pulse
// counter: the volume is known only from the filling report). The station
// stops the fuelling: the block goes unanswered, which only drops the
// authorisation; the customer hangs up meanwhile. Once the dispenser
// speaks again, its hang-up comes before its filling report, and the
// fuelling ends with the volume the report gives, not with the 0 shown
// while it ran.
TEST(KienzleErEndToEndTest, RecoveryEndsTheFuellingWithItsVolume)
{
    ErStation st("kienzle_er_recovery");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 100);
    TScenarioRunner& r = st.Runner();
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    ASSERT_TRUE(r.CycleUntilState(0, psStarting, kLimit));
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Authorised(); }, kLimit));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(r.CycleUntilState(0, psOutput, kLimit));
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Model(1).Volume() >= 500; }, kLimit));
    st.Sim().Line().InjectFault(pumps::testing::LineFault::Silence, 1000000);
    r.Controller(0).PostStop();
    ASSERT_TRUE(r.CycleUntilState(0, psStopping, kLimit));
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return !st.Controller(0).Line->Authorised; }, kLimit));
    st.Sim().Hang(1);
    const std::int32_t delivered = st.Sim().Model(1).Volume();
    ASSERT_GT(delivered, 0);
    r.Cycle(5);
    st.Sim().Line().ClearFault();
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus& s) { return s.state != psStopping; }, kLimit));
    EXPECT_EQ(int{st.Status(0).state}, int{psStopped});
    EXPECT_EQ(std::int32_t{st.Status(0).dispensed}, delivered);
}

TEST(KienzleErEndToEndTest, TotalsOfANozzle)
{
    ErStation st("kienzle_er_totals");
    st.Sim().SetTotaliser(2, 7654320);
    ASSERT_TRUE(st.Activate());
    st.Runner().Controller(1).AcquireCounter();
    ASSERT_TRUE(st.Runner().CycleUntil(1, [](const PumpStatus& s) { return s.counterState == pcsReady; }, kLimit));
    EXPECT_EQ(std::int64_t{st.Status(1).totaliser}, 7654320);
}

}  // namespace
}  // namespace pumps::kienzle

namespace pumps::kienzle {
namespace {

TEST(KienzleErDriverTest, CalibrationOfThePulseCounter)
{
    struct Case {
        const char* name;
        const char* params;
        double factor;
        bool fails;
    };
    const Case cases[] = {
        {"default", "", 1.0, false},
        {"one to one", "cc:1,0/1,0", 1.0, false},
        {"dispenser reads double", "cc:2,0/1,0", 2.0, false},
        {"point as separator", "cc:1.5/3", 0.5, false},
        {"no slash", "cc:1,0", 0, true},
        {"not a number", "cc:x/1", 0, true},
        {"station reading zero", "cc:1/0", 0, true},
    };
    core::TComPort port;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) {
            EXPECT_THROW(TKienzle32MPumpDriver(&port, c.params), rtl::Exception);
            continue;
        }
        TKienzle32MPumpDriver driver(&port, c.params);
        EXPECT_DOUBLE_EQ(driver.ImpulseFactor, c.factor);
    }
}

// The dispenser behind a VEXA4 channel of the serial tests' multiplexer
// simulator, which counts its pulses (one a 10 ml); the test polls the one
// controller itself.
class VexaLine {
public:
    static constexpr int kMuxCom = 56;
    static constexpr int kChannel = 4;
    static constexpr int kAddress = kChannel - 3;

    explicit VexaLine(const std::string& name)
        : table_(os::testing::FreshTestFolder(name), kMuxCom, "/dev/null"), pty_(kMuxCom), mux_(pty_.Master()),
          sim_(
              [this](const std::string& bytes) {
                  mux_.With(kAddress, [&](serial::testing::SimChannel& ch) { ch.fromDevice += bytes; });
                  return true;
              },
              [this](std::int32_t pulses) { mux_.With(kAddress, [&](serial::testing::SimChannel& ch) { ch.counter += pulses; }); })
    {
        serial::SetVexa4AnswerTimeout(500);
        bridge_ = std::thread([this] {
            while (bridging_) {
                std::string toDevice;
                mux_.With(kAddress, [&](serial::testing::SimChannel& ch) { toDevice.swap(ch.toDevice); });
                if (!toDevice.empty()) {
                    const std::string answer = sim_.Answer(toDevice);
                    mux_.With(kAddress, [&](serial::testing::SimChannel& ch) { ch.fromDevice += answer; });
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        port_.SetChannelNumber(kChannel);
        driver_ = std::make_unique<TKienzle32MPumpDriver>(&port_, "cc:1,0/1,0");
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.00);
        c = static_cast<TKienzle32MPumpController*>(driver_->CreateController(desc));
        driver_->Open(kMuxCom);
    }
    ~VexaLine()
    {
        driver_.reset();
        bridging_ = false;
        bridge_.join();
        sim_.Stop();
        serial::SetVexa4AnswerTimeout(50);
    }
    bool PollUntil(const std::function<bool()>& done, int limit = 1500)
    {
        for (int i = 0; i < limit; ++i) {
            c->Poll();
            if (done()) return true;
            FakeTime::AdvanceMs(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::int32_t Counter()
    {
        std::uint32_t n = 0;
        mux_.With(kAddress, [&](serial::testing::SimChannel& ch) { n = ch.counter; });
        return static_cast<std::int32_t>(n);
    }
    // A fuelling of the dose running: the dispenser took the dose preset.
    bool StartFuelling(std::int32_t dose)
    {
        c->PostActivate(c->Price());
        if (!PollUntil([&] { return c->State == psIdle; })) return false;
        c->PostStart(1, PumpDose::OfVolume(Millilitres(dose)));
        if (!PollUntil([&] { return sim_.Authorised(); })) return false;
        sim_.Lift(1, 1);
        return PollUntil([&] { return c->State == psOutput; });
    }
    TErKienzleSimulator& Sim() { return sim_; }
    serial::testing::MuxSimulator& Mux() { return mux_; }
    TKienzle32MPumpController* c = nullptr;

private:
    FakeTime time_;
    RealLineClock lineClock_;
    pumps::testing::ComTable table_;
    serial::testing::MuxPty pty_;
    serial::testing::MuxSimulator mux_;
    TErKienzleSimulator sim_;
    std::atomic<bool> bridging_{true};
    std::thread bridge_;
    serial::TVexa4Port port_;
    std::unique_ptr<TKienzle32MPumpDriver> driver_;
};

TEST(KienzleErVexaTest, LiveVolumeFromThePulseCounter)
{
    VexaLine v("kienzle_er_vexa");
    v.Sim().SetFlow(1, 300);
    ASSERT_TRUE(v.StartFuelling(3000));
    TKienzle32MPumpController* c = v.c;
    // A running volume on the way: the pulses counted so far, 10 ml each.
    ASSERT_TRUE(v.PollUntil([&] { return c->Dispensed > 0 && c->Dispensed < 3000; }));
    ASSERT_TRUE(v.PollUntil([&] { return v.Sim().Model(1).Volume() == 3000; }));
    // The volume is the count times 10 ml (pulses counted before the
    // counter was cleared at the output's start are not in it).
    ASSERT_TRUE(v.PollUntil([&] { return c->Dispensed == v.Counter() * 10; }));
    EXPECT_GT(v.Counter(), 200);
    v.Sim().Hang(1);
    ASSERT_TRUE(v.PollUntil([&] { return c->State == psOutputComplete; }));
    EXPECT_EQ(c->Dispensed, 3000);
}

// The multiplexer falls silent during a fuelling: every poll's read fails,
// the fifth reopens the port, the tenth loses the link with the fuelling
// kept. The customer hangs up meanwhile. Once the line speaks again, the
// dispenser's hang-up and filling report come while the link still counts
// as lost: the report ends the fuelling with its volume, rather than being
// dropped and leaving the fuelling in output for good.
TEST(KienzleErVexaTest, RecoveryEndsTheFuellingWithItsVolume)
{
    VexaLine v("kienzle_er_vexa_recovery");
    v.Sim().SetFlow(1, 100);
    ASSERT_TRUE(v.StartFuelling(5000));
    TKienzle32MPumpController* c = v.c;
    ASSERT_TRUE(v.PollUntil([&] { return c->Dispensed >= 500; }));
    serial::SetVexa4AnswerTimeout(30);
    v.Mux().silent = true;
    ASSERT_TRUE(v.PollUntil([&] { return c->State == psLinkLoss; }, 200));
    EXPECT_EQ(int{c->SavedState}, int{psOutput});
    v.Sim().Hang(1);
    const std::int32_t delivered = v.Sim().Model(1).Volume();
    ASSERT_GT(delivered, 500);
    v.Mux().silent = false;
    serial::SetVexa4AnswerTimeout(500);
    ASSERT_TRUE(v.PollUntil([&] { return c->State != psLinkLoss && c->State != psOutput; }, 600));
    EXPECT_EQ(int{c->State}, int{psStopped});
    EXPECT_EQ(c->Dispensed, delivered);
}

}  // namespace
}  // namespace pumps::kienzle

namespace pumps::kienzle {
namespace {

// A hang-up whose price preset goes unanswered loses the link with the
// fuelling kept; the filling report that comes next is the dispenser
// speaking again: it ends the kept fuelling with its volume. (Taken as a
// report outside any fuelling, it was dropped, and the link's return put
// the fuelling back in output, where no report would ever end it.)
TEST(KienzleErDriverTest, FillingReportDuringLinkLossEndsTheKeptFuelling)
{
    struct Row {
        const char* name;
        std::uint8_t state;
        std::int32_t dose;
        std::int32_t report;
        std::uint8_t endState;
    };
    const Row rows[] = {
        {"output cut short", psOutput, 5000, 2900, psStopped},
        {"output of the whole dose", psOutput, 2900, 2900, psOutputComplete},
        {"stop under way", psStopping, 5000, 1230, psStopped},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeTime time;
        pumps::testing::FakeLineTiming clock;
        clock.tickBaseMs = 1000000;
        pumps::testing::ScriptPort port;
        TKienzle32MPumpDriver driver(&port, "");
        auto* c = FirstNozzle<TKienzle32MPumpController>(driver);
        c->SetState(row.state);
        c->Dose = row.dose;
        c->Line->LinkUp = true;
        c->Line->PriceSent = true;
        c->Line->LiftedNozzle = 1;
        const auto frame = [&](const std::string& nibbles) { port.Inject(std::string(1, '\x06') + Encode(nibbles)); };
        frame(std::string{9, 0, 0});
        for (int i = 0; i < 20 && c->State != psLinkLoss; ++i) {
            c->PollDevice();
            clock.AdvanceMs(81);
        }
        ASSERT_EQ(int{c->State}, int{psLinkLoss});
        ASSERT_EQ(int{c->SavedState}, int{row.state});
        std::string filling(14, '\0');
        filling[0] = 1;
        for (int i = 5, tens = row.report / 10; i >= 1; --i, tens /= 10) filling[static_cast<size_t>(i)] = static_cast<char>(tens % 10);
        frame(filling);
        for (int i = 0; i < 5; ++i) {
            c->PollDevice();
            clock.AdvanceMs(81);
        }
        EXPECT_EQ(int{c->State}, int{row.endState});
        EXPECT_EQ(c->Dispensed, std::min(row.report, row.dose));
        EXPECT_TRUE(c->Line->LinkUp);
    }
}

TEST(KienzleErDriverTest, DriverErrorsReopenThenLoseTheLink)
{
    FakeTime time;
    FailingPort port;
    TKienzle32MPumpDriver driver(&port, "");
    auto* c = FirstNozzle<TKienzle32MPumpController>(driver);
    c->SetState(psIdle);
    c->Line->LinkUp = true;
    struct Row {
        int poll;
        int reopens;
        std::uint8_t state;
    };
    const Row rows[] = {{1, 0, psIdle}, {4, 0, psIdle}, {5, 1, psIdle}, {9, 1, psIdle}, {10, 1, psNoLink}};
    int polls = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.poll);
        while (polls < row.poll) {
            c->PollDevice();
            ++polls;
        }
        EXPECT_EQ(port.reopens, row.reopens);
        EXPECT_EQ(int{c->State}, int{row.state});
    }
}

}  // namespace
}  // namespace pumps::kienzle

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
#include "devices/pumps/drivers/kienzle/simulator/kienzle_er_simulator.h"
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

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

constexpr int kCom = 54;
constexpr int kErType = 32;
constexpr int kLimit = 600;

// The line's waits (80 ms for an answer) on the real clock, as the far end
// answers in real time; the pumps' own clock stays the fake one.
class RealLineClock : public LineTiming {
public:
    RealLineClock() { previous_ = SetLineTiming(this); }
    ~RealLineClock() override { SetLineTiming(previous_); }
    std::int64_t TickMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    LineTiming* previous_;
};

class ErStation {
public:
    explicit ErStation(const std::string& name, const std::string& params = "")
        : table_(os::testing::FreshTestFolder(name), kCom, sim_.SlavePath())
    {
        runner_ = std::make_unique<TScenarioRunner>(
            kErType, params, kCom,
            std::vector<TScenarioRunner::Point>{{1, 1, rtl::Currency::FromDouble(45.00)}, {1, 2, rtl::Currency::FromDouble(50.00)}});
        runner_->SetAfterCycle([] {
            FakeTime::AdvanceMs(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        });
    }
    ~ErStation()
    {
        runner_.reset();
        sim_.Stop();
    }
    TErKienzleSimulator& Sim() { return sim_; }
    TScenarioRunner& Runner() { return *runner_; }
    TKienzle32MPumpController& Controller(size_t i) { return dynamic_cast<TKienzle32MPumpController&>(runner_->Controller(i)); }
    PumpStatus Status(size_t i)
    {
        PumpStatus s;
        runner_->Controller(i).GetStatus(s);
        return s;
    }
    bool Activate()
    {
        for (size_t i = 0; i < runner_->Count(); ++i) runner_->Controller(i).PostActivate(runner_->Controller(i).Price());
        return runner_->CycleUntilState(0, psIdle, kLimit) && runner_->CycleUntilState(1, psIdle, kLimit);
    }

private:
    FakeTime time_;
    FakePacing pacing_;
    RealLineClock lineClock_;
    TErKienzleSimulator sim_;
    pumps::testing::ComTable table_;
    std::unique_ptr<TScenarioRunner> runner_;
};

TEST(KienzleErEndToEndTest, TwoNozzlesShareOneLine)
{
    ErStation st("kienzle_er_two");
    EXPECT_EQ(st.Controller(0).Line, st.Controller(1).Line);
    ASSERT_TRUE(st.Activate());
    EXPECT_EQ(st.Runner().Driver().GetTypeCode(), kErType);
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

// The dispenser behind a VEXA4 channel: the multiplexer counts its pulses
// (one a 10 ml), which the output reads as its live volume.
TEST(KienzleErVexaTest, LiveVolumeFromThePulseCounter)
{
    constexpr int kMuxCom = 56;
    constexpr int kChannel = 4;
    constexpr int kAddress = kChannel - 3;
    pumps::testing::ComTable table(os::testing::FreshTestFolder("kienzle_er_vexa"), kMuxCom, "/dev/null");
    serial::testing::MuxPty pty(kMuxCom);
    serial::testing::MuxSimulator mux(pty.Master());
    serial::SetVexa4AnswerTimeout(500);
    TErKienzleSimulator sim(
        [&](const std::string& bytes) {
            mux.With(kAddress, [&](serial::testing::SimChannel& ch) { ch.fromDevice += bytes; });
            return true;
        },
        [&](std::int32_t pulses) { mux.With(kAddress, [&](serial::testing::SimChannel& ch) { ch.counter += pulses; }); });
    std::atomic<bool> bridging{true};
    std::thread bridge;
    struct Join {
        std::atomic<bool>& on;
        std::thread& t;
        ~Join()
        {
            on = false;
            if (t.joinable()) t.join();
        }
    } join{bridging, bridge};
    bridge = std::thread([&] {
        while (bridging) {
            std::string toDevice;
            mux.With(kAddress, [&](serial::testing::SimChannel& ch) { toDevice.swap(ch.toDevice); });
            if (!toDevice.empty()) {
                const std::string answer = sim.Answer(toDevice);
                mux.With(kAddress, [&](serial::testing::SimChannel& ch) { ch.fromDevice += answer; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        FakeTime time;
        RealLineClock lineClock;
        serial::TVexa4Port port;
        port.SetChannelNumber(kChannel);
        auto driver = std::make_unique<TKienzle32MPumpDriver>(&port, "cc:1,0/1,0");
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = rtl::Currency::FromDouble(45.00);
        auto* c = driver->CreateController(desc);
        driver->Open(kMuxCom);
        const auto pollUntil = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 1500; ++i) {
                c->Poll();
                if (done()) return true;
                FakeTime::AdvanceMs(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return false;
        };
        c->PostActivate(c->Price());
        ASSERT_TRUE(pollUntil([&] { return c->State == psIdle; }));
        sim.SetFlow(1, 300);
        c->PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
        ASSERT_TRUE(pollUntil([&] { return sim.Authorised(); }));
        sim.Lift(1, 1);
        ASSERT_TRUE(pollUntil([&] { return c->State == psOutput; }));
        // A running volume on the way: the pulses counted so far, 10 ml each.
        ASSERT_TRUE(pollUntil([&] { return c->Dispensed > 0 && c->Dispensed < 3000; }));
        ASSERT_TRUE(pollUntil([&] { return sim.Model(1).Volume() == 3000; }));
        // The volume is the count times 10 ml (pulses counted before the
        // counter was cleared at the output's start are not in it).
        const auto counter = [&] {
            std::uint32_t n = 0;
            mux.With(kAddress, [&](serial::testing::SimChannel& ch) { n = ch.counter; });
            return static_cast<std::int32_t>(n);
        };
        ASSERT_TRUE(pollUntil([&] { return c->Dispensed == counter() * 10; }));
        EXPECT_GT(counter(), 200);
        sim.Hang(1);
        ASSERT_TRUE(pollUntil([&] { return c->State == psOutputComplete; }));
        EXPECT_EQ(c->Dispensed, 3000);
        driver.reset();
    }
    serial::SetVexa4AnswerTimeout(50);
}

}  // namespace
}  // namespace pumps::kienzle

namespace pumps::kienzle {
namespace {

// A port whose every read fails as a broken device would.
class FailingPort : public core::TComPort {
public:
    bool IsOpened() const override { return true; }
    void Close() override {}
    void AcquireAccess(bool) override {}
    void ReleaseAccess() override {}
    void PurgeComm() override {}
    void Reopen() override { ++reopens; }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void*, std::int32_t, std::int32_t) override
    {
        core::Raise(core::EDriverError("Ошибка чтения", core::kDrvErrNoAnswer));
    }
    int reopens = 0;
};

TEST(KienzleErDriverTest, DriverErrorsReopenThenLoseTheLink)
{
    FakeTime time;
    FailingPort port;
    TKienzle32MPumpDriver driver(&port, "");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.nozzle = 1;
    auto* c = static_cast<TKienzle32MPumpController*>(driver.CreateController(desc));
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

// Kienzle 112 and FAS: the driver's keys, the command engine end to end
// against the simulated dispenser on a pseudo-terminal (driver from the
// table by type 33 or 54, controllers on the poller), and its faults: the
// command repeated every 120 ms until the 31st miss loses the link, a
// damaged frame dropped until the dispenser repeats it, a pulse count that
// runs backwards. The line's waits run on the real clock, as the far end
// answers in real time; the start settle time is shortened by its key.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_er_simulator.h"
#include "devices/pumps/drivers/kienzle/tests/kienzle_er_station.h"
#include "devices/pumps/drivers/kienzle/tests/kienzle_test_ports.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/testing/scenario_runner.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::kienzle {
namespace {

using pumps::testing::FakeTime;
using pumps::testing::TScenarioRunner;

constexpr int kCom = 58;
constexpr int kLimit = 800;

// The lines of the "TS" log while it lives.
class LogLines {
public:
    LogLines()
    {
        level_ = core::GetLogLevel();
        core::SetLogLevel(core::kLogLevelExtraLog);
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> l(lock_);
            lines_.push_back(line);
        });
    }
    ~LogLines()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> l(lock_);
        int n = 0;
        for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    core::LogLineHook previous_;
    int level_ = 0;
};

class Station112 : public TErLineStation {
public:
    Station112(const std::string& name, int type, const std::string& params)
        : TErLineStation(name, kCom, type, params, {{1, 1, rtl::Currency::FromDouble(50.00)}})
    {
    }
    TKienzle112PumpController& Controller() { return dynamic_cast<TKienzle112PumpController&>(Runner().Controller(0)); }
    bool Activate()
    {
        Runner().Controller(0).PostActivate(Runner().Controller(0).Price());
        return Runner().CycleUntilState(0, psIdle, kLimit);
    }
    bool Start(std::int32_t dose)
    {
        Runner().ClearObserved();
        Runner().Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(dose)));
        if (!Runner().CycleUntilState(0, psStarting, kLimit)) return false;
        return Runner().CycleUntil(0, [&](const PumpStatus&) { return Sim().Authorised(); }, kLimit);
    }
};

TEST(Kienzle112Test, KeysOfTheDriver)
{
    struct Case {
        const char* name;
        const char* params;
        std::int64_t srt;
        bool dd;
        std::int64_t ddt;
        bool ndf;
        bool old;
    };
    const Case cases[] = {
        {"defaults", "", 3500, false, 650, false, false},
        {"pet", "pet", 1000, true, 350, true, false},
        {"pet with its own settle time", "pet;srt:200", 200, true, 350, true, false},
        {"invalid settle time", "srt:x", 3500, false, 650, false, false},
        {"current dose off under pet", "pet;dd:0", 1000, false, 350, true, false},
        {"exchange engine", "old", 3500, false, 650, false, true},
        // The configurator writes the current-dose period as dd's value.
        {"period as the frame writes it", "dd:500", 3500, true, 500, false, false},
        {"period under pet", "pet;dd:200", 1000, true, 200, true, false},
        {"ddt decides over dd", "dd:500;ddt:400", 3500, true, 400, false, false},
        {"a bare dd keeps the default", "dd", 3500, true, 650, false, false},
    };
    core::TComPort port;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TKienzle112PumpDriver d(&port, c.params);
        EXPECT_EQ(d.StartSettleMs, c.srt);
        EXPECT_EQ(d.CurrentDoseRequests, c.dd);
        EXPECT_EQ(d.CurrentDoseMs, c.ddt);
        EXPECT_EQ(d.FillingHangs, c.ndf);
        EXPECT_EQ(d.OldEngine, c.old);
    }
    EXPECT_THROW(TKienzle112PumpDriver(&port, "spt:x"), rtl::Exception);
    EXPECT_THROW(TKienzle112PumpDriver(&port, "mnstd:1,5"), rtl::Exception);
}

TEST(Kienzle112Test, TestModeWarnsWhenTheDriverOpens)
{
    LogLines log;
    core::TComPort port;
    TKienzle112PumpDriver d(&port, "test_mode");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.nozzle = 1;
    d.CreateController(desc);
    EXPECT_EQ(log.Count("включен тестовый режим"), 1);
    TKienzle112PumpDriver plain(&port, "");
    plain.CreateController(desc);
    EXPECT_EQ(log.Count("включен тестовый режим"), 1);
}

// A fuelling with `pet`: the live volume comes from current-dose requests,
// the end from the filling report; beyond the dose by more than 10 ml it
// ends in overflow.
TEST(Kienzle112Test, FuellingsWithCurrentDoseRequests)
{
    struct Case {
        const char* name;
        int type;
        std::int32_t endAt;
        std::uint8_t endState;
        std::int32_t volume;
        std::int32_t overflow;
    };
    const Case cases[] = {
        {"Kienzle at the dose", 33, 0, psOutputComplete, 1000, 0},
        {"FAS 10 ml beyond is complete", 54, 1010, psOutputComplete, 1010, 0},
        {"20 ml beyond is overflow", 33, 1020, psPendingOverflow, 1000, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station112 st("kienzle_112_fuelling", c.type, "pet;srt:50;ddt:100");
        EXPECT_EQ(st.Runner().Driver().GetTypeCode(), c.type);
        ASSERT_TRUE(st.Activate());
        st.Sim().SetFlow(1, 50);
        if (c.endAt > 0) st.Sim().SetEndAt(c.endAt);
        ASSERT_TRUE(st.Start(1000));
        st.Sim().Lift(1, 1);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, kLimit));
        bool running = false;
        ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus& s) {
            running = running || (s.dispensed > 0 && s.dispensed < 1000);
            return st.Sim().Model(1).GetPhase() == pumps::testing::TDispenserModel::Phase::Completed;
        }, kLimit));
        EXPECT_TRUE(running) << "a running volume from the current dose";
        EXPECT_GT(st.Sim().CurrentDoseRequests(), 0);
        st.Sim().Hang(1);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, c.endState, kLimit));
        EXPECT_EQ(st.Controller().Dispensed, c.volume);
        EXPECT_EQ(st.Controller().OverflowVolume, c.overflow);
    }
}

// The command engine's change lines: "<" before the engine with what a
// request changed (the start with its dose), ">" after it with what the
// dispenser reported (the output, the volume, the nozzle, the end with its
// volume or overflow).
TEST(Kienzle112Test, ChangesAroundTheEngineAreLogged)
{
    struct Case {
        const char* name;
        PumpDose dose;
        const char* starting;
        std::int32_t endAt;
        const char* end;
        bool delivers;  // the simulated dispenser takes a volume preset only
    };
    const Case cases[] = {
        {"volume dose", PumpDose::OfVolume(Millilitres(1000)), "1.1: < psStarting(1,00)", 0, "1.1: > psOutputComplete(1,00)",
         true},
        {"beyond the dose", PumpDose::OfVolume(Millilitres(1000)), "1.1: < psStarting(1,00)", 1020,
         "1.1: > psPendingOverflow!0,02! {1,00} !0,02!", true},
        {"money dose", PumpDose::OfMoney(rtl::Currency::FromDouble(50.00)), "1.1: < psStarting(50$)", 0, "1.1: > psOutputComplete(",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station112 st("kienzle_112_changes", 33, "pet;srt:50;ddt:100");
        ASSERT_TRUE(st.Activate());
        LogLines log;
        st.Sim().SetFlow(1, 50);
        if (c.endAt > 0) st.Sim().SetEndAt(c.endAt);
        st.Runner().Controller(0).PostStart(1, c.dose);
        ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Authorised(); }, kLimit));
        EXPECT_EQ(log.Count(c.starting), 1);
        st.Sim().Lift(1, 1);
        ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, kLimit));
        ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) {
            return st.Sim().Model(1).GetPhase() == pumps::testing::TDispenserModel::Phase::Completed;
        }, kLimit));
        st.Sim().Hang(1);
        ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return log.Count(c.end) > 0; }, kLimit));
        EXPECT_EQ(log.Count("1.1: > psOutput") - log.Count("1.1: > psOutputComplete"), 1) << "the output once";
        EXPECT_GE(log.Count("nsUp"), 1) << "the lifted nozzle";
        if (c.delivers) {
            EXPECT_GE(log.Count("1.1: > {0,"), 1) << "the running volume";
        }
        EXPECT_EQ(log.Count("LogStateChange error"), 0);
    }
}

// With `old` the controller runs the ER 3/2 M exchange engine: the same
// fuelling ends with the filling report.
TEST(Kienzle112Test, ExchangeEngineWithOld)
{
    Station112 st("kienzle_112_old", 33, "old");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 100);
    ASSERT_TRUE(st.Start(1000));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, kLimit));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Model(1).Volume() == 1000; }, kLimit));
    st.Sim().Hang(1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete, kLimit));
    EXPECT_EQ(st.Controller().Dispensed, 1000);
    EXPECT_EQ(st.Sim().CurrentDoseRequests(), 0);
}

// The dose preset accepted with the own nozzle lifted starts the output;
// the start settle time (`srt`) passes before the volume is read.
TEST(Kienzle112Test, StartSettleTime)
{
    Station112 st("kienzle_112_srt", 33, "pet;srt:400");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 50);
    ASSERT_TRUE(st.Start(5000));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Controller().Line->Starting; }, kLimit));
    const auto started = std::chrono::steady_clock::now();
    int whileStarting = 0;
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) {
        if (st.Controller().Line->Starting) whileStarting = st.Sim().CurrentDoseRequests();
        return st.Controller().Line->Started;
    }, kLimit));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(whileStarting, 0) << "no volume read while starting";
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Sim().CurrentDoseRequests() > 0; }, kLimit));
}

TEST(Kienzle112Test, UnansweredCommandLosesTheLinkAtThe31stMiss)
{
    Station112 st("kienzle_112_miss", 33, "");
    ASSERT_TRUE(st.Activate());
    LogLines log;
    // The wait for an answer shortened from 120 ms: the rule is the count.
    dynamic_cast<TKienzle112PumpDriver&>(st.Runner().Driver()).AnswerWaitMs = 30;
    st.Sim().SetIgnoreAllow(true);
    st.Runner().Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return log.Count("ПОТЕРЯ СВЯЗИ") > 0; }, 4000));
    EXPECT_EQ(st.Sim().Allows(), 31);
    EXPECT_EQ(log.Count("Нет ответа, ПОТЕРЯ СВЯЗИ"), 1);
    EXPECT_EQ(log.Count("Не получен ответ, 30-й повтор запроса"), 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psLinkLoss, kLimit));
}

TEST(Kienzle112Test, DamagedFrameIsDroppedAndRepeated)
{
    Station112 st("kienzle_112_damaged", 33, "srt:200");
    ASSERT_TRUE(st.Activate());
    LogLines log;
    ASSERT_TRUE(st.Start(3000));
    st.Sim().CorruptNext();
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, kLimit));
    EXPECT_GE(log.Count("Приняты искаженные данные"), 1);
}

// The dispenser falls silent during the output: after the 31st miss the
// link is lost (at once with `dct` 0) with the fuelling kept; the customer
// hangs up meanwhile, and once the dispenser speaks again its hang-up and
// filling report end the fuelling with the volume delivered.
TEST(Kienzle112Test, RecoveryEndsTheFuellingWithItsVolume)
{
    Station112 st("kienzle_112_recovery", 33, "srt:50;dct:0");
    ASSERT_TRUE(st.Activate());
    st.Sim().SetFlow(1, 100);
    ASSERT_TRUE(st.Start(5000));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, kLimit));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) { return st.Controller().Line->Started; }, kLimit));
    dynamic_cast<TKienzle112PumpDriver&>(st.Runner().Driver()).AnswerWaitMs = 30;
    st.Sim().Line().InjectFault(pumps::testing::LineFault::Silence, 1000000);
    // Silence shows once a command goes unanswered: the price preset that
    // follows a block of the stop.
    st.Runner().Controller(0).PostStop();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psLinkLoss, 4000));
    PumpStatus s;
    st.Runner().Controller(0).GetStatus(s);
    EXPECT_EQ(int{s.savedState}, int{psStopping});
    st.Sim().Hang(1);
    const std::int32_t delivered = st.Sim().Model(1).Volume();
    ASSERT_GT(delivered, 0);
    dynamic_cast<TKienzle112PumpDriver&>(st.Runner().Driver()).AnswerWaitMs = 120;
    st.Sim().Line().ClearFault();
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psStopped, kLimit));
    EXPECT_EQ(st.Controller().Dispensed, delivered);
}

// A port whose pulse counter the test sets; nothing else comes.
class CounterPort : public core::TComPort {
public:
    bool IsOpened() const override { return true; }
    void Close() override {}
    void AcquireAccess(bool) override {}
    void ReleaseAccess() override {}
    void PurgeComm() override {}
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void*, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t ReadImpulseCounter() override { return count; }
    void ClearImpulseCounter() override { count = 0; }
    std::int32_t count = 0;
};

TEST(Kienzle112Test, BackwardsPulseCountStopsTheLiveVolume)
{
    FakeTime time;
    LogLines log;
    CounterPort port;
    TKienzle112PumpDriver driver(&port, "");
    auto* c = FirstNozzle<TKienzle112PumpController>(driver);
    c->SetState(psOutput);
    c->Dose = 9000;
    TKienzleLineRec& l = *c->Line;
    l.LinkUp = l.Authorised = l.Started = l.PriceSent = true;
    l.ImpulseCount = 0;
    struct Row {
        const char* name;
        std::int32_t count;
        std::int32_t volume;
        bool error;
    };
    const Row rows[] = {
        {"first pulses", 10, 100, false},
        {"more", 25, 250, false},
        {"backwards", 20, 250, true},
        {"not read again", 40, 250, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        port.count = row.count;
        c->PollDevice();
        EXPECT_EQ(c->Dispensed, row.volume);
        EXPECT_EQ(l.ImpulseError, row.error);
    }
    EXPECT_EQ(log.Count("Некорректное значение счетчика импульсов (20)"), 1);
}

// The line's real clock without the test mode's random pauses: the frames
// it drops are the point here, the pauses would only make the test slow.
class RealLineClockWithoutPauses : public LineTiming {
public:
    RealLineClockWithoutPauses() { previous_ = SetLineTiming(this); }
    ~RealLineClockWithoutPauses() override { SetLineTiming(previous_); }
    std::int64_t TickMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(std::int32_t) override {}

private:
    LineTiming* previous_;
};

// With test_mode three host frames in five are dropped at random: the
// command engine's repeats still carry a fuelling to its end without a
// link loss. (Which frames are dropped is the random source's, so the
// test asks nothing of the repeats' log lines.)
TEST(Kienzle112Test, TestModeFuellingStillCompletes)
{
    Station112 st("kienzle_112_test_mode", 33, "test_mode;pet;srt:50;ddt:100");
    // A dispenser that gives a frame up after five repeats loses one lift
    // in some twenty to the dropped presets: the preset acknowledged after
    // that answers nothing. This one repeats its frames until answered.
    st.Sim().SetRepeats(1000);
    RealLineClockWithoutPauses clock;
    LogLines log;
    // A run of dropped frames can cost seconds: room for many polls.
    constexpr int kDropLimit = 8000;
    TScenarioRunner& r = st.Runner();
    r.Controller(0).PostActivate(r.Controller(0).Price());
    ASSERT_TRUE(r.CycleUntilState(0, psIdle, kDropLimit));
    st.Sim().SetFlow(1, 50);
    r.Controller(0).PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    ASSERT_TRUE(r.CycleUntil(0, [&](const PumpStatus&) { return st.Sim().Authorised(); }, kDropLimit));
    st.Sim().Lift(1, 1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutput, kDropLimit));
    ASSERT_TRUE(st.Runner().CycleUntil(0, [&](const PumpStatus&) {
        return st.Sim().Model(1).GetPhase() == pumps::testing::TDispenserModel::Phase::Completed;
    }, kDropLimit));
    st.Sim().Hang(1);
    ASSERT_TRUE(st.Runner().CycleUntilState(0, psOutputComplete, kDropLimit));
    EXPECT_EQ(st.Controller().Dispensed, 1000);
    EXPECT_EQ(log.Count("ПОТЕРЯ СВЯЗИ"), 0);
}

// Driver errors under the command engine: each poll's error drops the
// outstanding command and the totaliser request; the fifth in a row
// reopens the port, the tenth loses the link with its message logged and
// starts the count again.
TEST(Kienzle112Test, DriverErrorsReopenThenLoseTheLink)
{
    FakeTime time;
    LogLines log;
    FailingPort port;
    TKienzle112PumpDriver driver(&port, "");
    auto* c = FirstNozzle<TKienzle112PumpController>(driver);
    c->SetState(psIdle);
    TKienzleLineRec& l = *c->Line;
    l.LinkUp = l.PriceSent = true;
    l.AwaitingAnswer = true;
    l.LastCommand = 2;
    l.CounterNozzle = 1;
    struct Row {
        int poll;
        int errors;
        int reopens;
        std::uint8_t state;
        int logged;
    };
    const Row rows[] = {
        {1, 1, 0, psIdle, 0},   {4, 4, 0, psIdle, 0},   {5, 5, 1, psIdle, 0},    {9, 9, 1, psIdle, 0},
        {10, 0, 1, psNoLink, 1}, {14, 4, 1, psNoLink, 1}, {15, 5, 2, psNoLink, 1}, {20, 0, 2, psNoLink, 2},
    };
    int polls = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.poll);
        while (polls < row.poll) {
            c->PollDevice();
            ++polls;
            EXPECT_FALSE(l.AwaitingAnswer);
            EXPECT_EQ(l.LastCommand, 0);
            EXPECT_EQ(l.CounterNozzle, 0);
        }
        EXPECT_EQ(l.ErrorCount, row.errors);
        EXPECT_EQ(port.reopens, row.reopens);
        EXPECT_EQ(int{c->State}, int{row.state});
        EXPECT_EQ(log.Count("1.1: Ошибка чтения"), row.logged);
    }
}

}  // namespace
}  // namespace pumps::kienzle

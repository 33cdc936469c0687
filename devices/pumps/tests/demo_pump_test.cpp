// The demo pump: whole fuellings through every state, stops, overflow,
// link and error simulation, the totaliser, and 32 pumps on one poller.
// Every pump's published states are recorded, so a missed state shows as a
// different sequence. Time is the test's own clock, moved by the poller's
// pauses and by Cycle.
#include "devices/pumps/demo_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/pumps/demo_controller_panel.h"
#include "platform/os/tests/test_folder.h"
#include "pump_test_support.h"

namespace pumps {
namespace {

// Packed record fields are read by value, never bound to references.
template <class T>
T V(T value)
{
    // The copy is an aligned object of its own; EXPECT_EQ takes its arguments by const reference,
    // which a packed field cannot be bound to.
    return value;
}

using testing::FakePacing;
using testing::FakeTime;

Currency Money(double v)
{
    return Currency::FromDouble(v);
}

// The published states of one controller, consecutive repeats folded.
class StateTrail {
public:
    void Attach(TPumpControllerLocal* c)
    {
        // The current state is stored before the observer is set, so the list is not empty when
        // the observer first looks at back(). The observer keeps a pointer to this trail, so the
        // trail must outlive the controller's publishing.
        PumpStatus s;
        states_.push_back(c->GetStatus(s));
        c->SetPublishObserver([this](const PumpStatus& status) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Publications that change just the volume or a flag add no entry, so the list can be
            // compared with a fixed sequence however many passes a state took.
            if (states_.back() != status.state) states_.push_back(status.state);
        });
    }
    std::vector<std::uint8_t> States()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    void Clear(std::uint8_t current)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        states_ = {current};
    }

private:
    std::mutex mutex_;
    std::vector<std::uint8_t> states_;
};

class DemoPumpTest : public ::testing::Test {
protected:
    // Declared first, so the test clock and pacing are in place before the driver and poller exist
    // and are removed after them.
    FakeTime time;
    FakePacing pacing;
    std::unique_ptr<TPumpDriver> driver;
    TPumpPoller poller{0};
    std::vector<TDemoPumpController*> pumps;
    std::map<TPumpController*, std::unique_ptr<StateTrail>> trails;

    void SetUp() override { FreeDemoControllerForm(); }
    void TearDown() override
    {
        // The poller lets go of the pumps first, then the driver goes with its controllers while
        // the trails their observers write to still exist; the panel is freed last.
        poller.Detach();
        driver.reset();
        FreeDemoControllerForm();
    }

    void MakeDriver(const std::string& params) { driver = std::make_unique<TDemoPumpDriver>(nullptr, params); }

    TDemoPumpController* AddPump(int number, int fuelingPoint, int nozzle = 1)
    {
        auto* c = static_cast<TDemoPumpController*>(
            driver->NewController(number, fuelingPoint, number, nozzle, 95, Money(50)));
        // The trail is attached before the poller gets the pump, so the recorded sequence begins
        // with psInactive and no publication of a pass is lost.
        trails[c] = std::make_unique<StateTrail>();
        trails[c]->Attach(c);
        poller.AddController(c);
        pumps.push_back(c);
        return c;
    }
    TDemoPumpController* OnePump(const std::string& params = "")
    {
        MakeDriver(params);
        auto* c = AddPump(1, 1);
        // Attach makes the test's own thread serve as the poller: the pumps move on when Cycle
        // calls RunOnce, which keeps the sequences repeatable.
        poller.Attach();
        return c;
    }
    // One pass of the poller and the wait it would make.
    void Cycle()
    {
        poller.RunOnce();
        FakeTime::AdvanceMs(100);
    }
    std::uint8_t StateOf(TPumpController* c)
    {
        PumpStatus s;
        return c->GetStatus(s);
    }
    PumpStatus StatusOf(TPumpController* c)
    {
        PumpStatus s;
        c->GetStatus(s);
        return s;
    }
    // Cycles until the pump reaches the state; false after many cycles.
    bool RunUntil(TPumpController* c, std::uint8_t state, int limit = 2000)
    {
        // The state is looked at before the pass, so a state already reached costs no cycle. A
        // state that comes and goes within one pass is missed here and shows in the trail instead.
        // 2000 cycles move the clock by at least 200 seconds.
        for (int i = 0; i < limit; ++i) {
            if (StateOf(c) == state) return true;
            Cycle();
        }
        return StateOf(c) == state;
    }
    void ActivateAll()
    {
        // Activation is posted to the pumps together and the waits follow, because one Cycle
        // serves the whole poller. A failed ASSERT leaves just this helper, not the calling test.
        for (auto* c : pumps) {
            // Posted under the lock the posting operations take, no wait:
            // this thread is the poller.
            c->PostActivate(Money(50));
        }
        for (auto* c : pumps) ASSERT_TRUE(RunUntil(c, psIdle));
    }
    std::vector<std::uint8_t> Trail(TPumpController* c) { return trails[c]->States(); }
};

using States = std::vector<std::uint8_t>;

TEST_F(DemoPumpTest, FuellingByVolumeThroughEveryState)
{
    auto* c = OnePump();
    ActivateAll();
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    ASSERT_TRUE(RunUntil(c, psOutputComplete));
    EXPECT_EQ(Trail(c), States({psInactive, psResetting, psIdle, psStarting, psOutput, psStopping,
                                psOutputComplete}));
    const PumpStatus s = StatusOf(c);
    EXPECT_EQ(int(s.dispensed), 1000);
    EXPECT_EQ(int(s.dose), 1000);
    // The first sale of a new controller is number 1, and the owner is the first argument of
    // PostStart. The totaliser started at 0, so it equals the sale.
    EXPECT_EQ(int(s.transactionNo), 1);
    EXPECT_EQ(int(s.owner), 1);
    EXPECT_EQ(c->DemoTotaliser, 1000);
}

TEST_F(DemoPumpTest, FuellingByMoney)
{
    auto* c = OnePump();
    ActivateAll();
    c->PostStart(1, PumpDose::OfMoney(Money(100)));  // 100.00 at 50.00 a litre
    ASSERT_TRUE(RunUntil(c, psOutputComplete));
    EXPECT_EQ(Trail(c), States({psInactive, psResetting, psIdle, psStarting, psOutput, psStopping,
                                psOutputComplete}));
    // The pump works in volume: 100.00 / 50.00 gives a dose of 2000 ml, while the flag and
    // doseMoney keep what was ordered.
    const PumpStatus s = StatusOf(c);
    EXPECT_EQ(int(s.dispensed), 2000);
    EXPECT_EQ(int(s.dose), 2000);
    EXPECT_TRUE(V(s.flags) & kSfByMoney);
    EXPECT_EQ(V(s.doseMoney), Money(100).Raw());
}

TEST_F(DemoPumpTest, EmergencyStopInTheMiddle)
{
    auto* c = OnePump();
    ActivateAll();
    c->PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    for (int i = 0; i < 2000 && V(StatusOf(c).dispensed) < 1000; ++i) Cycle();
    ASSERT_EQ(StateOf(c), psOutput);
    c->PostStop();
    ASSERT_TRUE(RunUntil(c, psStopped));
    const std::int32_t stoppedAt = V(StatusOf(c).dispensed);
    // A range, since fuel may still be counted between the request and psStopped; the 50 cycles
    // after it check that the volume then stands still.
    EXPECT_GE(stoppedAt, 1000);
    EXPECT_LT(stoppedAt, 5000);
    for (int i = 0; i < 50; ++i) Cycle();
    EXPECT_EQ(V(StatusOf(c).dispensed), stoppedAt);
    EXPECT_TRUE(V(StatusOf(c).flags) & kSfStopRequested);
    // psStopping is on the way to both endings; psStopped instead of psOutputComplete tells the
    // broken-off sale from a full one.
    EXPECT_EQ(Trail(c), States({psInactive, psResetting, psIdle, psStarting, psOutput, psStopping, psStopped}));
}

TEST_F(DemoPumpTest, PauseAndResume)
{
    auto* c = OnePump();
    ActivateAll();
    c->PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    ASSERT_TRUE(RunUntil(c, psOutput));
    Cycle();
    c->PostPause();
    ASSERT_TRUE(RunUntil(c, psPaused));
    c->PostResume();
    ASSERT_TRUE(RunUntil(c, psOutputComplete));
    // The volume runs on across the pause: psOutput stands twice in the trail, but the total is
    // still the 3000 ml ordered.
    EXPECT_EQ(V(StatusOf(c).dispensed), 3000);
    EXPECT_EQ(Trail(c), States({psInactive, psResetting, psIdle, psStarting, psOutput, psPausing, psPaused,
                                psResuming, psOutput, psStopping, psOutputComplete}));
}

TEST_F(DemoPumpTest, OutputIncrements)
{
    struct Row {
        const char* name;
        std::int32_t dispensed;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"full flow: 100 ms at 1 l/s", 0, 100},
        {"500 ml left: slowed down by 5", 9500, 20},
    };
    auto* c = OnePump("dq:10");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The increment is tried alone, with the fields set by hand and no poller pass. It comes
        // from the time since LastOutputTime: 100 ms at 1 l/s is 100 ml. With 10000 - 9500 = 500
        // ml left the flow is divided by 5, giving 20 ml.
        c->Limited = true;
        c->Dose = 10000;
        c->Dispensed = row.dispensed;
        c->LastOutputTime = core::monotime::Millis();
        FakeTime::AdvanceMs(100);
        EXPECT_EQ(c->OutputIncrement(), row.expected);
    }
}

// A plain TEST, since each row needs a driver with its own keys; it therefore sets up the clock,
// the pacing and the panel itself. The bounds are inclusive: an end exactly at the dose is as good
// as one 10 ml off.
TEST(DemoPumpDoseTest, DoseOvershootVariants)
{
    struct Row {
        const char* name;
        const char* params;
        std::int32_t low;
        std::int32_t high;
    };
    const Row rows[] = {
        {"ad: may end 10 ml above", "ad", 1000, 1010},
        {"ld: may end 10 ml below", "ld", 990, 1000},
        {"exact", "", 1000, 1000},
    };
    FakeTime time;
    FakePacing pacing;
    FreeDemoControllerForm();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDemoPumpDriver d(nullptr, row.params);
        TPumpControllerLocal* c = d.NewController(1, 1, 1, 1, 95, Money(50));
        TPumpPoller poller(0);
        poller.AddController(c);
        poller.Attach();
        c->PostActivate(Money(50));
        PumpStatus s;
        for (int i = 0; i < 100 && c->GetStatus(s) != psIdle; ++i) {
            poller.RunOnce();
            FakeTime::AdvanceMs(100);
        }
        c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
        for (int i = 0; i < 2000 && c->GetStatus(s) != psOutputComplete; ++i) {
            poller.RunOnce();
            FakeTime::AdvanceMs(100);
        }
        // This call also refreshes s, which the two checks below read.
        EXPECT_EQ(c->GetStatus(s), psOutputComplete);
        EXPECT_GE(V(s.dispensed), row.low);
        EXPECT_LE(V(s.dispensed), row.high);
        poller.Detach();
    }
    FreeDemoControllerForm();
}

TEST_F(DemoPumpTest, OverflowWhenThePanelAsks)
{
    auto* c = OnePump();
    ActivateAll();
    GetDemoControllerForm().SetConditionChoice(dcOverflow);
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    ASSERT_TRUE(RunUntil(c, psPendingOverflow));
    // psPendingOverflow is the pump's report; the move to psOverflow comes after the workstation's
    // request to trace it. From there dispensed shows a volume that belongs to no order, which is
    // why the dose reads 0.
    c->SetRequest(prStartOverflowTracing);
    ASSERT_TRUE(RunUntil(c, psOverflow));
    const std::int32_t first = V(StatusOf(c).dispensed);
    for (int i = 0; i < 20; ++i) Cycle();
    EXPECT_GT(V(StatusOf(c).dispensed), first);  // the overflow volume keeps growing
    EXPECT_EQ(V(StatusOf(c).dose), 0);
}

TEST_F(DemoPumpTest, LinkAndErrorSimulation)
{
    auto* c = OnePump();
    ActivateAll();
    DemoControllerPanel& panel = GetDemoControllerForm();
    // The same lost link shows differently by state: an idle pump goes to psNoLink and returns to
    // psIdle, while a pump in output goes to psLinkLoss, still counts as fuelling, and returns to
    // psOutput with its sale.
    panel.SetCondition(1, dcNoLink);
    ASSERT_TRUE(RunUntil(c, psNoLink));
    panel.SetCondition(1, dcNormal);
    ASSERT_TRUE(RunUntil(c, psIdle));

    c->PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    ASSERT_TRUE(RunUntil(c, psOutput));
    panel.SetCondition(1, dcNoLink);
    ASSERT_TRUE(RunUntil(c, psLinkLoss));
    EXPECT_TRUE(c->IsFueling());
    panel.SetCondition(1, dcNormal);
    ASSERT_TRUE(RunUntil(c, psOutput));

    panel.SetCondition(1, dcError);
    ASSERT_TRUE(RunUntil(c, psStoppedDueError));
    EXPECT_EQ(c->GetErrorText(), "DC-0");
}

TEST_F(DemoPumpTest, TotaliserWithThreeDigits)
{
    auto* c = OnePump("cd:3");
    ActivateAll();
    // 1500000 ml are 1500 litres; a counter of three digits shows 1500 mod 1000 = 500 litres, so
    // 500000 ml is published.
    c->DemoTotaliser = 1500000;
    c->AcquireCounter();
    Cycle();
    // The reading takes time: one pass after the request it must not yet be reported as ready.
    EXPECT_NE(V(StatusOf(c).counterState), pcsReady);
    for (int i = 0; i < 3; ++i) Cycle();  // about a second later
    ASSERT_TRUE(RunUntil(c, psIdle));
    for (int i = 0; i < 20 && V(StatusOf(c).counterState) != pcsReady; ++i) Cycle();
    EXPECT_EQ(V(StatusOf(c).counterState), pcsReady);
    EXPECT_EQ(V(StatusOf(c).totaliser), 500000);
}

TEST_F(DemoPumpTest, UnlimitedOutputFromTheDispenserEndsAtTwentyLitres)
{
    auto* c = OnePump();
    ActivateAll();
    c->SetRequest(prEnableCustomerStart);
    Cycle();
    c->PostCustomRequest(1, 0);  // "Заказ с ТРК"
    ASSERT_TRUE(RunUntil(c, psOutputComplete, 5000));
    // With no dose to reach, the emulated delivery ends by itself at 20 litres, and the clear
    // kSfLimited tells that this was not a preset.
    EXPECT_EQ(V(StatusOf(c).dispensed), 20000);
    EXPECT_FALSE(V(StatusOf(c).flags) & kSfLimited);
}

TEST_F(DemoPumpTest, InstantOutput)
{
    auto* c = OnePump("iom");
    ActivateAll();
    c->PostStart(1, PumpDose::OfVolume(Millilitres(700)));
    // A single pass goes from start to finish; at the usual 100 ml per 100 ms the same 700 ml
    // would need about seven.
    Cycle();
    EXPECT_EQ(StateOf(c), psOutputComplete);
    EXPECT_EQ(V(StatusOf(c).dispensed), 700);
}

TEST_F(DemoPumpTest, MoneyDoseWithoutPriceEndsWithAReason)
{
    auto* c = OnePump();
    c->PostActivate(Money(50));
    ASSERT_TRUE(RunUntil(c, psIdle));
    // The zero price is set after the activation, since the activation brings a price of its own,
    // and is given a pass before the start.
    c->PostSetPrice(Currency());
    Cycle();
    c->PostStart(1, PumpDose::OfMoney(Money(100)));
    // The order is taken and fails afterwards: no volume can be worked out from money at price 0,
    // so the sale ends in psStoppedDueError with a text the operator can read.
    ASSERT_TRUE(RunUntil(c, psStoppedDueError));
    EXPECT_EQ(c->GetErrorText(), "Невозможно рассчитать количество по стоимости: нулевая цена");
}

// The automatic customer acts only while the workstation is in automatic
// mode, which the demo pump learns through its own atomic setting (the
// poller thread reads it while the shell writes it).
TEST_F(DemoPumpTest, AutomaticCustomerOnlyInAutomaticMode)
{
    // The mode belongs to the process, not to the pump, so the guard switches it off even when an
    // ASSERT leaves the test early; otherwise it would carry over into later tests.
    struct ModeGuard {
        ~ModeGuard() { SetDemoAutomaticMode(false); }
    } guard;
    auto* c = OnePump("bot");
    ActivateAll();
    c->CustomerStartEnabled = true;  // as the enabling request leaves it
    SetDemoAutomaticMode(false);
    for (int i = 0; i < 200; ++i) Cycle();
    EXPECT_FALSE(c->CustomerOrder) << "no customer outside automatic mode";
    EXPECT_EQ(StateOf(c), psIdle);

    SetDemoAutomaticMode(true);
    EXPECT_TRUE(DemoAutomaticMode());
    bool ordered = false;
    for (int i = 0; i < 2000 && !ordered; ++i) {
        Cycle();
        ordered = c->BotActive;
    }
    EXPECT_TRUE(ordered) << "the automatic customer orders after its idle wait";
}

// The shell switches automatic mode on the main thread while the poller
// thread runs the automatic customer: the setting is shared state between
// the two (a ThreadSanitizer build shows any race here).
TEST(DemoPumpThreadTest, AutomaticModeSwitchedWhileThePollerRuns)
{
    testing::FakeTime time;
    testing::FakePacing pacing;
    struct ModeGuard {
        ~ModeGuard() { SetDemoAutomaticMode(false); }
    } guard;
    TDemoPumpDriver driver(nullptr, "bot");
    auto* c = static_cast<TDemoPumpController*>(driver.NewController(1, 1, 1, 1, 95, Money(50)));
    {
        TPumpPoller poller(0);
        poller.AddController(c);
        // Resume starts the poller's own thread, unlike Attach in the tests above; it must come
        // before Activate, which would otherwise wait for nobody.
        poller.Resume();
        c->Activate(Money(50));  // blocks until the poller thread has run it
        // Real pauses, not the fake clock: its atomic would order the two
        // threads and hide a race from the sanitizer.
        for (int i = 0; i < 50; ++i) {
            SetDemoAutomaticMode(i % 2 == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Terminate asks the thread to end and WaitFor(-1) waits for it without a limit. State may
        // be read without the lock afterwards because that thread has finished.
        poller.Terminate();
        EXPECT_TRUE(poller.WaitFor(-1));
    }
    EXPECT_EQ(c->State, psDisabled) << "an orderly end";
}

TEST_F(DemoPumpTest, CapabilitiesFromKeys)
{
    struct Row {
        const char* name;
        const char* params;
        std::uint32_t caps;
    };
    // A row is the default mask with bits taken out or put in by the keys: "nc" drops 0x00020 and
    // 0x00800, "fr:2;pr;df" adds 0x10000, 0x08000 and 0x20000. Written as numbers, so a capability
    // bit that changes its value fails here.
    const Row rows[] = {
        {"defaults", "", 0x00020 | 0x00800 | 0x00011 | 0x0000C | 0x00200 | 0x02000},
        {"no counter", "nc", 0x00011 | 0x0000C | 0x00200 | 0x02000},
        {"litre quantum, no pause, no money dose", "l;np;dm", 0x00020 | 0x00800 | 0x02000},
        {"psd", "psd;nsc", 0x00020 | 0x0000C | 0x00200 | 0x04000 | 0x02000},
        {"flow and pressure", "fr:2;pr;df", 0x00020 | 0x00800 | 0x00011 | 0x0000C | 0x00200 | 0x02000 | 0x10000 |
                                                0x08000 | 0x20000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDemoPumpDriver d(nullptr, row.params);
        auto* c = static_cast<TDemoPumpController*>(d.NewController(1, 1, 1, 1, 95, Money(50)));
        EXPECT_EQ(c->Capabilities, row.caps);
        EXPECT_EQ(V(StatusOf(c).capabilities), row.caps);
    }
    // A comma is the decimal sign in a key's value, while semicolons separate the keys: "fr:2,5"
    // is one key with 2.5.
    TDemoPumpDriver flow(nullptr, "fr:2,5");
    auto* c = static_cast<TDemoPumpController*>(flow.NewController(1, 1, 1, 1, 95, Money(50)));
    EXPECT_EQ(c->Value2, 2.5);
    EXPECT_EQ(StatusUnit(StatusOf(c).value2Unit), "л/сек");
    EXPECT_EQ(TDemoPumpDriver(nullptr, "psd").GetMaxDose(), Millilitres(10000000));
    EXPECT_EQ(TDemoPumpDriver(nullptr, "").GetMaxDose(), Millilitres(999990));
}

TEST_F(DemoPumpTest, ThirtyTwoPumpsFuelAtOnceWithoutMissedStates)
{
    MakeDriver("");
    // Two pumps share a fuelling point and differ by nozzle: pumps 1 and 2 are nozzles 2 and 1 of
    // point 1, and pump 32 is nozzle 1 of point 16.
    for (int i = 1; i <= 32; ++i) AddPump(i, (i + 1) / 2, (i % 2) + 1);
    poller.Attach();
    ActivateAll();
    for (int i = 0; i < 32; ++i) {
        // Every fourth pump gets a money dose: for i = 3 it is 25 * 4 = 100.00, at 50.00 a litre
        // 2000 ml, which matches 500 * 4 in the check below. The doses run from 1000 to 16000 ml,
        // so the pumps finish at different times.
        if (i % 4 == 3) pumps[i]->PostStart(1, PumpDose::OfMoney(Money(25 * (i + 1))));
        else pumps[i]->PostStart(1, PumpDose::OfVolume(Millilitres(1000 + 250 * i)));
    }
    // Waiting for one pump after another works because a pump that is done stays in
    // psOutputComplete while the others go on.
    for (auto* c : pumps) ASSERT_TRUE(RunUntil(c, psOutputComplete, 20000));
    std::int64_t total = 0;
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i + 1);
        auto* c = pumps[i];
        EXPECT_EQ(Trail(c), States({psInactive, psResetting, psIdle, psStarting, psOutput, psStopping,
                                    psOutputComplete}));
        const std::int32_t dose = i % 4 == 3 ? 500 * (i + 1) : 1000 + 250 * i;  // money at 50.00 a litre
        EXPECT_EQ(V(StatusOf(c).dispensed), dose);
        total += c->DemoTotaliser;
    }
    EXPECT_GT(total, 0);
}

// The poller on its own thread and the posting operations on this one, as
// the main thread uses them: every value shared between the two threads is
// set and read back through the controller's own operations. (Run under
// ThreadSanitizer this shows the shared state is only touched under the
// lock.)
class DemoPumpPollerThreadTest : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
    std::mutex mutex;
    std::condition_variable changed;
    PumpStatus latest;

    void SetUp() override { FreeDemoControllerForm(); }
    void TearDown() override { FreeDemoControllerForm(); }

    void Follow(TPumpControllerLocal* c)
    {
        // The observer runs under the controller's lock; it only copies.
        c->SetPublishObserver([this](const PumpStatus& status) {
            std::lock_guard<std::mutex> lock(mutex);
            latest = status;
            changed.notify_all();
        });
    }
    // Waits until a published status satisfies the test (a generous guard
    // against a hang, not a timing check: the poller moves the test clock).
    bool WaitUntil(const std::function<bool(const PumpStatus&)>& test)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The test is tried before the first wait, so a status published earlier counts, and a
        // timeout returns false. It sees the latest status, not a history: a state that passes
        // between two wake-ups can be missed.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return test(latest); });
    }
    bool WaitForState(std::uint8_t state)
    {
        return WaitUntil([state](const PumpStatus& s) { return s.state == state; });
    }
};

TEST_F(DemoPumpPollerThreadTest, FuellingPostedFromAnotherThread)
{
    TDemoPumpDriver driver(nullptr, "tsens");
    auto* c = static_cast<TDemoPumpController*>(driver.NewController(1, 1, 1, 1, 95, Money(50)));
    // Set before Resume, so the observer is in place when the thread publishes for the first time.
    Follow(c);
    TPumpPoller poller(0);
    poller.AddController(c);
    poller.Resume();

    c->Activate(Money(50));
    ASSERT_TRUE(WaitForState(psIdle));

    // A reservation goes by number: while 7 holds the pump, 8 is refused, and the same 7 is used
    // for the starts and the release.
    EXPECT_TRUE(c->Capture(7));
    EXPECT_FALSE(c->Capture(8));
    EXPECT_EQ(c->Owner(), 7);
    c->SetPrice(Money(52.5));
    EXPECT_EQ(c->Price(), Money(52.5));
    c->SetCounterValue(Millilitres(1500000));
    double temperature = 0;
    EXPECT_TRUE(c->GetTemperature(temperature));

    // A volume dose runs to its end.
    c->Start(7, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(WaitForState(psOutputComplete));
    PumpStatus s;
    c->GetStatus(s);
    EXPECT_EQ(s.DispensedVolume(), Millilitres(2000));
    EXPECT_EQ(V(s.owner), 7);
    EXPECT_EQ(V(s.transactionNo), 1);
    EXPECT_TRUE(V(s.flags) & kSfLimited);

    // A reset frees the reservation; in idle the totaliser set from this
    // thread carries the output.
    c->Reset();
    ASSERT_TRUE(WaitForState(psIdle));
    EXPECT_EQ(c->Owner(), -1);
    EXPECT_TRUE(c->Capture(7));
    c->AcquireCounter();
    ASSERT_TRUE(WaitUntil([](const PumpStatus& st) { return st.counterState == pcsReady; }));
    c->GetStatus(s);
    // The 1500000 ml set before the sale plus the 2000 ml poured.
    EXPECT_EQ(s.TotaliserVolume(), Millilitres(1502000));

    // A money dose stopped by the operator midway.
    c->Start(7, PumpDose::OfMoney(Money(525)));  // 10 litres at 52.50
    ASSERT_TRUE(WaitForState(psOutput));
    c->Stop();
    ASSERT_TRUE(WaitForState(psStopped));
    c->GetStatus(s);
    EXPECT_EQ(s.DoseVolume(), Millilitres(10000));
    EXPECT_EQ(s.DoseAmount(), Money(525));
    EXPECT_LT(s.DispensedVolume(), Millilitres(10000));
    EXPECT_TRUE(V(s.flags) & kSfStopRequested);
    EXPECT_EQ(c->CustomRequest(2, 0), 0);

    c->Release(7);
    EXPECT_EQ(c->Owner(), -1);
    poller.Terminate();
    EXPECT_TRUE(poller.WaitFor(-1));
    EXPECT_EQ(c->GetStatus(s), psDisabled);
}

// ---- The sale a demo dispenser keeps across the workstation's restarts ----

TEST(DemoPumpSaleTest, TheKeptSaleAsText)
{
    DemoPumpSale sale;
    // Written as state=4: the number of the state is part of the kept text, so renumbering the
    // states would change the meaning of files already written.
    sale.state = psOutput;
    sale.transactionNo = 7;
    sale.dispensed = 1450;
    sale.dose = 4000;
    sale.doseMoney = 2096000;
    sale.limited = true;
    sale.byMoney = false;
    sale.totaliser = 123450;
    const std::string text = "state=4\ntran=7\ndispensed=1450\ndose=4000\nmoney=2096000\nlimited=1\nbymoney=0\n"
                             "totaliser=123450\n";
    EXPECT_EQ(EncodeDemoPumpSale(sale), text);
    const auto back = DecodeDemoPumpSale(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sale);
}

TEST(DemoPumpSaleTest, ADamagedFileKeepsNoSale)
{
    const std::string good = "state=4\ntran=7\ndispensed=1450\ndose=4000\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n";
    // The undamaged text must decode, otherwise the rows below could be refused for a reason other
    // than the one they name.
    ASSERT_TRUE(DecodeDemoPumpSale(good));
    // The line end proves the last number is whole: without it totaliser=5 could be the start of a
    // longer value. 4294967296 is 2^32 and would become 0 if cut to 32 bits. Damage gives no sale
    // at all, not a partial one.
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"cut before the last line's end", good.substr(0, good.size() - 1)},
        {"cut in the middle", good.substr(0, 30)},
        {"a line more", good + "extra=1\n"},
        {"keys out of order", "tran=7\nstate=4\ndispensed=1450\ndose=4000\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"a value that is no number", "state=x\ntran=7\ndispensed=1\ndose=4\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"a number with a tail", "state=4z\ntran=7\ndispensed=1\ndose=4\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"an empty value", "state=\ntran=7\ndispensed=1\ndose=4\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"no state of a pump", "state=21\ntran=7\ndispensed=1\ndose=4\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"negative volume", "state=4\ntran=7\ndispensed=-1\ndose=4\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"volume beyond 32 bits",
         "state=4\ntran=7\ndispensed=4294967296\ndose=4\nmoney=0\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"a flag that is not 0 or 1", "state=4\ntran=7\ndispensed=1\ndose=4\nmoney=0\nlimited=2\nbymoney=0\ntotaliser=5\n"},
        {"number beyond 64 bits",
         "state=4\ntran=7\ndispensed=1\ndose=4\nmoney=99999999999999999999\nlimited=1\nbymoney=0\ntotaliser=5\n"},
        {"carriage returns", "state=4\r\ntran=7\r\ndispensed=1\r\ndose=4\r\nmoney=0\r\nlimited=1\r\nbymoney=0\r\ntotaliser=5\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(DecodeDemoPumpSale(r.text));
    }
}

TEST(DemoPumpSaleTest, TheStateASaleComesBackIn)
{
    // A restart does not carry an output on, so a sale caught in the middle is settled by volume:
    // 1450 of 4000 ml is psStopped, 4000 of 4000 is psOutputComplete. Without a dose there is
    // nothing to fall short of, so the sale is complete. Sales that had ended keep their state.
    struct Row {
        const char* name;
        std::uint8_t state;
        std::int32_t dispensed, dose;
        bool limited;
        std::uint8_t expected;
    } rows[] = {
        {"idle: no sale", psIdle, 0, 0, true, psIdle},
        {"an error holds no sale", psError, 0, 0, true, psIdle},
        {"output cut off below its dose stands stopped", psOutput, 1450, 4000, true, psStopped},
        {"starting without fuel stands stopped", psStarting, 0, 4000, true, psStopped},
        {"stopping at the dose is complete", psStopping, 4000, 4000, true, psOutputComplete},
        {"an output without dose is complete where it stood", psOutput, 1450, 0, false, psOutputComplete},
        {"a paused output stands stopped", psPaused, 1000, 3000, true, psStopped},
        {"stopped stays stopped", psStopped, 1000, 3000, true, psStopped},
        {"complete stays complete", psOutputComplete, 3000, 3000, true, psOutputComplete},
        {"stopped by an error stays so", psStoppedDueError, 500, 3000, true, psStoppedDueError},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DemoPumpSale sale;
        sale.state = r.state;
        sale.dispensed = r.dispensed;
        sale.dose = r.dose;
        sale.limited = r.limited;
        // The casts make a failure print numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(int(RestoredDemoPumpState(sale)), int(r.expected));
    }
}

// One demo dispenser on its own poller, made and dropped as a workstation
// start and end make and drop it.
struct KeptSaleDispenser {
    std::unique_ptr<TPumpDriver> driver = std::make_unique<TDemoPumpDriver>(nullptr, "");
    std::unique_ptr<TPumpPoller> poller = std::make_unique<TPumpPoller>(0);
    TDemoPumpController* c = nullptr;

    KeptSaleDispenser()
    {
        c = static_cast<TDemoPumpController*>(driver->NewController(1, 1, 1, 1, 95, Money(50)));
        poller->AddController(c);
        poller->Attach();
    }
    ~KeptSaleDispenser()
    {
        // The workstation is gone: its controllers stay as they were.
        SetPumpEmergencyExit(true);
        // An orderly end puts the pumps in psDisabled; under the emergency flag they keep their
        // state, which is how a sale is left cut off in the middle. The flag is process-wide and
        // is put back at once.
        poller->Detach();
        SetPumpEmergencyExit(false);
        // The poller goes before the driver whose controllers it holds, and the panel is freed so
        // that the next dispenser, again number 1, starts with a new row.
        poller.reset();
        driver.reset();
        FreeDemoControllerForm();
    }
    PumpStatus Status()
    {
        PumpStatus s;
        c->GetStatus(s);
        return s;
    }
    bool RunUntil(std::function<bool(const PumpStatus&)> done)
    {
        for (int i = 0; i < 2000; ++i) {
            if (done(Status())) return true;
            poller->RunOnce();
            FakeTime::AdvanceMs(100);
        }
        return done(Status());
    }
    bool RunUntil(std::uint8_t state)
    {
        return RunUntil([state](const PumpStatus& s) { return s.state == state; });
    }
};

// The workstation ends at several points of a fuelling; the dispenser made
// again in the same folder shows the sale it made, with its transaction and
// totaliser, until the workstation resets it.
TEST(DemoPumpKeptSaleTest, TheSaleOutlivesTheWorkstation)
{
    FakeTime time;
    FakePacing pacing;
    FreeDemoControllerForm();
    struct Row {
        const char* name;
        PumpDose dose;
        std::int32_t cutAtMl;  // -1: after the output ended; -2: after the reset
        std::uint8_t expected;
    } rows[] = {
        {"prepaid cut while delivering", PumpDose::OfVolume(Millilitres(4000)), 1450, psStopped},
        {"prepaid after its end", PumpDose::OfVolume(Millilitres(2000)), -1, psOutputComplete},
        {"post-paid cut while delivering", {Millilitres(4000), Currency(), false, false}, 1450, psOutputComplete},
        {"after the workstation reset the pump", PumpDose::OfVolume(Millilitres(1000)), -2, psIdle},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh folder for each row, set before the dispenser is made: the second dispenser must
        // show the kept totaliser as soon as it is constructed, so the folder has to be known by
        // then.
        SetDemoPumpStateFolder(os::testing::FreshTestFolder("demo_pump_kept_sale"));
        PumpStatus before;
        std::int64_t totaliser = 0;
        {
            KeptSaleDispenser d;
            d.c->PostActivate(Money(50));
            ASSERT_TRUE(d.RunUntil(psIdle));
            d.c->PostStart(1, r.dose);
            if (r.cutAtMl > 0) {
                // Passes pour in steps, so the volume is compared with >=. Leaving the block then
                // destroys the dispenser in psOutput, which is the cut.
                ASSERT_TRUE(d.RunUntil([&](const PumpStatus& s) { return s.dispensed >= r.cutAtMl; }));
                ASSERT_EQ(int(d.Status().state), int(psOutput));
            } else {
                ASSERT_TRUE(d.RunUntil(psOutputComplete));
                if (r.cutAtMl == -2) {
                    d.c->SetRequest(prReset);
                    ASSERT_TRUE(d.RunUntil(psIdle));
                }
            }
            before = d.Status();
            totaliser = d.c->DemoTotaliser;
        }
        {
            KeptSaleDispenser d;
            EXPECT_EQ(int(d.Status().state), int(psInactive)) << "nothing shows before the activation";
            EXPECT_EQ(d.c->DemoTotaliser, totaliser);
            d.c->PostActivate(Money(50));
            // Waits for the first state after the start-up ones, whichever it is; the expected
            // state is compared after 20 more passes, so one that does not hold would show.
            ASSERT_TRUE(d.RunUntil([](const PumpStatus& s) { return s.state != psInactive && s.state != psResetting && s.state != psNoLink; }));
            for (int i = 0; i < 20; ++i) {
                d.poller->RunOnce();
                FakeTime::AdvanceMs(100);
            }
            const PumpStatus after = d.Status();
            EXPECT_EQ(int(after.state), int(r.expected));
            // Compared for the reset row as well: the reset drops the sale but keeps the
            // transaction number.
            EXPECT_EQ(V(after.transactionNo), V(before.transactionNo));
            if (r.expected != psIdle) {
                EXPECT_EQ(V(after.dispensed), V(before.dispensed));
                EXPECT_EQ(V(after.dose), V(before.dose));
            }
            d.c->SetRequest(prReset);
            ASSERT_TRUE(d.RunUntil(psIdle));
        }
        {
            KeptSaleDispenser d;
            d.c->PostActivate(Money(50));
            ASSERT_TRUE(d.RunUntil(psIdle)) << "reset by the workstation, the sale is gone for good";
        }
    }
    // The folder setting is process-wide; left in place, it would be found by the pumps of later
    // tests.
    SetDemoPumpStateFolder("");
}

}  // namespace
}  // namespace pumps

// The pump poller: keys, request service before device polling, failing
// controllers, the end of the thread. Time is the test's: the loop runs on
// the test's thread (RunOnce) or on a thread whose pauses move the fake
// clock.
#include "devices/pumps/pump_poller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pump_test_support.h"

namespace pumps {
namespace {

using testing::FakePacing;
using testing::FakeTime;
using testing::RecordingController;
using testing::RecordingDriver;

// Channels 0, 2 and 3 leave the bare port number as the key, while 4 and 5 add channel * 256. Port
// 3 with channel 5 therefore gives 3 + 1280 = 1283, apart from key 3.
TEST(PumpPollerTest, Keys)
{
    struct Row {
        const char* name;
        int port;
        int channel;
        int key;
    };
    const Row rows[] = {
        {"plain port", 3, 0, 3},
        {"shared channel 2 shares the port's poller", 3, 2, 3},
        {"channel 3 still shares", 3, 3, 3},
        {"multiplexer channel 5 gets its own", 3, 5, 3 + 5 * 256},
        {"channel 4", 1, 4, 1 + 4 * 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PumpPollerKey(row.port, row.channel), row.key);
    }
}

// The list belongs to the whole program, so the test has to empty it again before its local
// driver, which owns the controllers, goes away.
TEST(PumpPollerTest, ProgramWideListGroupsByKey)
{
    RecordingDriver driver(nullptr, "");
    AddPumpToPoller(3, 0, driver.Make(1));
    AddPumpToPoller(3, 2, driver.Make(2));
    AddPumpToPoller(3, 5, driver.Make(3));
    const auto pollers = PumpPollers();
    ASSERT_EQ(pollers.size(), 2u);
    EXPECT_EQ(pollers[0]->Key(), 3);
    EXPECT_EQ(pollers[0]->Controllers().size(), 2u);
    EXPECT_EQ(pollers[1]->Key(), 3 + 5 * 256);
    // Never resumed: freeing waits for nothing.
    WaitPumpPollers(5000);
    EXPECT_TRUE(PumpPollers().empty());
}

// Declaration order matters: members are destroyed in reverse, so the poller goes before the
// driver that owns its controllers, and the fake clock outlives them both.
class PollerRoundTest : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
    RecordingDriver driver{nullptr, ""};
    TPumpPoller poller{0};
    std::vector<RecordingController*> cs;

    void SetUp() override
    {
        for (int i = 1; i <= 3; ++i) {
            cs.push_back(driver.Make(i, i));
            poller.AddController(cs.back());
        }
        poller.Attach();
    }
    // The clock moves after the round, so the next RunOnce finds the interval over and polls the
    // devices again.
    void Cycle()
    {
        poller.RunOnce();
        FakeTime::AdvanceMs(100);
    }
};

TEST_F(PollerRoundTest, FailingControllerDoesNotStopTheOthers)
{
    // The controller counts a poll before it throws, so its counter includes the failed attempts.
    cs[1]->failPoll = true;
    // Posted rather than activated with the blocking call: the rounds run on this same thread, so
    // nothing would process the request during a wait.
    for (auto* c : cs) c->PostActivate(rtl::Currency::FromInt(50));
    for (int i = 0; i < 5; ++i) Cycle();
    EXPECT_EQ(cs[0]->State, psIdle);
    EXPECT_EQ(cs[2]->State, psIdle);
    EXPECT_GE(cs[0]->polls, 5);
    EXPECT_GE(cs[2]->polls, 5);
    EXPECT_GE(cs[1]->polls, 5);  // still tried every round
}

TEST_F(PollerRoundTest, RequestDuringAnotherExchangeGoesFirst)
{
    for (auto* c : cs) c->PostActivate(rtl::Currency::FromInt(50));
    // This round takes the activations before the hooks are set, so the recorded order starts with
    // the rounds below.
    Cycle();
    std::vector<std::string> order;
    bool posted = false;
    cs[0]->onPollDevice = [&] {
        order.push_back("poll 1");
        if (!posted) {
            posted = true;
            cs[1]->PostCustomRequest(1, 7);  // arrives while pump 1 talks to its device
        }
    };
    // The hook runs at a device poll, so it infers the request from the handler list: that list is
    // empty until the custom request has run. "request 2" thus means the request was served before
    // device 2 was polled.
    cs[1]->onPollDevice = [&] {
        order.push_back(cs[1]->handled.empty() || cs[1]->handled.back() != prCustomRequest ? "poll 2"
                                                                                            : "request 2");
    };
    Cycle();
    Cycle();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "poll 1");
    EXPECT_EQ(order[1], "request 2");
    // The search skips the first entry. If pump 1 was polled again, that must come after index 1,
    // where the request stands.
    const auto secondPoll1 = std::find(order.begin() + 1, order.end(), "poll 1");
    EXPECT_LT(1, secondPoll1 - order.begin());
    // With no data record and a code other than 99, the controller answers twice the argument: 7 *
    // 2 = 14.
    EXPECT_EQ(cs[1]->CustomResult(), 14);
}

TEST_F(PollerRoundTest, DevicePollingWaitsForTheRoundInterval)
{
    for (auto* c : cs) c->PostActivate(rtl::Currency::FromInt(50));
    poller.RunOnce();
    // The count is noted instead of assumed, so the checks below measure only what later rounds
    // add.
    const int polls = cs[0]->polls;
    poller.RunOnce();  // no time passed: requests only
    EXPECT_EQ(cs[0]->polls, polls);
    FakeTime::AdvanceMs(100);
    poller.RunOnce();
    EXPECT_EQ(cs[0]->polls, polls + 1);
}

TEST(PumpPollerThreadTest, BlockingRequestsAndOrderlyEnd)
{
    FakeTime time;
    FakePacing pacing;
    RecordingDriver driver(nullptr, "");
    auto* a = driver.Make(1);
    auto* b = driver.Make(2);
    {
        // The inner scope ends the poller before the states are read directly, while the driver
        // still keeps both controllers alive.
        TPumpPoller poller(0);
        poller.AddController(a);
        poller.AddController(b);
        poller.Resume();
        PumpStatus s;
        a->Activate(rtl::Currency::FromInt(50));  // blocks until processed
        EXPECT_EQ(a->GetStatus(s), psIdle);
        b->Activate(rtl::Currency::FromInt(50));
        a->Start(1, PumpDose::OfVolume(Millilitres(1000)));
        EXPECT_EQ(a->GetStatus(s), psStarting);
        poller.Terminate();
        EXPECT_TRUE(poller.WaitFor(-1));
    }
    // An orderly end leaves the controllers disabled.
    EXPECT_EQ(a->State, psDisabled);
    EXPECT_EQ(b->State, psDisabled);
}

TEST(PumpPollerThreadTest, EmergencyExitLeavesControllersAsTheyAre)
{
    FakeTime time;
    FakePacing pacing;
    RecordingDriver driver(nullptr, "");
    auto* a = driver.Make(1);
    TPumpPoller poller(0);
    poller.AddController(a);
    poller.Resume();
    a->Activate(rtl::Currency::FromInt(50));
    PumpStatus s;
    EXPECT_EQ(a->GetStatus(s), psIdle);
    // The switch is program-wide. It is cleared only after the thread has ended: earlier, the
    // thread could miss it, and left set it would reach later tests.
    SetPumpEmergencyExit(true);
    EXPECT_TRUE(poller.WaitFor(-1));
    SetPumpEmergencyExit(false);
    EXPECT_EQ(a->State, psIdle);
}

}  // namespace
}  // namespace pumps

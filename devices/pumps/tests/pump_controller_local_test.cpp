// The local controller's request and state machine, stepped on the test's
// thread (one Poll is one poller step).
#include "devices/pumps/pump_controller_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <atomic>
#include <thread>

#include "platform/rtl/exceptions.h"
#include "pump_test_support.h"

namespace pumps {
namespace {

// Packed record fields are read by value, never bound to references.
template <class T>
T V(T value)
{
    // EXPECT_EQ takes its arguments by const reference, and a packed field may be misaligned for
    // one; the copy returned here is not.
    return value;
}

using testing::LogCapture;
using testing::RecordingController;
using testing::RecordingDriver;

Currency Money(double v)
{
    return Currency::FromDouble(v);
}

// Gives each test its own driver and a controller stepped by hand: a Post call leaves a request in
// the slot, and Poll then handles it. The driver is declared before c because c is initialised
// from it.
class LocalControllerTest : public ::testing::Test {
protected:
    RecordingDriver driver{nullptr, ""};
    RecordingController* c = driver.Make(1, 2, 1);

    // Brings c to idle. The price of 50 is the one a new controller already has, so no price
    // change is mixed into the activation. A failed ASSERT here leaves this helper but not the
    // calling test.
    void Activate()
    {
        c->PostActivate(Money(50));
        c->Poll();
        ASSERT_EQ(c->State, psIdle);
    }
    // Reads the state through GetStatus and not from the State member, since the two can differ
    // while a request waits.
    std::uint8_t Published()
    {
        PumpStatus s;
        return c->GetStatus(s);
    }
};

// GetStatus both returns the state and fills the record. The owner and the transaction number
// start at -1, which stands for none yet.
TEST_F(LocalControllerTest, CreatedInactiveAndActivatedToIdle)
{
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psInactive);
    EXPECT_EQ(V(s.owner), -1);
    EXPECT_EQ(V(s.transactionNo), -1);
    EXPECT_EQ(V(s.savedState), psIdle);
    // The mask covers bits 5 to 10, where the value 10 stands as 0x0140.
    EXPECT_EQ(V(s.flags) & 0x07E0, 10 << 5);  // indicator bits 10 at creation
    EXPECT_TRUE(V(s.flags) & kSfLimited);
    Activate();
    EXPECT_EQ(Published(), psIdle);
}

// A start is accepted from idle or stopped. During output it turns into a reset, which the device
// step of the same Poll completes, so that row ends in idle with prReset among the handled codes.
// A pause falls back to stopping when there is no output to pause or the pump lacks kCapPause. A
// stop or resume that finds the pump idle leaves it idle.
TEST_F(LocalControllerTest, RequestHandlingTable)
{
    // One Poll step each; the base device step turns resetting into idle.
    struct Row {
        const char* name;
        std::uint8_t from;
        std::uint32_t caps;
        std::function<void(TPumpController&)> post;
        std::uint8_t expected;
        // Whether prReset was handled, checked apart from the state: an inactive pump handles it
        // and still stays inactive.
        bool resets;
    };
    const auto start = [](TPumpController& p) { p.PostStart(1, PumpDose::OfVolume(Millilitres(1000))); };
    const Row rows[] = {
        {"start from idle", psIdle, 0, start, psStarting, false},
        {"start during output resets instead", psOutput, 0, start, psIdle, true},
        {"start from stopped", psStopped, 0, start, psStarting, false},
        {"pause on idle stops", psIdle, kCapPause, [](TPumpController& p) { p.PostPause(); }, psStopping, false},
        {"pause in output without capability stops", psOutput, 0, [](TPumpController& p) { p.PostPause(); },
         psStopping, false},
        {"pause in output", psOutput, kCapPause, [](TPumpController& p) { p.PostPause(); }, psPausing, false},
        {"stop in output", psOutput, 0, [](TPumpController& p) { p.PostStop(); }, psStopping, false},
        {"stop in idle does nothing", psIdle, 0, [](TPumpController& p) { p.PostStop(); }, psIdle, false},
        {"resume from paused", psPaused, 0, [](TPumpController& p) { p.PostResume(); }, psResuming, false},
        {"resume from idle does nothing", psIdle, 0, [](TPumpController& p) { p.PostResume(); }, psIdle, false},
        {"overflow tracing", psPendingOverflow, 0,
         [](TPumpController& p) { p.SetRequest(prStartOverflowTracing); }, psOverflow, false},
        {"deactivate", psIdle, 0, [](TPumpController& p) { p.SetRequest(prDeactivate); }, psInactive, false},
        {"disable", psIdle, 0, [](TPumpController& p) { p.SetRequest(prDisable); }, psDisabled, false},
        {"reset from error", psError, 0, [](TPumpController& p) { p.SetRequest(prReset); }, psIdle, true},
        {"reset while inactive does nothing", psInactive, 0, [](TPumpController& p) { p.SetRequest(prReset); },
         psInactive, true},
        {"obsolete code ignored", psIdle, 0, [](TPumpController& p) { p.SetRequest(prGetState); }, psIdle, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingDriver d(nullptr, "");
        RecordingController* p = d.Make(1);
        // Forces the state directly, without the requests that would otherwise lead there.
        p->SetState(row.from);
        // Added to the capabilities that Make gave, not put in their place.
        p->Capabilities |= row.caps;
        row.post(*p);
        p->Poll();
        EXPECT_EQ(p->State, row.expected);
        const bool reset = std::find(p->handled.begin(), p->handled.end(), prReset) != p->handled.end();
        EXPECT_EQ(reset, row.resets);
    }
}

// 125 at 50 a litre is 2.5 l, so the volume and the money describe the same dose. The record
// carries both, with kSfByMoney telling that money was ordered. Handling this first start moves
// the transaction number from -1 to 1.
TEST_F(LocalControllerTest, StartTakesTheParametersAndOwner)
{
    Activate();
    c->PostStart(3, {.volume = Millilitres(2500), .money = Money(125), .byMoney = true, .limited = true});
    c->Poll();
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psStarting);
    EXPECT_EQ(V(s.owner), 3);
    EXPECT_EQ(V(s.dose), 2500);
    EXPECT_EQ(V(s.doseMoney), Money(125).Raw());
    EXPECT_EQ(V(s.transactionNo), 1);
    EXPECT_TRUE(V(s.flags) & kSfByMoney);
    EXPECT_TRUE(V(s.flags) & kSfLimited);
}

TEST_F(LocalControllerTest, DoseBeyondTheRecordFieldIsRefusedBeforePosting)
{
    // Doses travel as 32-bit millilitres: a larger one must reach neither
    // the request slot nor the dispenser cut to 32 bits.
    Activate();
    // The cast comes before the addition: in 32 bits INT32_MAX + 1 would overflow, while here it
    // gives 2147483648, one millilitre more than the field holds.
    const Millilitres tooLarge(std::int64_t(INT32_MAX) + 1);
    struct Row {
        const char* name;
        std::function<void()> post;
    };
    // The rows share one controller, so a refused post must leave it as it was, with an empty slot
    // and no owner recorded.
    const Row rows[] = {
        {"start", [&] { c->PostStart(1, PumpDose::OfVolume(tooLarge)); }},
        {"start with price", [&] { c->PostStartWithPrice(1, PumpDose::OfVolume(tooLarge), Money(51)); }},
        {"restart", [&] { c->PostRestart(tooLarge); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.post(), rtl::EIntOverflow);
        EXPECT_FALSE(c->HasRequest());
        EXPECT_EQ(c->Owner(), -1);
    }
    // The largest dose the field holds is taken.
    c->PostStart(1, PumpDose::OfVolume(Millilitres(INT32_MAX)));
    c->Poll();
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psStarting);
    EXPECT_EQ(s.DoseVolume(), Millilitres(INT32_MAX));
}

// The number after 2147483647 is 1, so it does not overflow into negative values, where -1 means
// no transaction.
TEST_F(LocalControllerTest, TransactionNumberWrapsToOne)
{
    Activate();
    c->TransactionNo = INT32_MAX;
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    c->Poll();
    EXPECT_EQ(c->TransactionNo, 1);
}

// A restart by money derives its volume from the price. 100 / 46.00 is cut to 2173 ml, where
// rounding to nearest would give 2174; 100 / 45.67 is cut to 2189 and raised to 2190 for its final
// 9. At price 0 there is nothing to divide by, so the posted 700 ml stands.
TEST_F(LocalControllerTest, RestartByMoneyRounding)
{
    struct Row {
        const char* name;
        double price;
        std::int32_t dose;
    };
    const Row rows[] = {
        {"2189.6 truncated, last digit 9 raised", 45.67, 2190},
        {"2173.9 truncated, last digit 3 kept", 46.00, 2173},
        {"zero price keeps the volume dose", 0.0, 700},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingDriver d(nullptr, "");
        RecordingController* p = d.Make(1);
        p->SetState(psStopped);
        // Polled on its own, so that the price is in force before DoRestart derives the dose from
        // it.
        p->PostSetPrice(Money(row.price));
        p->Poll();
        // The start parameters of a money dose, handled as a restart.
        p->PostStart(1, {.volume = Millilitres(700), .money = Money(100), .byMoney = true, .limited = true});
        // PostRestart takes just a volume, so the money dose is posted as a start and DoRestart is
        // called directly on those parameters.
        p->DoRestart();
        EXPECT_EQ(p->State, psStarting);
        EXPECT_EQ(p->Dose, row.dose);
    }
}

// The controller begins with a price of 50. Activating at 61.5 changes both the price in use and
// the remembered one within the same Poll, while 0 is not taken as a price and leaves both at 50.
TEST_F(LocalControllerTest, ActivationPrice)
{
    struct Row {
        const char* name;
        double price;
        bool priceSet;
    };
    const Row rows[] = {
        {"same price: no setting", 50.0, false},
        {"new price: set after activation", 61.5, true},
        {"zero price: no setting", 0.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingDriver d(nullptr, "");
        RecordingController* p = d.Make(1);
        p->PostActivate(Money(row.price));
        p->Poll();
        EXPECT_EQ(p->State, psIdle);
        EXPECT_EQ(p->Price(), row.priceSet ? Money(row.price) : Money(50));
        EXPECT_EQ(p->RememberedPrice(), row.priceSet ? Money(row.price) : Money(50));
    }
}

// In overflow the record describes the overflow alone: 230 ml replaces the 1000 already dispensed,
// and the dose shows as 0 with its by-money and limited flags cleared.
TEST_F(LocalControllerTest, OverflowStatus)
{
    Activate();
    c->SetState(psOverflow);
    c->Dispensed = 1000;
    c->Dose = 1000;
    c->ByMoney = true;
    c->OverflowVolume = 230;
    c->PublishStatus();
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psOverflow);
    EXPECT_EQ(V(s.dispensed), 230);
    EXPECT_EQ(V(s.dose), 0);
    EXPECT_FALSE(V(s.flags) & (kSfByMoney | kSfLimited));
}

// A link lost during output gives psLinkLoss, and the pump still counts as fueling; lost while
// idle it gives psNoLink. Either way, restoring the link brings back the state from before the
// loss.
TEST_F(LocalControllerTest, LinkLossKeepsTheOutput)
{
    Activate();
    c->SetState(psOutput);
    c->LinkLost();
    EXPECT_EQ(c->State, psLinkLoss);
    EXPECT_EQ(c->SavedState, psOutput);
    c->PublishStatus();
    EXPECT_TRUE(c->IsFueling());
    c->LinkRestored();
    EXPECT_EQ(c->State, psOutput);

    c->SetState(psIdle);
    c->LinkLost();
    EXPECT_EQ(c->State, psNoLink);
    c->LinkRestored();
    EXPECT_EQ(c->State, psIdle);
}

// Ownership is not counted: owner 1 captures twice, and a single release frees the pump. A release
// by another number, here 2, is ignored.
TEST_F(LocalControllerTest, CaptureAndRelease)
{
    EXPECT_TRUE(c->Capture(1));
    EXPECT_FALSE(c->Capture(2));
    EXPECT_EQ(c->Owner(), 1);
    c->Release(2);
    EXPECT_EQ(c->Owner(), 1);
    EXPECT_TRUE(c->Capture(1));
    c->Release(1);
    EXPECT_EQ(c->Owner(), -1);
    PumpStatus s;
    c->GetStatus(s);
    EXPECT_EQ(V(s.owner), -1);
}

// GetStatus lays the waiting request over the live state, so a caller sees its effect before the
// poller takes it: after prDisable the record says disabled while State is still idle. A waiting
// start or activation shows as a flag instead.
TEST_F(LocalControllerTest, StatusShowsRequestsInFlight)
{
    Activate();
    c->SetRequest(prDisable);
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psDisabled);
    EXPECT_EQ(c->State, psIdle);
    c->Poll();
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    c->GetStatus(s);
    EXPECT_TRUE(V(s.flags) & kSfStartPending);
    c->Poll();
    c->SetRequest(prActivate);
    // Changed after the request and without a PublishStatus call; the next GetStatus must show it
    // all the same.
    c->ProductInput = true;
    c->GetStatus(s);
    EXPECT_TRUE(V(s.flags) & kSfActivationPending);
    EXPECT_TRUE(V(s.flags) & kSfProductInput);
}

// The slot holds one request, and here the newer one replaces it: the reset is lost and the pause
// alone runs. In the log line, 5 is the new pause and 1 the reset it pushes out.
TEST_F(LocalControllerTest, OverlappedRequestIsLoggedAndReplaced)
{
    LogCapture log;
    Activate();
    // Forgets the activation, so that the checks below see just this test's requests.
    c->handled.clear();
    c->SetRequest(prReset);
    c->PostPause();
    EXPECT_EQ(log.Count("1: overlapped requests. new:5 cur:1 in-progress:0"), 1);
    c->Poll();
    EXPECT_FALSE(c->HasRequest());
    ASSERT_EQ(c->handled.size(), 1u);
    EXPECT_EQ(c->handled[0], prPause);
}

// A stop is not replaced by a newer request. The start posted on top of it is kept and becomes the
// waiting request once the stop is handled, so HasRequest is still true after the first Poll and
// false after the second.
TEST_F(LocalControllerTest, UntakenStopIsNeverDropped)
{
    Activate();
    c->SetState(psOutput);
    c->handled.clear();
    c->PostStop();
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));  // arrives before the Stop was taken
    EXPECT_TRUE(c->HasRequest());
    c->Poll();
    EXPECT_EQ(c->handled, std::vector<std::uint8_t>({prStop}));
    EXPECT_TRUE(c->HasRequest());
    c->Poll();
    // The Start ran after the Stop (from stopping it resets, as any start
    // that finds the pump busy does).
    ASSERT_GE(c->handled.size(), 2u);
    // The position is checked and the size just bounded from below, because the reset that this
    // start turns into can add a further code.
    EXPECT_EQ(c->handled[1], prStart);
    EXPECT_FALSE(c->HasRequest());
}

TEST_F(LocalControllerTest, WaiterOfAStopWithARequestOnTopIsReleased)
{
    // A poster waiting on a Stop that had a request posted on top of it is
    // released once both ran, not left to its time-out.
    LogCapture log;
    Activate();
    c->SetState(psOutput);
    c->PostStop();
    std::atomic<bool> returned{false};
    // The thread may reach WaitRequest before, between or after the two Polls. Coming late, it
    // finds no request and returns at once, so the checks hold for each timing.
    std::thread waiter([&] {
        c->WaitRequest();
        returned = true;
    });
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    c->Poll();  // the Stop
    c->Poll();  // the Start
    // Joined before the log and the flag are read, so that the waiter has finished by then.
    waiter.join();
    EXPECT_EQ(log.Count("request processed event wait error"), 0);
    EXPECT_TRUE(returned);
    EXPECT_NE(std::find(c->handled.begin(), c->handled.end(), prStart), c->handled.end());
}

TEST_F(LocalControllerTest, EveryWaiterIsReleasedByOneProcessing)
{
    // Two posters whose requests overlapped: the one processing releases
    // both (a single auto-reset event released only one of them).
    LogCapture log;
    Activate();
    c->PostCustomRequest(1, 1);
    std::thread first([&] { c->WaitRequest(); });
    c->PostCustomRequest(2, 2);
    std::thread second([&] { c->WaitRequest(); });
    c->Poll();
    first.join();
    second.join();
    EXPECT_EQ(log.Count("request processed event wait error"), 0);
    // The test driver doubles the argument, so 4 is 2 * 2 from the second request, which took the
    // place of the first. The first waiter is released although its own request was not the one
    // that ran.
    EXPECT_EQ(c->CustomResult(), 4);
}

// With an empty slot no processing would come to release the caller, so WaitRequest logs that and
// returns instead of blocking.
TEST_F(LocalControllerTest, WaitWithoutRequestReturnsAtOnce)
{
    LogCapture log;
    c->WaitRequest();
    EXPECT_EQ(log.Count("there is no request to process"), 1);
}

// Request 5 answers with twice its argument, 21 giving 42. Request 99 fails, and its -1 replaces
// the 42, so an earlier result cannot pass for the answer to a failed request.
TEST_F(LocalControllerTest, CustomRequestResultAndFailure)
{
    Activate();
    c->PostCustomRequest(5, 21);
    c->Poll();
    EXPECT_EQ(c->CustomResult(), 42);
    c->PostCustomRequest(99, 1);
    c->Poll();
    EXPECT_EQ(c->CustomResult(), -1);
}

TEST_F(LocalControllerTest, CustomRequestWithARecordIsServedOnThePollersThread)
{
    // The caller's record reaches the driver and comes back filled; a record
    // of a kind the driver does not know is refused, not read.
    Activate();
    struct Case {
        const char* name;
        bool echo;
        std::int32_t result;
        int answer;
    };
    for (const Case& k : {Case{"its own record", true, 0, 42}, Case{"another driver's record", false, -1, 0}}) {
        SCOPED_TRACE(k.name);
        testing::EchoRecord echo;
        echo.question = 41;
        testing::OtherRecord other;
        std::atomic<bool> returned{false};
        // Neither expected result is 7, so the call itself must have set it.
        std::int32_t result = 7;
        // CustomRequest waits for its answer, so it runs on a second thread while this one does
        // the polling.
        std::thread caller([&] {
            // The cast to the base gives both branches a common type; pointers to two sibling
            // records could not be mixed in one conditional.
            result = c->CustomRequest(3, k.echo ? static_cast<TCustomRequestData*>(&echo) : &other);
            returned = true;
        });
        // Repeated because a Poll may run before the caller has posted its request.
        while (!returned) {
            c->Poll();
            std::this_thread::yield();
        }
        caller.join();
        EXPECT_EQ(result, k.result);
        // The known record comes back with 41 + 1 = 42; in the refused case echo was not passed
        // and keeps its 0.
        EXPECT_EQ(echo.answer, k.answer);
    }
    // A later request without a record does not see the last one's.
    c->PostCustomRequest(5, 21);
    c->Poll();
    EXPECT_EQ(c->CustomResult(), 42);
}

// The device step throws after the start was taken, so the state has already moved to starting.
// Poll passes the exception on but must first end the request and publish, or the record would go
// on showing a start as pending.
TEST_F(LocalControllerTest, DeviceErrorStillReleasesAndPublishes)
{
    Activate();
    c->failPoll = true;
    c->PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    EXPECT_THROW(c->Poll(), std::runtime_error);
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psStarting);
    // The start is no longer in progress, so the copy no longer shows it.
    EXPECT_FALSE(V(s.flags) & kSfStartPending);
}

// Answers given where the driver supplies nothing of its own: an unknown temperature is false
// together with -1000, setting a counter throws and a data query returns -1. The dose step and the
// smallest remaining dose are both 10 ml.
TEST_F(LocalControllerTest, DefaultsOfTheBase)
{
    double t = 0;
    EXPECT_FALSE(c->GetTemperature(t));
    EXPECT_EQ(t, -1000.0);
    EXPECT_THROW(c->SetCounterValue(Millilitres(5)), rtl::Exception);
    EXPECT_EQ(c->GetDoseQuantum(), Millilitres(10));
    EXPECT_EQ(c->GetMinRestDose(), Millilitres(10));
    std::string data;
    EXPECT_EQ(c->QueryData(1, data), -1);
}

// The text takes up room in the record while the state is error and none before. Of the 600
// characters 513 bytes are carried, which with 137 bytes for everything else makes the 650.
TEST_F(LocalControllerTest, StateRecordCarriesErrorTextOnlyInError)
{
    Activate();
    c->SetErrorText(std::string(600, 'e'));
    PumpStateRec rec;
    c->GetStateRec(rec);
    EXPECT_EQ(rec.errorText.size(), 0u);
    c->SetState(psError);
    c->PublishStatus();
    c->GetStateRec(rec);
    EXPECT_EQ(rec.errorText.size(), 513u);
    EXPECT_EQ(PumpStateRecSize(rec), 650u);
    EXPECT_EQ(V(rec.head.status.state), psError);
    EXPECT_EQ(V(rec.head.doseQuantum), 10);
    EXPECT_EQ(V(rec.head.maxDose), 999990u);
    EXPECT_EQ(V(rec.head.price), Money(50).Raw());
}

// Switching off takes effect within the call, price included. Switching on just posts a request,
// and the pump becomes idle when Poll handles it.
TEST_F(LocalControllerTest, SetActiveFromDisabled)
{
    c->MarkDisabled();
    c->SetActive(false, Money(55));
    EXPECT_EQ(c->State, psInactive);
    EXPECT_EQ(c->Price(), Money(55));
    c->SetActive(true, Money(55));
    EXPECT_TRUE(c->HasRequest());
    c->Poll();
    EXPECT_EQ(c->State, psIdle);
}

TEST_F(LocalControllerTest, RemoteRequestExecution)
{
    // Posting is done by the executor; a thread serves the controller.
    Activate();
    std::atomic<bool> stop{false};
    // ExecutePumpRequest runs on the test's thread, so another one has to handle what it posts.
    // Polling just while a request waits keeps further device steps from moving the pump on from
    // starting.
    std::thread server([&] {
        while (!stop) {
            if (c->HasRequest()) c->Poll();
            std::this_thread::yield();
        }
    });
    PumpRequestRec rec;
    rec.code = prStart;
    rec.owner = 4;
    rec.doseVolume = 3000;
    rec.doseLimited = true;
    ExecutePumpRequest(*c, rec);
    // The serving thread can end here, because the second call is refused with an exception and
    // needs no poller.
    stop = true;
    server.join();
    PumpStatus s;
    EXPECT_EQ(c->GetStatus(s), psStarting);
    EXPECT_EQ(V(s.owner), 4);
    rec.code = prSetPrice;
    try {
        ExecutePumpRequest(*c, rec);
        // Reached when no exception came. The 14 in the expected text is the code of prSetPrice.
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "unsupported remote request: 14");
    }
}

}  // namespace
}  // namespace pumps

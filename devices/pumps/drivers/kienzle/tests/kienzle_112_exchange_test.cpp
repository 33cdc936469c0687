// The Kienzle 112's exchange engine (key `old`) on a scripted port and a
// line clock the test moves: the dispenser's frames are injected, the
// host's writes counted. What it shows beside the ER 3/2 M engine: an
// exchange ends 400 ms after its last host message; a repeat of a frame
// already taken is answered again (DUP), while a frame that only begins
// like it is new; the work done when exchanges end and when frames come
// outside them; the exchange log lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::kienzle {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::FakeTime;
using pumps::testing::LogCapture;

constexpr std::int64_t kPrice1 = 4500;  // 45.00 on nozzle 1
constexpr std::int64_t kPrice2 = 5000;  // 50.00 on nozzle 2

std::string Lift(int nozzle) { return {8, static_cast<char>(nozzle - 1), 0}; }
std::string Hang(int nozzle) { return {9, static_cast<char>(nozzle - 1), 0}; }
std::string Activated(int nozzle) { return {0, static_cast<char>(nozzle - 1), 0}; }
std::string Filling(std::int32_t ml)
{
    std::string n(14, '\0');
    n[0] = 1;
    std::int32_t tens = ml / 10;
    for (int i = 5; i >= 1; --i, tens /= 10) n[static_cast<size_t>(i)] = static_cast<char>(tens % 10);
    return n;
}
const std::string kHostAckByte(1, '\0');

// A plain port whose pulse counter the test sets.
class PulsePort : public pumps::testing::ScriptPort {
public:
    std::int32_t ReadImpulseCounter() override { return pulses; }
    void ClearImpulseCounter() override { pulses = 0; }
    std::int32_t pulses = 0;
};

// Two nozzles of one dispenser under `old`, both idle with the link up and
// the price sent.
class OldLine {
public:
    explicit OldLine(const char* params = "old") : driver_(&port, params)
    {
        clock.tickBaseMs = 1000000;
        c1 = Add(1, 45.00);
        c2 = Add(2, 50.00);
        Line().LinkUp = true;
        Line().PriceSent = true;
        c1->SetState(psIdle);
        c2->SetState(psIdle);
    }
    TKienzleLineRec& Line() { return *c1->Line; }
    void Frame(const std::string& nibbles) { port.Inject(std::string(1, '\x06') + Encode(nibbles)); }
    void Ack() { port.Inject(std::string(1, '\x01')); }
    // Writes of exactly these bytes.
    int Sent(const std::string& bytes) const
    {
        int n = 0;
        for (const auto& w : port.writes) n += w == bytes ? 1 : 0;
        return n;
    }
    int SentFrame(const std::string& nibbles) const { return Sent(Encode(nibbles)); }

    FakeTime time;
    FakeLineTiming clock;
    PulsePort port;
    TKienzle112PumpController* c1 = nullptr;
    TKienzle112PumpController* c2 = nullptr;

private:
    TKienzle112PumpController* Add(int nozzle, double price)
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = nozzle;
        desc.price = rtl::Currency::FromDouble(price);
        return static_cast<TKienzle112PumpController*>(driver_.CreateController(desc));
    }
    TKienzle112PumpDriver driver_;
};

TEST(Kienzle112ExchangeTest, ExchangeEndsFourHundredMsAfterItsLastHostMessage)
{
    struct Row {
        const char* name;
        std::int64_t waitMs;
        std::uint8_t state;
    };
    const Row rows[] = {
        {"the ER's 80 ms passed: still running", 81, psOutput},
        {"at 400 ms: still running", 400, psOutput},
        {"past 400 ms: the report ends the fuelling", 401, psOutputComplete},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OldLine l;
        l.c1->SetState(psOutput);
        l.c1->Dose = 1000;
        l.Line().Authorised = true;
        l.Frame(Filling(1000));
        l.c1->PollDevice();
        ASSERT_EQ(l.Sent(kHostAckByte), 1);
        l.clock.AdvanceMs(row.waitMs);
        l.c1->PollDevice();
        EXPECT_EQ(int{l.c1->State}, int{row.state});
        EXPECT_EQ(l.c1->Dispensed, 1000);
    }
}

// The dispenser repeats a frame whose answer it missed; the host answers
// it again, from the message the repeat matches.
TEST(Kienzle112ExchangeTest, RepeatedFramesAreAnsweredAgain)
{
    struct Row {
        const char* name;
        std::uint8_t state;
        std::string frame;
        std::string answer;       // bytes the host sends for it
        std::int64_t repeatAfterMs;
        bool pollBetween;         // a quiet poll before the repeat comes
        std::uint8_t endState;    // once the exchange has ended
    };
    const Row rows[] = {
        {"filling report repeated while its exchange runs", psOutput, Filling(1000), kHostAckByte, 100, false, psOutputComplete},
        {"filling report repeated after its exchange ended", psOutput, Filling(1000), kHostAckByte, 401, true, psOutputComplete},
        {"lift repeated before the dose preset's acknowledgement", psStarting, Lift(1), Encode(ErPreset(2000, kPrice1)), 100,
         false, psOutput},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OldLine l;
        LogCapture log;
        l.c1->SetState(row.state);
        l.c1->Dose = 1000;
        if (row.state == psStarting) l.c1->Dose = 2000;
        l.Line().Authorised = true;
        l.Line().AuthTick = l.clock.TickMs();
        l.Frame(row.frame);
        l.c1->PollDevice();
        ASSERT_EQ(l.Sent(row.answer), 1);
        l.clock.AdvanceMs(row.repeatAfterMs);
        if (row.pollBetween) l.c1->PollDevice();
        l.Frame(row.frame);
        l.c1->PollDevice();
        EXPECT_EQ(l.Sent(row.answer), 2);
        EXPECT_EQ(log.Count(":       DUP 0"), 1);
        l.Ack();
        l.clock.AdvanceMs(401);
        l.c1->PollDevice();
        l.c1->PollDevice();
        EXPECT_EQ(int{l.c1->State}, int{row.endState});
        EXPECT_EQ(l.Sent(row.answer), 2) << "answered twice, no more";
    }
}

// Frames are matched by their first byte; one already taken matches only
// by all its bytes. The lift of nozzle 2 while nozzle 1's lift is being
// answered is no repeat of it: taken as one, nozzle 1's dose preset would
// go again, now for nozzle 2. It waits for the exchange's end, and the
// dispenser's repeat of it then gets its own answer (the block of a nozzle
// that is not starting).
TEST(Kienzle112ExchangeTest, AFrameThatOnlyBeginsLikeATakenOneIsNew)
{
    OldLine l;
    LogCapture log;
    l.c1->SetState(psStarting);
    l.c1->Dose = 2000;
    l.Line().Authorised = true;
    l.Line().AuthTick = l.clock.TickMs();
    const std::string dosePreset = Encode(ErPreset(2000, kPrice1));
    l.Frame(Lift(1));
    l.c1->PollDevice();
    ASSERT_EQ(l.Sent(dosePreset), 1);
    const int unmatched = log.Count(":       NO TRN MSG");
    l.Frame(Lift(2));
    l.c1->PollDevice();
    EXPECT_EQ(l.Sent(dosePreset), 1);
    EXPECT_EQ(log.Count(":       DUP"), 0);
    EXPECT_EQ(log.Count(":       NO TRN MSG"), unmatched + 1);
    EXPECT_EQ(l.SentFrame(ErBlock()), 0);
    l.Ack();
    l.c1->PollDevice();
    EXPECT_EQ(int{l.c1->State}, int{psOutput});
    l.Frame(Lift(2));
    l.c1->PollDevice();
    EXPECT_EQ(l.SentFrame(ErBlock()), 1);
    EXPECT_EQ(l.Sent(dosePreset), 1);
    EXPECT_EQ(l.Sent(Encode(ErPreset(2000, kPrice2))), 0);
}

// The work of the exchange engine under `old` where it differs from the
// ER 3/2 M: at the end of an exchange, and at once for a frame that comes
// outside one.
TEST(Kienzle112ExchangeTest, WorkOfTheExchanges)
{
    struct Row {
        const char* name;
        std::uint8_t state;
        bool authorised;
        int lifted;
        std::string frame;  // empty: the idle work starts the exchange
        bool acknowledged;  // the dispenser acknowledges the host's frame
        std::uint8_t endState;
        bool endAuthorised;
        int endLifted;
    };
    const Row rows[] = {
        {"allow taken with the own nozzle lifted starts the output", psStarting, false, 1, "", true, psOutput, true, 1},
        {"nozzle activated during output ends it unauthorised", psOutput, true, 1, Activated(1), true, psStopped, false, 1},
        {"block in stopping with the own nozzle lifted keeps the authorisation", psStopping, true, 1, "", true, psStopping,
         true, 1},
        {"hang-up outside an exchange drops the lift and the authorisation at once", psOutput, true, 1, Hang(1), false,
         psOutput, false, 0},
        {"lift outside an exchange authorises the line", psIdle, false, 0, Lift(2), false, psIdle, true, 2},
        {"nozzle activated outside an exchange drops the authorisation at once", psIdle, true, 0, Activated(2), false,
         psIdle, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OldLine l;
        l.c1->SetState(row.state);
        l.c1->Dose = 2000;
        l.Line().Authorised = row.authorised;
        if (row.authorised) l.Line().AuthTick = l.clock.TickMs();
        l.Line().LiftedNozzle = row.lifted;
        if (!row.frame.empty()) l.Frame(row.frame);
        l.c1->PollDevice();
        ASSERT_EQ(l.port.writes.size(), 1u) << "one host frame";
        if (row.acknowledged) {
            l.clock.AdvanceMs(20);
            l.Ack();
            l.c1->PollDevice();
        }
        EXPECT_EQ(int{l.c1->State}, int{row.endState});
        EXPECT_EQ(l.Line().Authorised, row.endAuthorised);
        EXPECT_EQ(l.Line().LiftedNozzle, row.endLifted);
    }
}

// A dispenser that keeps repeating its frame has missed the host's answers:
// every fifth repeat is logged and the port purged, under its own line.
TEST(Kienzle112ExchangeTest, EveryFifthRepeatOfAFramePurgesThePort)
{
    OldLine l("");
    LogCapture log;
    for (int i = 0; i < 11; ++i) {
        l.Frame(Filling(1000));
        l.c1->PollDevice();
        l.clock.AdvanceMs(500);
        l.c1->PollDevice();
    }
    EXPECT_EQ(log.Count("1.1: << Принят 5-й повтор ответа"), 1);
    EXPECT_EQ(log.Count("1.1: << Принят 10-й повтор ответа"), 1);
    EXPECT_EQ(log.Count("1.1: >> Сброс СОМ-канала"), 2);
    EXPECT_EQ(log.Count("Сброс COM-канала"), 0) << "no retry purge: every frame was answered";
}

TEST(Kienzle112ExchangeTest, LogLinesOfTheExchanges)
{
    struct Row {
        const char* name;
        std::uint8_t state;
        bool dispenserSilent;  // else an acknowledgement follows the host's frame
        bool strayAck;         // a 0x01 that nothing waits for comes first
        int newExchanges;
        int matched;
        int unmatched;
        int failed;
    };
    const Row rows[] = {
        {"price preset acknowledged", psNoLink, false, false, 1, 1, 0, 0},
        {"allow never acknowledged fails after 15 sends", psStarting, true, false, 1, 0, 0, 1},
        {"a stray acknowledgement opens nothing", psIdle, true, true, 0, 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OldLine l;
        LogCapture log;
        l.c1->SetState(row.state);
        l.c1->Dose = 2000;
        l.Line().LinkUp = row.state != psNoLink;
        if (row.strayAck) l.Ack();
        l.c1->PollDevice();
        if (row.dispenserSilent) {
            for (int i = 0; i < 20 && l.Line().TrnState == kTrnRunning; ++i) {
                l.clock.AdvanceMs(81);
                l.c1->PollDevice();
            }
        } else {
            l.Ack();
            l.c1->PollDevice();
        }
        EXPECT_EQ(log.Count(":       NEW TRN"), row.newExchanges);
        EXPECT_EQ(log.Count(":       TRN MSG"), row.matched);
        EXPECT_EQ(log.Count(":       NO TRN MSG"), row.unmatched);
        EXPECT_EQ(log.Count(":      TRN FAILED"), row.failed);
        if (row.failed > 0) {
            EXPECT_EQ(l.SentFrame(ErAllow()), 15);
            EXPECT_EQ(int{l.c1->State}, int{psLinkLoss});
        }
        if (row.strayAck) {
            EXPECT_TRUE(l.port.writes.empty());
        }
    }
}

// During output the pulse count's changes are logged with the volume.
TEST(Kienzle112ExchangeTest, PulseCountChangesAreLogged)
{
    OldLine l;
    LogCapture log;
    l.c1->SetState(psOutput);
    l.c1->Dose = 9000;
    l.Line().Authorised = true;
    l.Line().LiftedNozzle = 1;
    l.Line().ImpulseCount = -1;
    struct Row {
        const char* name;
        std::int32_t pulses;
        std::int32_t volume;
        int lines;
    };
    const Row rows[] = {
        {"cleared at the output's start", 0, 0, 0},
        {"first pulses", 25, 250, 1},
        {"no change", 25, 250, 1},
        {"more", 40, 400, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.pulses > 0) l.port.pulses = row.pulses;
        l.c1->PollDevice();
        EXPECT_EQ(l.c1->Dispensed, row.volume);
        EXPECT_EQ(log.Count("текущая доза: "), row.lines);
    }
    EXPECT_EQ(log.Count("текущая доза: 000250/000025 imp"), 1);
    EXPECT_EQ(int{l.c1->NozzlePosition}, int{nsUp});
}

}  // namespace
}  // namespace pumps::kienzle

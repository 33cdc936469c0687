// The newer Tokheim controller on a scripted port: the status classes and
// the run-down hold, the end of a limited dose, the restart status, the
// command sets' price frames, the priority keys, failure counting up to
// the link loss, and the lines a fuelling leaves in the log.
#include "devices/pumps/drivers/tokheim/tokheim_premier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::tokheim {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

// Tests queue the replies before the poll that asks for them, so clearing the line ahead of a
// request must not throw them away.
class TokheimPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override {}
};

// Gives an answer as it arrives, each byte with its complement behind it: P({1}) is 01 FE.
std::string P(std::initializer_list<int> bytes)
{
    return Paired(Bytes(bytes));
}

// A status answer: price 50.00, money 0, the volume field and the status.
std::string StatusAnswer(std::int64_t volumeField, int status)
{
    // The pairs are added once, over the joined fields. A volume field of 123 travels as 23 01 00,
    // each byte with its complement.
    return Paired(Bcd(5000, 2) + Bcd(0, 3) + Bcd(volumeField, 3) + static_cast<char>(status));
}

// One address with its controllers on the scripted port. The nozzles share one fuelling point, so
// a test sets the state of the address through the first controller, which is also the one that
// Poll drives.
struct Line {
    explicit Line(const std::string& params, std::vector<int> nozzles = {1}) : driver(&port, params)
    {
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = n;
            desc.address = 2;
            desc.nozzle = n;
            desc.price = Currency::FromDouble(n == 1 ? 48.50 : 50.00);
            // The cast gives null unless the parameters select the newer controller, and the lines
            // below use the pointer unchecked. Every parameter string given to Line must therefore
            // select it, as prm, spd and 262 do.
            controllers.push_back(dynamic_cast<TTokheimPremierPumpController*>(driver.CreateController(desc)));
        }
        c = controllers.front();
        // With an identity known and the prices marked as sent, a poll of an idle dispenser begins
        // and ends with the status request. Tests of the identification or of the price frame undo
        // one of these two first.
        c->FuellingPoint->Id = 0x31;
        c->FuellingPoint->PricesSent = true;
    }
    // Runs one device poll and returns only what that poll wrote. Replies are scripted in the
    // order of the requests, and unused ones are dropped so that they cannot answer the next poll.
    std::string Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        c->PollDevice();
        port.replies.clear();
        return port.Written();
    }

    // The order of the members matters: the driver is built with a pointer to the port, so the
    // port is declared before it and destroyed after it.
    FakeLineTiming timing;
    TokheimPort port;
    TTokheimPumpDriver driver;
    std::vector<TTokheimPremierPumpController*> controllers;
    TTokheimPremierPumpController* c = nullptr;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// The request for the status of address 2, which is sent as 1 in the low half of the head.
const std::string kStatus = Bytes({0xF1, 0x0E, 0xA1, 0x5E});
const std::string kNozzle = Bytes({0xC1, 0x3E, 0xA1, 0x5E});

TEST(TokheimPremierTest, DeliveryEndIsHeldUntilTheVolumeStops)
{
    // With ml the volume field counts single millilitres, so 1000 is one litre; without it a field
    // of 250 stands for 2.50 litres.
    Line line("prm;ml");
    line.c->SetState(psOutput);
    line.c->Limited = true;
    line.c->Dose = 5000;
    // The end status is to be taken as the end of a delivery, so the controller must already have
    // seen one running.
    line.c->DeliverySeen = true;
    line.c->FuellingPoint->LiftedNozzle = 1;
    struct Step {
        std::int64_t volume;
        int status;
        int storedClass;
        std::uint8_t state;
        std::int32_t dispensed;
    };
    // While the volume still grows, the end is stored as class 5 and the sale stays at 1000 ml in
    // psOutput. Only the second reading of 1800 stores class 7 and closes the sale, as stopped
    // because 1800 is short of 5000. Closing at the first end status would have lost the last 300
    // ml.
    const Step steps[] = {
        {1000, 0xD0, 4, psOutput, 1000},
        {1500, 0x9C, 5, psOutput, 1000},  // ended after delivery: run-down
        {1800, 0x9C, 5, psOutput, 1000},  // still running down
        {1800, 0x9C, 7, psStopped, 1800}, // the same volume twice: ended
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.volume);
        line.Poll({StatusAnswer(s.volume, s.status), P({1})});
        EXPECT_EQ(line.c->FuellingPoint->StatusClass, s.storedClass);
        EXPECT_EQ(int(line.c->State), int(s.state));
        EXPECT_EQ(line.c->Dispensed, s.dispensed);
    }
}

// The reading is cut to 10 ml before it is compared with the dose: 1995 becomes 1990, which is not
// below 2000 - 10 and so completes, while 1985 becomes 1980 and counts as stopped. Beyond the dose
// the sale is held at 2000 and the rest goes to the overflow: 2237 is cut to 2230, leaving 230.
TEST(TokheimPremierTest, LimitedDoseEnds)
{
    struct Case {
        std::int64_t volume;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    };
    const Case cases[] = {
        {1985, psStopped, 1980, 0},          // 1980 < 2000 - 10
        {1995, psOutputComplete, 1990, 0},
        {2000, psOutputComplete, 2000, 0},
        {2010, psPendingOverflow, 2000, 10},
        {2237, psPendingOverflow, 2000, 230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        Line line("prm;ml");
        line.c->SetState(psOutput);
        line.c->Limited = true;
        line.c->Dose = 2000;
        line.c->DeliverySeen = true;
        line.c->FuellingPoint->LiftedNozzle = 1;
        // With the end already stored as class 7 there is no hold for a second equal volume, so a
        // single poll decides each case.
        line.c->FuellingPoint->StatusClass = 7;
        line.Poll({StatusAnswer(c.volume, 0x9C), P({1})});
        EXPECT_EQ(int(line.c->State), int(c.state));
        EXPECT_EQ(line.c->Dispensed, c.dispensed);
        EXPECT_EQ(line.c->OverflowVolume, c.overflow);
        // The nozzle answer still reports nozzle 1 lifted, so every ending, complete or not, waits
        // for it to be hung up.
        EXPECT_EQ(line.c->NozzlePosition, nsMustDown);
    }
}

TEST(TokheimPremierTest, RestartGetsZerosAndKeepsTheClass)
{
    Line line("prm");
    line.c->SetState(psIdle);
    line.c->FuellingPoint->StatusClass = 2;
    const std::string sent = line.Poll({StatusAnswer(0, 0x2F), P({0x20})});
    // The restart status is answered at once with command A6 and eight zero bytes, and nothing
    // else goes out in that poll. The class of the restart is not stored, so the 2 from before
    // remains.
    EXPECT_EQ(sent, kStatus + Paired(Bytes({0xF1, 0xA6, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(line.c->FuellingPoint->StatusClass, 2);
}

TEST(TokheimPremierTest, PriceFramesOfTheCommandSets)
{
    // Prices go high byte first, with zeros for absent nozzles. The full frame has room for four
    // nozzles with two prices each, 16 bytes; dx sends three nozzles with one price each to
    // another head, and cx brings the full frame back. With xc:2;xr:0 two nozzles with one price
    // each remain.
    struct Case {
        const char* params;
        std::string frame;  // pairs removed
    };
    // Nozzle 1 at 48.50, nozzle 2 at 50.00.
    const Case cases[] = {
        {"prm", Bytes({0xC1, 0xA3, 0x48, 0x50, 0x48, 0x50, 0x50, 0x00, 0x50, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"prm;dx", Bytes({0xD1, 0xA3, 0x48, 0x50, 0x50, 0x00, 0, 0})},
        {"prm;dx;cx", Bytes({0xC1, 0xA3, 0x48, 0x50, 0x48, 0x50, 0x50, 0x00, 0x50, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"prm;xc:2;xr:0", Bytes({0xC1, 0xA3, 0x48, 0x50, 0x50, 0x00})},
        {"prm;nx", ""},
        {"spd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Line line(c.params, {1, 2});
        line.c->SetState(psIdle);
        line.c->FuellingPoint->PricesSent = false;
        const std::string sent = line.Poll({StatusAnswer(0, 0x20), P({0x20})});
        EXPECT_EQ(sent, kStatus + (c.frame.empty() ? "" : Paired(c.frame)));
        // The mark is set even when the command set has no price frame; otherwise the prices would
        // stay due on every later poll.
        EXPECT_TRUE(line.c->FuellingPoint->PricesSent);
    }
}

TEST(TokheimPremierTest, PriorityKeys)
{
    struct Case {
        const char* params;
        bool high;
    };
    // The plain command set decides first: prm is high unless usa is given, spd and 262 are not.
    // The hpp key then overrides it in either direction, and without a value it counts as 1.
    const Case cases[] = {{"prm", true},       {"spd", false},       {"262", false},     {"prm;usa", false},
                          {"spd;hpp:1", true}, {"prm;hpp:0", false}, {"262;hpp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Line line(c.params);
        EXPECT_EQ(line.c->NeedsHighPriority(), c.high);
    }
}

TEST(TokheimPremierTest, FailuresReopenAtTheFifthAndLoseTheLinkAboveTen)
{
    // Both attempts of a poll together count as one failure, so the limits below are in polls, not
    // in requests.
    Line line("prm;rc:2");
    line.c->SetState(psIdle);
    for (int poll = 1; poll <= 11; ++poll) {
        SCOPED_TRACE(poll);
        EXPECT_EQ(line.Poll({"", ""}), kStatus + kStatus) << "two attempts a poll";
        EXPECT_EQ(line.c->Connection->Failures, poll);
        // The port is reopened once, at the fifth failure; the tenth does not reopen it again. The
        // link goes only at the eleventh, one later than with the older dispensers.
        EXPECT_EQ(line.port.reopens, poll >= 5 ? 1 : 0);
        EXPECT_EQ(int(line.c->State), int(poll > 10 ? psNoLink : psIdle));
    }
    // A single answered status clears the whole count and brings the controller from psNoLink back
    // to idle within the same poll.
    line.Poll({StatusAnswer(0, 0x20)});
    EXPECT_EQ(line.c->Connection->Failures, 0);
    EXPECT_EQ(int(line.c->State), int(psIdle));
}

TEST(TokheimPremierTest, CounterMultiplierThatIsNoPositiveNumberIsRefused)
{
    FakeLineTiming timing;
    TokheimPort port;
    // The driver itself accepts the bad multiplier; the refusal comes when a controller is
    // created. Line creates its controllers while it is being built, so this test sets up the
    // parts by hand.
    TTokheimPumpDriver driver(&port, "prm;ctm:0");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.address = 1;
    desc.nozzle = 1;
    EXPECT_THROW(driver.CreateController(desc), core::EDriverError);
}

// What a fuelling leaves in the log: the changes of the controller around
// each poll, the status of the address, the commands with their figures
// and the frames themselves.
TEST(TokheimPremierTest, FuellingIsTraced)
{
    // The raw frames are looked for as well, so this capture runs at the full level.
    pumps::testing::LogCapture log(core::kLogLevelFullLog);
    Line line("prm");
    line.c->SetState(psStarting);
    line.c->Limited = true;
    line.c->ByMoney = false;
    line.c->Dose = 10000;
    // The lifted nozzle, the prices, the status and nozzle again, then the
    // preset.
    line.Poll({StatusAnswer(0, 0xA0), P({1}), P({0}), StatusAnswer(0, 0xA0), P({1}), P({0x90})});
    // The second poll finds the delivery running, which moves the controller from psStarting to
    // psOutput.
    line.Poll({StatusAnswer(123, 0xD0), P({1})});
    // The dose of 10000 ml appears as 10 litres, and its money is 10 x 48.50 = 485.00. The prices
    // go out before the preset although they were marked as sent. Received bytes are shown without
    // their complements, and [A0.1] is the status with the lifted nozzle.
    const char* expected[] = {
        "01: <psStarting (10,00L)",
        "01: >> F1 A1",
        "01: << 00 50 00 00 00 00 00 00 A0",
        "01: [A0.1]",
        "01: -> prc(48.50, 00.00, 00.00, 00.00)",
        "01: -> pst(sfo: 10, 48.50, 0485.00, 0010.00)",
        "01: >nsUp",
        "01: [D0.1]",
        "01: >psOutput",
    };
    const std::vector<std::string> lines = log.Lines();
    size_t at = 0;
    // Other lines may stand between the expected ones, but the search never goes back, so the
    // order is checked too.
    for (const char* e : expected) {
        SCOPED_TRACE(e);
        while (at < lines.size() && lines[at].find(e) == std::string::npos) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order in\n" << Joined(lines);
    }
    EXPECT_EQ(log.Count("[D0.1: "), 0) << "the figures only with the status trace";
}

// The status line comes when the status or the lifted nozzle changes; the
// figures of the address also when only the volume changed, with lci.
TEST(TokheimPremierTest, StatusTraceFollowsTheKey)
{
    struct Case {
        const char* params;
        int figureLines;
    };
    const Case cases[] = {{"prm", 0}, {"prm;lci", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        pumps::testing::LogCapture log(core::kLogLevelLog);
        Line line(c.params);
        // Of the four polls, the second changes nothing and logs nothing. The third changes only
        // the volume, to 250 units or 2.50 litres, and the fourth only the status.
        line.c->SetState(psIdle);
        line.Poll({StatusAnswer(0, 0x20)});
        line.Poll({StatusAnswer(0, 0x20)});
        line.Poll({StatusAnswer(250, 0x20)});
        line.Poll({StatusAnswer(250, 0x24)});
        EXPECT_EQ(log.Count("01: [20.0]"), 1) << "once for the first status";
        EXPECT_EQ(log.Count("01: [24.0]"), 1);
        EXPECT_EQ(log.Count("01: [20.0: 0002.50, 0000.00]"), c.figureLines);
        EXPECT_EQ(log.Count("01: [24.0: "), 0) << "only when the volume changed";
    }
}

// A dispenser asked again long after its last answer shows in the log at
// the default level, unless lsd is "0".
TEST(TokheimPremierTest, SlowAnswerIsLogged)
{
    struct Case {
        const char* params;
        std::int64_t pauseMs;
        bool logged;
    };
    const Case cases[] = {
        {"prm", 100, false}, {"prm", 500, true}, {"prm;lsd", 500, true}, {"prm;lsd:1", 500, true}, {"prm;lsd:0", 500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " " + std::to_string(c.pauseMs));
        pumps::testing::LogCapture log(core::kLogLevelDefault);
        Line line(c.params);
        // The clock starts far from zero, so a first answer measured against a time that was never
        // set would show up as a huge pause.
        line.timing.tickBaseMs = 5000000;
        line.c->SetState(psIdle);
        line.Poll({StatusAnswer(0, 0x20)});
        EXPECT_EQ(log.Count("!sdi="), 0) << "no answer before the first";
        // The pause is counted from the answer of the poll above: 100 ms pass unnoticed, 500 ms
        // are logged.
        line.timing.AdvanceMs(c.pauseMs);
        line.Poll({StatusAnswer(0, 0x20)});
        EXPECT_EQ(log.Count("01: !sdi="), c.logged ? 1 : 0);
    }
}

// The identification, the price change and the totaliser read leave their
// lines; a failed read says why.
TEST(TokheimPremierTest, IdentityPriceAndTotalsAreLogged)
{
    pumps::testing::LogCapture log(core::kLogLevelLog);
    Line line("prm;pc:1");
    // An identity of -1 makes the next poll ask for it before the status, hence the two replies.
    line.c->FuellingPoint->Id = -1;
    line.c->SetState(psIdle);
    line.Poll({P({0x42}), StatusAnswer(0, 0x20)});
    EXPECT_EQ(log.Count("01: ID?"), 1);
    EXPECT_EQ(log.Count("01: ID=42"), 1);

    line.c->PostSetPrice(Currency::FromDouble(51.20));
    line.port.replies.push_back(StatusAnswer(0, 0x20));
    // The posted price is carried out through Poll, not through the bare device poll of the
    // helper.
    line.c->Poll();
    EXPECT_EQ(log.Count("01: < 51,20$/L"), 1);

    // Eleven bytes make a whole running-totals answer: five with the count, 45 23 01 00 00, and
    // six that do not matter to it.
    line.port.replies.push_back(Paired(Bcd(12345, 5) + std::string(6, '\0')));
    line.c->CounterState = pcsAcquiring;
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsReady);
    EXPECT_EQ(log.Count("1.1: -> T"), 1);
    EXPECT_EQ(log.Count("01: ->ctr 45 23 01 00 00 00 00 00 00 00 00"), 1);
    EXPECT_EQ(log.Count("1.1 <- T=12345"), 1);

    // With no reply queued the read fails, and the counter that was ready a moment ago becomes
    // unavailable instead of keeping the old state.
    line.port.replies.clear();
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsUnavailable);
    // The pattern also matches the line of the successful read, so two means one line for each
    // read.
    EXPECT_EQ(log.Count("1.1 <- T="), 2);
    EXPECT_EQ(log.Count("1.1 <- T=Нет ответа от ТРК"), 1);
}

}  // namespace
}  // namespace pumps::tokheim

// The GASCOMM connection and controller on a scripted port: the start
// byte of a new session, the end of a lift by silence, totaliser parts,
// the preset and authorisation, failure counting, and the cases where the
// driver must not do what a careless one would (a price or dose cut, a
// neighbour's filling cancelled, a filling cancelled by a line glitch, an
// unknown currency).
#include "devices/pumps/drivers/aspo/aspo_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/money/ucy.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/rtl/format_settings.h"

namespace pumps::aspo {
namespace {

using pumps::testing::FakeLineTiming;

class AspoPort : public pumps::testing::ScriptPort {
public:
    // Whatever a failed attempt left unread goes, as on a real port.
    void PurgeComm() override { ClearInputBuffer(); }
};

// The ints are narrowed to bytes, so a hex code and a character digit can be passed alike:
// Answer(0x51, 12, 0x22) gives 1E 51 0C 22 0D. The start byte is RS, since an answer that starts
// with GS is refused.
std::string Answer(int code, int b2 = 0, int b3 = 0)
{
    return Encode(kStartRS, TAspoMessage{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(b2), static_cast<std::uint8_t>(b3)});
}

// 1E 00 00 00 0D is a well-formed answer with nothing to report. A silent line is scripted
// differently, by an empty string or an empty list of replies.
const std::string kEmpty = Answer(0x00);

// The messages of written bytes as "SS CC B2 B3", one a message.
std::vector<std::string> Messages(const std::string& written)
{
    std::vector<std::string> out;
    // Steps over whole messages; a tail shorter than a message is dropped. The closing CR is
    // neither checked nor shown here.
    for (size_t i = 0; i + kMessageSize <= written.size(); i += kMessageSize) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X %02X", static_cast<std::uint8_t>(written[i]),
                      static_cast<std::uint8_t>(written[i + 1]), static_cast<std::uint8_t>(written[i + 2]),
                      static_cast<std::uint8_t>(written[i + 3]));
        out.push_back(text);
    }
    return out;
}

// One driver on one scripted port with a controller for each listed nozzle. With "nm" the driver
// expects no echo; the echo test passes empty parameters instead.
struct Line {
    explicit Line(std::vector<int> nozzles = {1}, const std::string& params = "nm") : driver(&port, params)
    {
        timing.tickBaseMs = 1000000;
        int number = 1;
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = number;
            desc.fuelingPoint = number++;
            // The nozzles share address 1, so they sit on one dispenser and use the driver's
            // single connection. Line({1, 2}) makes controllers numbered 1 and 2 that both talk to
            // it.
            desc.address = 1;
            desc.nozzle = n;
            desc.price = Currency::FromDouble(45.50);
            // CreateController returns the base type. The unchecked cast holds because this driver
            // makes controllers of this class.
            controllers.push_back(static_cast<TAspoPumpController*>(driver.CreateController(desc)));
        }
        // Replies are queued before a poll begins, so waiting gains nothing and a missing one
        // fails its attempt at once.
        driver.Connection()->AnswerTimeoutMs = 0;
    }
    TAspoConnection& Conn() { return *driver.Connection(); }
    TAspoPumpController& C(size_t i = 0) { return *controllers.at(i); }
    // One poll of a controller with these answers; the messages written.
    std::vector<std::string> Poll(std::vector<std::string> replies, size_t i = 0)
    {
        // Earlier writes go first, so the result holds the messages of this poll alone.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        controllers.at(i)->Poll();
        // Replies the poll did not use are dropped here; otherwise one would answer the first
        // message of the next poll and shift every later step of the test.
        port.replies.clear();
        return Messages(port.Written());
    }
    // Reset, decimals, the price and the nozzle mask; the controller idle.
    void Ready()
    {
        for (auto* c : controllers) c->PostActivate(Currency::FromDouble(45.50));
        // The first answer is for the reset, the second for the decimals query. It already reports
        // 0x22, so no setting message follows, unlike in InitialisationSequence.
        Poll({kEmpty, Answer(0x51, 12, 0x22)});
        // Two answers are offered to each nozzle. If its poll sends a single message, Poll
        // discards the other.
        for (size_t i = 0; i < controllers.size(); ++i) Poll({kEmpty, kEmpty}, i);
        Poll({kEmpty});
        // A failed ASSERT leaves Ready but not the calling test, which then runs on with a line
        // that is not ready.
        ASSERT_TRUE(Conn().Initialised);
        ASSERT_EQ(C().State, psIdle);
    }
    void Lift(int nozzle)
    {
        // The nozzle is named by two ASCII characters, not by its number: Lift(1) answers DD 39 32
        // for "92". The table is indexed without a check, so nozzle must be 1 to 5.
        static const char* kNames[] = {"92", "96", "99", "04", "05"};
        Poll({Answer(0xDD, kNames[nozzle - 1][0], kNames[nozzle - 1][1])});
    }

    // The order of these members matters. The driver is built on the address of port and is
    // destroyed before port and timing, which it may use until then.
    FakeLineTiming timing;
    AspoPort port;
    TAspoPumpDriver driver;
    std::vector<TAspoPumpController*> controllers;
};

// The first poll carries two messages, the reset and the query. After that each poll takes the
// start-up one step further, and the idle message appears when nothing is left to set up.
TEST(AspoControllerTest, InitialisationSequence)
{
    Line line;
    line.C().PostActivate(Currency::FromDouble(45.50));
    // The dispenser reports another currency code: the station sets its own.
    EXPECT_EQ(line.Poll({kEmpty, Answer(0x51, 12, 0x02)}), (std::vector<std::string>{"1D 45 00 00", "1E 51 0C 00"}));
    EXPECT_EQ(line.Poll({Answer(0x51, 12, 0x22)}), (std::vector<std::string>{"1E 51 0C 22"}));
    // 45.50 is 4550 in hundredths, sent as the digit bytes 45 50 after 20, the price code of
    // nozzle 1.
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 20 45 50"}));
    // The last byte is a mask with bit 0 for nozzle 1.
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 51 59 01"}));
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 00 00 00"}));
    EXPECT_EQ(line.C().State, psIdle);
}

// GS (1D) opens a session after a long silence or a failed attempt, and RS (1E) continues one.
TEST(AspoControllerTest, NewSessionStartsWithGS)
{
    Line line;
    line.Ready();
    struct Step {
        const char* what;
        std::int64_t silenceMs;
        std::vector<std::string> replies;
        std::vector<std::string> written;
    };
    // The rows run on one line and build on each other, so their order counts: each silence is
    // measured from the answer of the row before. At 4500 ms the session still holds, at 4501 ms
    // it does not.
    const Step steps[] = {
        {"an answer a moment ago", 100, {kEmpty}, {"1E 00 00 00"}},
        {"4.5 s after the last answer", 4500, {kEmpty}, {"1E 00 00 00"}},
        {"more than 4.5 s", 4501, {kEmpty}, {"1D 00 00 00"}},
        {"the next one", 0, {kEmpty}, {"1E 00 00 00"}},
        {"a failed attempt and its retry", 0, {"", kEmpty}, {"1E 00 00 00", "1D 00 00 00"}},
        {"after the retry's answer", 0, {kEmpty}, {"1E 00 00 00"}},
    };
    for (const Step& s : steps) {
        line.timing.AdvanceMs(s.silenceMs);
        EXPECT_EQ(line.Poll(s.replies), s.written) << s.what;
    }
}

// The dispenser sends no message for a hung nozzle, so the driver takes a run of empty answers as
// the end of the lift. The run must exceed the limit: the sixth ends it by default, the third with
// mi:2.
TEST(AspoControllerTest, EmptyAnswersEndALiftAboveTheLimit)
{
    struct Case {
        const char* params;
        int empties;
        bool lifted;
    };
    const Case cases[] = {{"nm", 5, true}, {"nm", 6, false}, {"nm;mi:2", 2, true}, {"nm;mi:2", 3, false}};
    for (const Case& c : cases) {
        // A fresh line for each case keeps the empty answers of one case from counting in the
        // next.
        Line line({1}, c.params);
        line.Ready();
        line.Lift(1);
        // The nozzle's name comes once after the lift and 07 repeats "lifted". The count of empty
        // answers is tested from this confirmed state.
        line.Poll({Answer(0x07)});
        ASSERT_EQ(line.Conn().DispenserState, TAspoConnection::kLifted);
        EXPECT_EQ(line.C().NozzlePosition, nsUp);
        for (int i = 0; i < c.empties; ++i) line.Poll({kEmpty});
        EXPECT_EQ(line.Conn().DispenserState == TAspoConnection::kLifted, c.lifted) << c.params << " " << c.empties;
        EXPECT_EQ(line.C().NozzlePosition == nsUp, c.lifted) << c.params << " " << c.empties;
    }
}

TEST(AspoControllerTest, TotaliserPartsAndTheLoneSecondPart)
{
    Line line;
    line.Ready();
    line.C().AcquireCounter();
    // The first part answers the request itself; the second arrives as the answer to the next
    // poll.
    EXPECT_EQ(line.Poll({Answer(0xB1, 0x12, 0x34)}), (std::vector<std::string>{"1E 5B 10 00"}));
    line.Poll({Answer(0xB2, 0x56, 0x78)});
    line.Poll({kEmpty});
    EXPECT_EQ(line.C().CounterState, pcsReady);
    // The parts 12 34 and 56 78 join to 12345678 litres, kept in millilitres. The value exceeds 32
    // bits, hence the LL constant.
    EXPECT_EQ(line.C().Totaliser, 12345678000LL);

    // A second part without its first: the next poll asks again.
    line.Conn().InvalidateCounter(1);
    // The connection and the controller each keep their own view of the counter, so both are set
    // back before a new reading is asked for.
    line.C().CounterState = pcsUninitialized;
    line.C().AcquireCounter();
    // The request is answered by an empty message, so the first part is missing when the second
    // one comes in the next poll.
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 5B 10 00"}));
    EXPECT_EQ(line.Poll({Answer(0xB2, 0x56, 0x78)}), (std::vector<std::string>{"1E 00 00 00"}));
    // A negative value means no reading. The lone 56 78 must not be joined with the digits 12 34
    // left from the reading above.
    EXPECT_LT(line.Conn().Counters[0], 0);
    EXPECT_EQ(line.Poll({Answer(0xB1, 0x00, 0x01)}), (std::vector<std::string>{"1E 5B 10 00"}));
    line.Poll({Answer(0xB2, 0x00, 0x02)});
    // 00 01 and 00 02 join to 00010002 litres, so the zeros inside the number have to survive.
    EXPECT_EQ(line.Conn().Counters[0], 10002000);
}

// An order given while the nozzle is down waits in psStarting. After the lift a single poll sends
// the preset, in one or two parts, and then the authorisation.
TEST(AspoControllerTest, PresetAndAuthorisationFollowTheLift)
{
    struct Case {
        const char* what;
        PumpDose dose;
        std::vector<std::string> written;
    };
    PumpDose money = PumpDose::OfMoney(Currency::FromDouble(1234.56));
    // A money dose carries its volume as well: 1234.56 at 45.50 a litre is 27.133 l.
    money.volume = Millilitres(27133);
    // 25 l goes as E0 25 00, litres and hundredths. 1234.56 is 123456 units: the first part has
    // the digits 12 34, and the second has 12 in the low nibble of its code, giving FC, then 34
    // 56.
    const Case cases[] = {
        {"volume", PumpDose::OfVolume(Millilitres(25000)), {"1E 07 00 00", "1E 7B 00 00", "1E E0 25 00", "1E 59 00 00"}},
        {"money", money, {"1E 07 00 00", "1E 7C 12 34", "1E FC 34 56", "1E 59 00 00"}},
        {"no limit", PumpDose{Millilitres(), Currency(), false, false}, {"1E 07 00 00", "1E E9 99 99", "1E 59 00 00"}},
    };
    for (const Case& c : cases) {
        Line line;
        line.Ready();
        line.C().PostStart(1, c.dose);
        line.Poll({kEmpty});
        ASSERT_EQ(line.C().State, psStarting) << c.what;
        line.Lift(1);
        auto written = line.Poll({Answer(0x07), Answer(0x07), Answer(0x07), Answer(0x07)});
        written.front() = "1E 07 00 00";  // the idle poll that brought the lift
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_TRUE(line.Conn().AuthorisationSent) << c.what;
        // A volume report takes two polls. 7B brings the hundreds of litres, here none, and E0 01
        // 50 completes it as 1.50 l.
        line.Poll({Answer(0x7B, 0x00, 0x00)});
        line.Poll({Answer(0xE0, 0x01, 0x50)});
        EXPECT_EQ(line.C().State, psOutput) << c.what;
        EXPECT_EQ(line.C().Dispensed, 1500) << c.what;
    }
}

// The last volume report shows 1000 ml, so the final 2000 ml can come from nothing but the amount
// divided by the price.
TEST(AspoControllerTest, AmountReportEndsTheFillingAtItsVolume)
{
    Line line;
    line.Ready();
    line.C().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    line.Poll({kEmpty});
    line.Lift(1);
    line.Poll({Answer(0x07), Answer(0x07), Answer(0x07), Answer(0x07)});
    line.Poll({Answer(0x7B)});
    line.Poll({Answer(0xE0, 0x01, 0x00)});
    ASSERT_EQ(line.C().State, psOutput);
    // 91.00 at 45.50 is 2 litres.
    line.Poll({Answer(0x7C, 0x00, 0x91)});
    line.Poll({Answer(0xF0, 0x91, 0x00)});
    EXPECT_EQ(line.C().State, psOutputComplete);
    EXPECT_EQ(line.C().Dispensed, 2000);
}

// Ten polls in a row go unanswered before the link is given up, and the port is reopened once on
// the way, at the fifth. The eleventh poll shows that the count does not reopen it again straight
// after the tenth.
TEST(AspoControllerTest, FailuresReopenAtTheFifthAndLoseTheLinkAtTheTenth)
{
    Line line;
    line.Ready();
    std::vector<std::uint8_t> states;
    for (int i = 1; i <= 11; ++i) {
        line.Poll({});
        states.push_back(line.C().State);
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0) << i;
    }
    // The states are indexed from zero: the ninth failure is states[8], the tenth is states[9].
    for (int i = 0; i < 9; ++i) EXPECT_NE(states[static_cast<size_t>(i)], psNoLink) << i + 1;
    EXPECT_EQ(states[9], psNoLink);
    // Answers again: the session opens anew and the link is back.
    line.Poll({kEmpty, Answer(0x51, 12, 0x22)});
    line.Poll({kEmpty});
    EXPECT_EQ(line.C().State, psIdle);
    EXPECT_EQ(line.Conn().FailCount, 0);
}

TEST(AspoControllerTest, EmptyAnswersClearTheFailureCount)
{
    Line line;
    line.Ready();
    // Four failed polls, a working one, four more: never a reopening.
    for (int round = 0; round < 2; ++round) {
        // Four failures stay one below the reopening. The two rounds make eight, which would pass
        // the limit if the answers between them did not clear the count.
        for (int i = 0; i < 4; ++i) line.Poll({});
        // Failed polls end the session, so the reset and the decimals query are answered again
        // before normal polling goes on.
        line.Poll({kEmpty, Answer(0x51, 12, 0x22)});
        line.Poll({kEmpty});
    }
    EXPECT_EQ(line.port.reopens, 0);
}

// Three of the four are damaged "lifted" answers and one is a damaged volume report. Acting on any
// of them would show in DispenserState or Volume.
TEST(AspoControllerTest, MalformedAnswersAreRetriedAndCounted)
{
    // The lengths are given because the messages contain zero bytes, at which a plain literal
    // would end.
    const std::string bad[] = {
        std::string("\x1E\x07\x00\x00\x0A", 5),  // no CR
        std::string("\x1D\x07\x00\x00\x0D", 5),  // GS start
        std::string("\x1E\xE0\x0A\x00\x0D", 5),  // bad digit
        std::string("\x1E\x07\x00", 3),          // short
    };
    for (const std::string& b : bad) {
        Line line;
        line.Ready();
        const int rejected = line.Conn().RejectedAnswers;
        // The refused answer counts as a failed attempt, so the retry within the same poll opens
        // with GS.
        EXPECT_EQ(line.Poll({b, kEmpty}), (std::vector<std::string>{"1E 00 00 00", "1D 00 00 00"}));
        EXPECT_EQ(line.Conn().RejectedAnswers, rejected + 1);
        EXPECT_EQ(line.Conn().DispenserState, TAspoConnection::kIdle);
        EXPECT_EQ(line.Conn().Volume, 0);
    }
}

TEST(AspoControllerTest, EchoMismatchFailsTheAttempt)
{
    // Without "nm" the driver reads its own bytes back and compares them before it takes an
    // answer.
    Line line({1}, "");
    line.port.mirror = true;
    line.Ready();
    line.port.echoOverridden = true;
    // This echo is a well-formed message whose code is 01 where the idle message has 00, so its
    // form does not give it away; the comparison with the sent bytes does.
    line.port.echo = std::string("\x1E\x01\x00\x00\x0D", 5);
    // The collided attempt's answer is left unread; the retry is answered.
    EXPECT_EQ(line.Poll({kEmpty, kEmpty}).size(), 2u);
    EXPECT_EQ(line.Conn().FailCount, 0);
}

TEST(AspoControllerTest, ALaterPriceReachesTheDispenser)
{
    Line line;
    line.Ready();
    line.C().PostSetPrice(Currency::FromDouble(51.00));
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 20 51 00"}));
    line.C().PostSetPrice(Currency::FromDouble(123.45));
    // The hundreds go into the low nibble of the code: 123.45 becomes 21 23 45, where 51.00 was 20
    // 51 00.
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 21 23 45"}));
}

TEST(AspoControllerTest, PriceOrDoseBeyondTheFieldsIsNotCut)
{
    Line line;
    line.Ready();
    // 1000.00 needs six digits: nothing goes, the dispenser keeps its price.
    line.C().PostSetPrice(Currency::FromDouble(1000.00));
    EXPECT_EQ(line.Poll({kEmpty}), (std::vector<std::string>{"1E 00 00 00"}));
    // A price that cannot be encoded is not a line failure: the poll goes on with the idle message
    // and the count stays at zero.
    EXPECT_EQ(line.Conn().FailCount, 0);
    // 2000.00 of money does not fit the preset: the start is refused.
    PumpDose money = PumpDose::OfMoney(Currency::FromDouble(2000.00));
    // 40 l would fit a volume preset, so it is the amount that refuses the start: 200000 units
    // need 20 in a nibble that ends at 15.
    money.volume = Millilitres(40000);
    line.C().PostStart(1, money);
    line.Poll({kEmpty});
    line.Lift(1);
    // Spare answers are offered, so a single written message means that nothing of the preset was
    // tried, not that the line ran dry.
    const auto written = line.Poll({Answer(0x07), kEmpty, kEmpty});
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(line.C().State, psStoppedDueError);
    EXPECT_FALSE(line.Conn().AuthorisationSent);
}

TEST(AspoControllerTest, AnIdleNeighbourDoesNotCancelAFilling)
{
    // Both controllers poll the same dispenser, and each sees the filling of the other in the
    // answers to its own polls.
    Line line({1, 2});
    line.Ready();
    line.C(0).PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    line.Poll({kEmpty}, 0);
    line.Lift(1);
    line.Poll({Answer(0x07), Answer(0x07), Answer(0x07), Answer(0x07)}, 0);
    line.Poll({Answer(0x7B)}, 0);
    line.Poll({Answer(0xE0, 0x01, 0x00)}, 0);
    ASSERT_EQ(line.C(0).State, psOutput);
    // Nozzle 2 idle polls the same dispenser: no reset goes.
    EXPECT_EQ(line.Poll({kEmpty}, 1), (std::vector<std::string>{"1E 00 00 00"}));
    // Nozzle 1 stopped by the station: its filling is cancelled.
    line.C(0).PostStop();
    const auto written = line.Poll({Answer(0x7B), kEmpty}, 0);
    // 45 is the reset, which cancels a running filling. It is looked for at the end, since the
    // poll sends another message first.
    EXPECT_EQ(written.back(), "1E 45 00 00");
}

TEST(AspoControllerTest, ALineGlitchDoesNotCancelTheFilling)
{
    Line line;
    line.Ready();
    line.C().PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    line.Poll({kEmpty});
    line.Lift(1);
    line.Poll({Answer(0x07), Answer(0x07), Answer(0x07), Answer(0x07)});
    line.Poll({Answer(0x7B)});
    line.Poll({Answer(0xE0, 0x01, 0x00)});
    ASSERT_EQ(line.C().State, psOutput);
    // One unanswered poll ends the session although the dispenser keeps on filling.
    line.Poll({});
    EXPECT_FALSE(line.Conn().Initialised);
    // The new session asks the decimals without the cancelling reset.
    EXPECT_EQ(line.Poll({Answer(0x51, 12, 0x22)}), (std::vector<std::string>{"1D 51 0C 00"}));
    line.Poll({kEmpty});  // initialised, the price again
    line.Poll({kEmpty});  // the nozzle mask again
    line.Poll({Answer(0x7B)});
    line.Poll({Answer(0xE0, 0x02, 0x00)});
    EXPECT_EQ(line.C().State, psOutput);
    // The filling resumes in the same transaction: the volume moves on from 1000 to 2000 ml.
    EXPECT_EQ(line.C().Dispensed, 2000);
    line.Poll({Answer(0x7C, 0x02, 0x27)});
    line.Poll({Answer(0xF2, 0x27, 0x50)});
    EXPECT_EQ(line.C().State, psOutputComplete);
    // 02 27 and F2 27 50 give 227.50, which at 45.50 a litre is 5 l, the ordered dose.
    EXPECT_EQ(line.C().Dispensed, 5000);
}

TEST(AspoControllerTest, UnknownCurrencyDecimalsRefuseTheDriverNotTheProgram)
{
    // These settings belong to the whole process, so the old value must be put back or later tests
    // would run with four decimals. The checks in between are EXPECTs, which do not leave the test
    // early.
    rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    const int saved = fs.currencyDecimals;
    fs.currencyDecimals = 4;
    pumps::testing::LogCapture logs(core::kLogLevelDefault);
    {
        Line line;
        EXPECT_EQ(line.driver.Refusal(), "Неподдерживаемое число знаков после запятой в денежной еденице");
        line.C().PostActivate(Currency::FromDouble(45.50));
        line.Poll({kEmpty});
        EXPECT_EQ(line.C().State, psError);
        EXPECT_EQ(line.C().GetErrorText(), line.driver.Refusal());
        // A refused driver reports its error without touching the line.
        EXPECT_TRUE(line.port.writes.empty());
    }
    fs.currencyDecimals = saved;
    // Construction, activation and a poll together leave a single log entry.
    EXPECT_EQ(logs.Count("Неподдерживаемое число знаков"), 1);
}

TEST(AspoControllerTest, ConnectionsGoWithTheirDriver)
{
    // The first line is on the heap so that it can be destroyed while the second is still in use.
    auto first = std::make_unique<Line>();
    Line second;
    first->Ready();
    second.Ready();
    EXPECT_NE(first->driver.Connection(), second.driver.Connection());
    first.reset();
    // The other driver's nozzle keeps its own connection and line.
    const auto written = second.Poll({kEmpty});
    ASSERT_EQ(written.size(), 1u);
    // The start byte is cut off, so the check holds whether the session is continued or opened
    // anew.
    EXPECT_EQ(written[0].substr(3), "00 00 00");
    EXPECT_EQ(second.C().State, psIdle);
}

}  // namespace
}  // namespace pumps::aspo

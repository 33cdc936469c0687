// The ADAST controller against a scripted port: what it sends for each
// answer of the dispenser, the states it takes, and what it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/adast/adast_controller.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::adast {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// Closed while the driver sets it up; purging keeps the scripted answer.
class LinePort : public ScriptPort {
public:
    bool IsOpened() const override { return opened; }
    void PurgeComm() override {}
    bool opened = false;
};

// Uses the driver's own codec, so these frames test the controller's decisions, not the coding;
// StopAllAddressesEveryDispenser compares literal bytes for that.
std::string Frame(int address, char code, const std::string& data)
{
    TAdastFrame f;
    f.SetAddress(static_cast<std::uint8_t>(address));
    f.SetCode(code);
    f.SetData(data);
    return f.Encode();
}

// A transaction frame from address 1 with money 0.00 and price 50.00. The litres must be exactly
// seven characters and the nozzle one digit, or the price moves off its offset. The first id byte
// is wrapped in a string so that '+' joins text instead of adding numbers, and a zero byte is
// kept.
std::string Info(char code, int nozzle, const char* litres, std::uint16_t id = 7)
{
    return Frame(1, code,
                 std::string(1, static_cast<char>(id >> 8)) + static_cast<char>(id & 0xFF) + std::to_string(nozzle) + "0P" +
                     "0000.00" + litres + "50.00");
}

// One port, one driver and a controller for each nozzle, all at address 1. A test forces a state,
// scripts the replies, runs a poll, then looks at the state and at what was written.
class Line {
public:
    explicit Line(const std::string& params, std::vector<int> nozzles = {1}, int com = 0, double price = 50.0)
    {
        // Set before the driver is created, so that two Line objects in one test are told apart by
        // their port number.
        port.SetComNumber(com);
        driver_ = std::make_unique<TAdastPumpDriver>(&port, params);
        int number = 1;
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = number;
            // Number and fuelling point get the same value, counted from 1, whatever the nozzle:
            // nozzles {2, 4} become points 1 and 2.
            desc.fuelingPoint = number++;
            desc.address = 1;
            desc.nozzle = n;
            desc.price = rtl::Currency::FromDouble(price);
            controllers.push_back(dynamic_cast<TAdastPumpController*>(driver_->CreateController(desc)));
        }
        port.opened = true;
        // Gives every test the same starting state, whatever the set-up with the closed port left
        // behind.
        for (auto* c : controllers) c->SetState(psIdle);
    }
    // The lifted nozzles are kept outside the controllers, so without this one test's nozzle would
    // still be out in the next.
    ~Line() { ClearLiftedNozzles(); }
    TAdastPumpController& C(size_t i = 0) { return *controllers.at(i); }
    // The codes of the frames written, in order.
    std::string Codes() const
    {
        std::string codes;
        // Byte 4 is the code, after two sync bytes, address and L. A shorter write shows as '?' so
        // that it still fails the comparison.
        for (const auto& w : port.writes) codes += w.size() > 4 ? w[4] : '?';
        return codes;
    }
    // Puts the first controller where an accepted order would leave it, waiting for the dispenser.
    // The dose is in ml; money counts only with byMoney.
    void Starting(bool limited, std::int32_t dose, bool byMoney = false, double money = 0)
    {
        C().SetState(psStarting);
        C().Limited = limited;
        C().Dose = dose;
        C().ByMoney = byMoney;
        C().DoseAmount = rtl::Currency::FromDouble(money);
    }

    // Declared ahead of the port and the driver, so it is destroyed after both and outlasts any
    // wait they ask for.
    FakeLineTiming timing;
    LinePort port;
    std::vector<TAdastPumpController*> controllers;

private:
    std::unique_ptr<TAdastPumpDriver> driver_;
};

TEST(AdastControllerTest, StatusDigits)
{
    struct Case {
        const char* name;
        std::uint8_t from;
        std::string digits;
        std::uint8_t state;
        std::uint8_t nozzle;
        const char* error;
    };
    // The controller serves nozzle 1, so only the first digit concerns it, except for the leading
    // F of a global status. The starting state is part of each case, since what a digit leads to
    // depends on it.
    const Case cases[] = {
        {"a global status", psIdle, "F00001", psError, nsDown, "ADT-FF"},
        {"status B while filling", psOutput, "B00000", psStoppedDueError, nsMustDown, "ADT-B"},
        {"idle after no link", psNoLink, "100000", psIdle, nsDown, ""},
        {"lifted", psIdle, "300000", psIdle, nsUp, ""},
        {"9 stops the output", psOutput, "900000", psStopped, nsMustDown, ""},
        {"a finished filling blocks the start", psStarting, "600000", psCantStart, nsDown, ""},
        {"released again", psCantStart, "800000", psStarting, nsDown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Line for each row, so that no state, failure count or written frame carries over.
        Line line("");
        line.C().SetState(c.from);
        line.port.replies = {Frame(1, 'J', c.digits)};
        line.C().PollDevice();
        EXPECT_EQ(line.C().State, c.state);
        EXPECT_EQ(line.C().NozzlePosition, c.nozzle);
        // Rows that name no error leave the error text unchecked.
        if (*c.error) {
            EXPECT_EQ(line.C().GetErrorText(), c.error);
        }
    }
}

TEST(AdastControllerTest, AuthorisationRequests)
{
    struct Case {
        const char* name;
        std::string params;
        bool limited;
        std::int32_t dose;
        bool byMoney;
        double money;
        std::string ask;
        std::string codes;
        std::uint8_t state;
        std::string data;  // of the frame sent after the status request
    };
    // A request "11234" comes from nozzle 1 and lists the codes 1 to 4. A P-enable counts 10 ml
    // steps, so 2500 ml is 250, while 20000000 ml would need the seven digits of 2000000. The old
    // protocol's enable frame has whole litres only: 3000 ml fits as 0003, 2500 ml does not. An
    // unlimited order goes out as 9999 litres.
    const Case cases[] = {
        {"another nozzle's request", "", true, 2000, false, 0, "21234", "J", psStarting, ""},
        {"2.5 l goes out as a P-enable", "", true, 2500, false, 0, "11234", "J9", psStarting, "1V000250"},
        {"2.5 l on the old protocol cannot be carried", "old", true, 2500, false, 0, "11234", "J", psStoppedDueError, ""},
        {"3 l on the old protocol", "old", true, 3000, false, 0, "11234", "J1", psStarting, "1P00000003"},
        {"100.00 by money", "", true, 2000, true, 100.0, "11234", "J9", psStarting, "1A010000"},
        {"an unlimited order", "", false, 0, false, 0, "11234", "J1", psStarting, "1N00009999"},
        {"a dose too wide for six digits is refused", "", true, 20000000, false, 0, "11234", "J", psStoppedDueError, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.Starting(c.limited, c.dose, c.byMoney, c.money);
        // The second reply answers the enable frame; rows that expect only "J" never reach it.
        line.port.replies = {Frame(1, 'Q', c.ask), Frame(1, 'J', "800000")};
        line.C().PollDevice();
        EXPECT_EQ(line.Codes(), c.codes);
        EXPECT_EQ(line.C().State, c.state);
        // The size is tested because a failed EXPECT on the codes does not end the row, and
        // writes[1] might not exist.
        if (!c.data.empty() && line.port.writes.size() > 1) {
            // Only the start of the data is compared, from byte 5 on, since the price entries
            // follow it.
            EXPECT_EQ(line.port.writes[1].substr(5, c.data.size()), c.data);
        }
    }
}

TEST(AdastControllerTest, PricesFirstWithUps)
{
    Line line("ups");
    line.Starting(true, 2000);
    // The price request is handled in the poll that meets the request.
    line.C().PostSetPrice(rtl::Currency::FromDouble(48.5));
    line.port.replies = {Frame(1, 'Q', "11234"), Frame(1, 'J', "300000")};
    // Poll, not PollDevice, because the posted price is a request to the controller and not an
    // answer from the line.
    line.C().Poll();
    // An ASSERT, as the next check reads writes[1].
    ASSERT_EQ(line.Codes(), "J4");
    // Entry i: the dispenser's code of nozzle i and its price.
    EXPECT_EQ(line.port.writes[1].substr(5, 20), "14850" "20100" "30100" "40100");
    line.port.replies = {Frame(1, 'Q', "11234"), Frame(1, 'J', "400000")};
    line.C().PollDevice();
    // The codes add up over both polls: the second one adds only "J9", so the prices are not sent
    // again before the order.
    EXPECT_EQ(line.Codes(), "J4J9");
}

// 100.00 is 10000 minor units, five digits for a four-digit price field whose largest value is
// 99.99. The order must fail before any enable frame is written, which is why only the status
// request appears.
TEST(AdastControllerTest, APriceTooWideIsRefusedAndNothingSent)
{
    Line line("", {1}, 0, 100.0);
    line.Starting(true, 2000);
    line.port.replies = {Frame(1, 'Q', "11234"), Frame(1, 'J', "400000")};
    line.C().PollDevice();
    EXPECT_EQ(line.Codes(), "J");
    EXPECT_EQ(line.C().State, psStoppedDueError);
    EXPECT_EQ(line.C().GetErrorText(), "ADT-BS");
}

TEST(AdastControllerTest, TransactionInfoAndEnd)
{
    struct Case {
        const char* name;
        std::uint8_t from;
        bool limited;
        std::int32_t dose;
        std::string answer;
        std::uint8_t state;
        std::int32_t volume;
        std::int32_t overflow;
        std::string codes;
    };
    // The dose is 10000 ml in the limited fillings. 10010 ml still counts as complete and is kept
    // whole; 10020 ml is split into the 10000 ordered and 20 of overflow. A filling nobody
    // released is all overflow and is stopped with '5'. An end is confirmed with 'L' only by the
    // controller of its own nozzle, and a stopping controller polls with '5' instead of 'J'.
    const Case cases[] = {
        {"running", psStarting, true, 10000, Info('R', 1, "0001.50"), psOutput, 1500, 0, "J"},
        {"an unauthorised filling while idle", psIdle, true, 0, Info('R', 1, "0001.50"), psOverflow, 0, 1500, "J5"},
        {"another nozzle's filling is not this one's", psIdle, true, 0, Info('R', 2, "0001.50"), psIdle, 0, 0, "J"},
        {"10 ml over 10 l completes", psOutput, true, 10000, Info('a', 1, "0010.01"), psOutputComplete, 10010, 0, "JL"},
        {"20 ml over is an overflow", psOutput, true, 10000, Info('a', 1, "0010.02"), psPendingOverflow, 10000, 20, "JL"},
        {"short of the dose is stopped", psStopping, true, 10000, Info('a', 1, "0005.00"), psStopped, 5000, 0, "5L"},
        {"another nozzle's end is left to it", psOutput, true, 10000, Info('a', 2, "0005.00"), psOutput, 0, 0, "J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line("");
        line.C().SetState(c.from);
        line.C().Limited = c.limited;
        line.C().Dose = c.dose;
        // The second reply answers the confirm or the stop, where the row sends one.
        line.port.replies = {c.answer, Frame(1, 'J', "100000")};
        line.C().PollDevice();
        EXPECT_EQ(line.C().State, c.state);
        EXPECT_EQ(line.C().Dispensed, c.volume);
        EXPECT_EQ(line.C().OverflowVolume, c.overflow);
        EXPECT_EQ(line.Codes(), c.codes);
    }
}

TEST(AdastControllerTest, ResetConfirmsAtMostThreeEnds)
{
    Line line("");
    line.C().SetState(psOutputComplete);
    // Six ends are on offer, twice what is expected, so the loop stops by its own limit and not
    // because the replies run out. Each has its own id, so none is a repeat of the one before.
    for (int i = 0; i < 6; ++i) {
        line.port.replies.push_back(Info('a', 1, "0001.00", static_cast<std::uint16_t>(i)));
        line.port.replies.push_back(Frame(1, 'J', "100000"));
    }
    line.C().DoReset();
    EXPECT_EQ(line.Codes(), "JLJLJL");
    // The reset reaches idle even though the dispenser has more ends to report.
    EXPECT_EQ(line.C().State, psIdle);
}

TEST(AdastControllerTest, CounterReading)
{
    struct Case {
        const char* name;
        std::string answer;
        std::uint8_t counterState;
        std::int64_t ml;
    };
    // The first character is the nozzle, so "1123456.78" is nozzle 1 with 123456.78 litres, or
    // 123456780 ml. After a failed reading the total of a new controller stays 0.
    const Case cases[] = {
        {"123456.78 litres", Frame(1, 'A', "1123456.78"), pcsReady, 123456780},
        {"a garbled number", Frame(1, 'A', "112x.5"), pcsUnavailable, 0},
        {"no answer", "", pcsUnavailable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line("");
        line.port.replies = {c.answer};
        line.C().DoAcquireCounter();
        EXPECT_EQ(line.C().CounterState.load(), c.counterState);
        EXPECT_EQ(line.C().Totaliser, c.ml);
        // Code and nozzle digit lie next to each other at bytes 4 and 5.
        EXPECT_EQ(line.port.writes.at(0).substr(4, 2), "A1");
    }
}

TEST(AdastControllerTest, FailuresReopenAtTheFifthAndLoseTheLinkAboveTen)
{
    Line line("");
    TAdastPumpController& c = line.C();
    c.SetState(psOutput);
    c.Limited = false;
    // No replies are scripted, so every poll fails. The port is reopened once, at the fifth
    // failure, and not again at the tenth; the tenth still keeps the output state and the eleventh
    // loses the link.
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        c.PollDevice();
        EXPECT_EQ(c.FailCount, i);
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0);
        EXPECT_EQ(c.State, i <= 10 ? psOutput : psLinkLoss);
    }
    // Bad frames count as well; a good one restores the link.
    line.port.replies = {Frame(1, 'J', "400000").substr(0, 8) + "\x01\x02\xFF"};
    c.PollDevice();
    EXPECT_EQ(c.FailCount, 13);
    // One good answer clears the whole count, and since it reports a running filling the state
    // goes from link loss straight back to output.
    line.port.replies = {Info('R', 1, "0002.00")};
    c.PollDevice();
    EXPECT_EQ(c.FailCount, 0);
    EXPECT_EQ(c.State, psOutput);
    EXPECT_EQ(c.Dispensed, 2000);
}

TEST(AdastControllerTest, ALineThatNeverSyncsIsRefusedWithinItsBound)
{
    Line line("");
    // No byte here is a sync byte, so the reader can only skip. Its limit is kMaxSkipped, 2 * 135
    // = 270 bytes.
    line.port.replies = {std::string(2000, '\x55')};
    line.C().PollDevice();
    EXPECT_EQ(line.C().FailCount, 1);
    // The reader gave up well before the line stopped talking.
    std::string rest(4000, '\0');
    // With 270 of 2000 bytes skipped about 1730 would be left; the check at 1000 leaves room for a
    // few more reads without accepting a drained line.
    EXPECT_GT(line.port.Read(rest.data(), 4000, 0), 1000);
}

TEST(AdastControllerTest, DirectionAndPacingAroundAFrame)
{
    struct Case {
        const char* name;
        bool echo;
        bool autoDirection;
        std::vector<std::int64_t> waits;
        int rts;
    };
    const Case cases[] = {
        // RTS up 1.5 ms, nine bytes at 1040 us and 100 us more, RTS down 3 ms.
        {"without echo", false, false, {1500, 9 * 1040 + 100, 3000}, 1},
        {"with echo the echo paces the frame", true, false, {1500, 3000}, 1},
        {"a port that turns the line itself", false, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.echo ? "" : "nm");
        line.port.mirror = c.echo;
        line.port.autoDirection = c.autoDirection;
        // Drops the waits recorded while the driver was set up, so that only those of this one
        // frame are compared.
        line.timing.busyWaits.clear();
        TStatusRequestFrame status;
        status.SetAddress(1);
        // Sent directly and not through a poll, which would add waits of its own.
        status.Send(line.port, c.echo);
        EXPECT_EQ(line.timing.busyWaits, c.waits);
        EXPECT_EQ(line.port.rtsRaised, c.rts);
        EXPECT_EQ(line.port.rtsDropped, c.rts);
    }
}

TEST(AdastControllerTest, StopAllAddressesEveryDispenser)
{
    Line line("");
    line.port.writes.clear();
    line.C().Driver()->StopAll();
    ASSERT_EQ(line.port.writes.size(), 1u);
    // Written out as bytes instead of built with Frame(), so a mistake in the CRC or its byte
    // order cannot hide on both sides. Address 0 is the broadcast, L is 1 for the code alone, and
    // 0x35 is '5'.
    EXPECT_EQ(line.port.writes[0], Bytes({0x16, 0x16, 0x00, 0x01, 0x35, 0xF6, 0x7F, 0xFF}));
}

TEST(AdastControllerTest, TheLiftedNozzleIsKeptPerLine)
{
    // Two lines with a dispenser at address 1 each.
    Line a("", {1}, 1);
    Line b("", {1}, 2);
    // The second digit is 3, so nozzle 2 is out, although this controller serves nozzle 1: the
    // lifted nozzle belongs to the dispenser, not to the controller.
    a.port.replies = {Frame(1, 'J', "130000")};
    a.C().PollDevice();
    // Polled after the first line on purpose: were the nozzle kept by address alone, this answer
    // with all nozzles hung up would clear it for the other line too.
    b.port.replies = {Frame(1, 'J', "100000")};
    b.C().PollDevice();
    EXPECT_EQ(a.C().GetLiftedNozzle(), 2);
    EXPECT_EQ(b.C().GetLiftedNozzle(), 0);
}

}  // namespace
}  // namespace pumps::adast

// The Censtar connection and controller on a scripted port: the start and
// its text, the transaction read and closed after the hang-up, refused
// answers, failure counting, the multiplexer switch, and connections that
// belong to their driver.
#include "devices/pumps/drivers/censtar/censtar_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::censtar {
namespace {

using pumps::testing::FakeLineTiming;

// A purge drops whatever is left in the scripted input.
class CenstarPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override { ClearInputBuffer(); }
};

// Answers have the same form as commands, so the codec's own encoder builds them. Its bytes are
// pinned separately by the frame tests.
std::string From(int address, const std::string& text)
{
    return EncodeMessage(address, text);
}

// The texts of the written messages.
std::vector<std::string> Texts(const std::string& written)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < written.size()) {
        const size_t next = written.find('\x02', i + 1);
        const size_t end = next == std::string::npos ? written.size() : next;
        // Skips STX and the two address digits in front and leaves off the check byte behind: for
        // the five bytes of a status request the length is 5 - 4 = 1, which leaves "S".
        out.push_back(written.substr(i + 3, end - i - 4));
        i = end;
    }
    return out;
}

// One driver with one controller on a scripted port. The port is declared before the driver that
// holds its address, so it is built first and destroyed last.
struct Line {
    explicit Line(const std::string& params = "direct;nm", int address = 7) : driver(&port, params)
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = address;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(45.67);
        controller = static_cast<TCenstarPumpController*>(driver.CreateController(desc));
        // The connection exists only after CreateController. Zero time-outs let a missing reply
        // and the end of an answer pass without waiting.
        driver.Connection(address)->AnswerTimeoutMs = 0;
        driver.Connection(address)->ByteGapMs = 0;
        this->address = address;
    }
    // Runs one poll against the given replies and returns the texts the driver wrote during it, in
    // order.
    std::vector<std::string> Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        controller->Poll();
        // Replies the poll did not ask for are dropped, so they cannot be taken as answers by the
        // next poll.
        port.replies.clear();
        return Texts(port.Written());
    }
    TCenstarConnection& Conn() { return *driver.Connection(address); }

    FakeLineTiming timing;
    CenstarPort port;
    TCenstarPumpDriver driver;
    TCenstarPumpController* controller;
    int address;
};

using Texts_ = std::vector<std::string>;

// Follows one 20000 ml delivery from idle to its closing. The expected texts show which question
// each remembered state leads to in the next poll.
TEST(CenstarControllerTest, StartDeliveryAndTheClosedTransaction)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(45.67));
    EXPECT_EQ(line.Poll({From(7, "S10")}), (Texts_{"S"}));
    EXPECT_EQ(line.controller->State, psIdle);
    line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
    // The start goes out in the same poll as the status that found the device idle. 20000 ml is
    // 2000 tens of ml and 45.67 is 4567 minor units.
    EXPECT_EQ(line.Poll({From(7, "S10"), From(7, "S30")}), (Texts_{"S", "V1;002000;4567"}));
    EXPECT_EQ(line.Poll({From(7, "S41")}), (Texts_{"S"}));
    EXPECT_EQ(line.controller->NozzlePosition, nsUp);
    EXPECT_EQ(line.Poll({From(7, "S61")}), (Texts_{"S"}));
    EXPECT_EQ(line.controller->State, psOutput);
    // The last state was '6', so this poll asks L instead of S; 000500 tens of ml are 5000 ml.
    EXPECT_EQ(line.Poll({From(7, "L1;6;000500")}), (Texts_{"L"}));
    EXPECT_EQ(line.controller->Dispensed, 5000);
    // State '8' means the dose is out but the nozzle still up, so the controller stays in output
    // and no T is sent yet.
    EXPECT_EQ(line.Poll({From(7, "L1;8;002000")}), (Texts_{"L"}));
    EXPECT_EQ(line.controller->State, psOutput);
    EXPECT_EQ(line.controller->Dispensed, 20000);
    // Hung: the transaction's data, then its confirmation.
    EXPECT_EQ(line.Poll({From(7, "L1;9;002000"), From(7, "T1;9;091340;002000"), From(7, "S10")}), (Texts_{"L", "T", "N"}));
    EXPECT_EQ(line.controller->State, psOutputComplete);
    EXPECT_EQ(line.controller->Dispensed, 20000);
}

// N may follow only a real T answer, since confirming closes the transaction on the device. Until
// then the controller must not report the output as complete.
TEST(CenstarControllerTest, TransactionQueryAnsweredOtherwiseStaysOpen)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(45.67));
    line.Poll({From(7, "S10")});
    line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    line.Poll({From(7, "S10"), From(7, "S30")});
    line.Poll({From(7, "S61")});
    // T answered with a status: no confirmation this poll.
    EXPECT_EQ(line.Poll({From(7, "S91"), From(7, "S91")}), (Texts_{"L", "T"}));
    EXPECT_EQ(line.controller->State, psOutput);
    // The remembered state is now '9', so the poll opens with S and then asks for the transaction
    // again: 000200 gives 2000 ml.
    EXPECT_EQ(line.Poll({From(7, "S91"), From(7, "T1;9;009134;000200"), From(7, "S10")}), (Texts_{"S", "T", "N"}));
    EXPECT_EQ(line.controller->State, psOutputComplete);
    EXPECT_EQ(line.controller->Dispensed, 2000);
}

// Each case spoils a single reply during a delivery and expects one counted error, with the volume
// and state of the last good answer kept. Only answers that arrived and were refused count as
// rejected; silence does not.
TEST(CenstarControllerTest, RefusedAnswersFailThePoll)
{
    std::string badCheck = From(7, "S10");
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x01);
    const struct {
        const char* what;
        std::string reply;
        bool rejected;
    } cases[] = {
        {"silence", "", false},
        {"no STX", std::string("X07S10") + badCheck.back(), true},
        {"wrong XOR", badCheck, true},
        {"another device", From(8, "S10"), true},
        {"bad digits", From(7, "L1;6;0005X0"), true},
        {"unknown answer", From(7, "Q10"), true},
    };
    // A fresh line for each case, brought to 5000 ml delivered, so that errors do not add up from
    // one case to the next.
    for (const auto& c : cases) {
        Line line;
        line.controller->PostActivate(Currency::FromDouble(45.67));
        line.Poll({From(7, "S10")});
        line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
        line.Poll({From(7, "S10"), From(7, "S30")});
        line.Poll({From(7, "S61")});
        line.Poll({From(7, "L1;6;000500")});
        const int rejected = line.Conn().RejectedAnswers;
        ASSERT_EQ(line.Conn().ErrorCount, 0) << c.what;
        line.Poll({c.reply});
        EXPECT_EQ(line.Conn().ErrorCount, 1) << c.what;
        EXPECT_EQ(line.Conn().RejectedAnswers, rejected + (c.rejected ? 1 : 0)) << c.what;
        EXPECT_EQ(line.controller->Dispensed, 5000) << c.what;
        EXPECT_EQ(line.Conn().State, '6') << c.what;
    }
}

// Steps through the failure limits one poll at a time, with no reply at all.
TEST(CenstarControllerTest, TenFailedPollsForgetTheStateAndLoseTheLink)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(45.67));
    line.Poll({From(7, "S21")});
    ASSERT_EQ(line.Conn().State, '2');
    // Goes one past the tenth failure to show that the port is reopened once only, at the fifth,
    // and that the cleared state and the lost link persist.
    for (int i = 1; i <= 11; ++i) {
        line.Poll({});
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(line.Conn().State == '2', i < 10) << i;
        EXPECT_EQ(line.controller->State == psNoLink, i >= 10) << i;
    }
    // A single good answer is enough to restore the link and set the count back to zero.
    line.Poll({From(7, "S10")});
    EXPECT_EQ(line.controller->State, psIdle);
    EXPECT_EQ(line.Conn().ErrorCount, 0);
}

// The switch message goes to address 00 and carries the device's address; its echo has to match
// before S is sent.
TEST(CenstarControllerTest, MultiplexerIsSwitchedBeforeEveryPoll)
{
    Line line("");
    line.controller->PostActivate(Currency::FromDouble(45.67));
    EXPECT_EQ(line.Poll({From(0, "D07"), From(7, "S10")}), (Texts_{"D07", "S"}));
    EXPECT_EQ(line.controller->State, psIdle);
    // A switch answered otherwise is a failed poll: the device is not asked.
    EXPECT_EQ(line.Poll({From(0, "D08"), From(7, "S10")}), (Texts_{"D07"}));
    EXPECT_EQ(line.Conn().ErrorCount, 1);
}

// A price of 100.00 is 10000 minor units, five digits for a four-digit field. StartText raises
// before anything is written, so S is the only text and the controller ends in an error state.
TEST(CenstarControllerTest, DoseOrPriceBeyondTheFieldsIsNotCut)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(100.00));
    line.Poll({From(7, "S10")});
    line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
    EXPECT_EQ(line.Poll({From(7, "S10")}), (Texts_{"S"}));
    EXPECT_EQ(line.controller->State, psStoppedDueError);
}

// Both lines use address 7, so connections shared by address would be the same object. Destroying
// the first driver must leave the second one's connection working.
TEST(CenstarControllerTest, ConnectionsGoWithTheirDriver)
{
    auto first = std::make_unique<Line>();
    Line second;
    EXPECT_NE(&first->Conn(), &second.Conn());
    first.reset();
    second.controller->PostActivate(Currency::FromDouble(45.67));
    EXPECT_EQ(second.Poll({From(7, "S10")}), (Texts_{"S"}));
    EXPECT_EQ(second.controller->State, psIdle);
}

}  // namespace
}  // namespace pumps::censtar

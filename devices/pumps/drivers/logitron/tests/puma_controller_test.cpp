// The Puma controller on a scripted port: one further request after a "C"
// answer, the ACK that stands for an answer, link loss after five failed
// exchanges and the end record against the dose.
#include "devices/pumps/drivers/logitron/puma_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::logitron {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// Frames a record as the dispenser would: STX, a digit that is '1' whatever counter the request
// carried, the text, ETX and the XOR of all these.
std::string Record(const std::string& text)
{
    std::string frame = Bytes({0x02, 0x31}) + text + Bytes({0x03});
    char x = 0;
    for (char c : frame) x = static_cast<char>(x ^ c);
    return frame + x;
}

// Undoes the request framing: five bytes stand before the command (0x04, two address digits, STX,
// counter) and two after it (ETX, check). A nine-byte S1 request thus gives its two middle
// characters, and a frame of seven bytes or fewer gives an empty text.
std::string TextOf(const std::string& frame)
{
    return frame.size() > 7 ? frame.substr(5, frame.size() - 7) : std::string();
}

class PumaLine {
public:
    PumaLine()
    {
        driver = std::make_unique<TLogitronPumpDriver>(&port, "new");
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(50.0);
        // The cast gives null if the driver made another kind of controller. Only the first test
        // checks this; the others use the pointer at once.
        controller = dynamic_cast<TPumaPumpController*>(driver->CreateController(desc));
    }
    TPumaPumpConnection& Connection() { return *controller->Connection(); }
    // Answers the version and product questions in advance. Without it a "C" answer would be
    // followed by "v" or "I" instead of the request a test is after.
    void Known()
    {
        Connection().version = "v1";
        Connection().typeQueryPending = false;
        Connection().productCodes = {1, 2, 3, 4};
    }
    void Answer(const std::string& text)
    {
        port.replies.push_back(Record(text));
        port.replies.push_back("");
    }
    // Lists the commands sent, oldest first and with repeats. One-byte writes carry no command and
    // are left out, so the counts in the tests are of requests alone.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const auto& w : port.writes)
            if (w.size() > 1) out.push_back(TextOf(w));
        return out;
    }

    // The declaration order matters: the driver keeps a pointer to the port, so timing and port
    // are built before it and destroyed after it.
    FakeLineTiming timing;
    ScriptPort port;
    std::unique_ptr<TLogitronPumpDriver> driver;
    TPumaPumpController* controller = nullptr;
};

TEST(PumaControllerTest, TheDriverMakesThePumaControllerForNew)
{
    PumaLine line;
    ASSERT_NE(line.controller, nullptr);
    EXPECT_EQ(PumaConnectionCount(), 1);
}

// The rows run in order of precedence. The first two also have an unknown mode and an expired
// timer, which shows that version and type go before the status; parameter 02 and the current
// record get their turn only when no status is due.
TEST(PumaControllerTest, OneFurtherRequestOnlyAfterAC)
{
    const struct {
        const char* name;
        bool versionKnown;
        bool typeKnown;
        int mode;
        bool statusDue;
        char statusChar;
        std::vector<std::string> texts;
    } cases[] = {
        {"version first", false, false, -1, true, '1', {"P", "v"}},
        {"then the type", true, false, -1, true, '1', {"P", "I"}},
        {"then the status while the mode is unknown", true, true, -1, false, '1', {"P", "S1"}},
        {"the status when its timer ran out", true, true, 1, true, '1', {"P", "S1"}},
        {"parameter 02 of a status above 1", true, true, 1, false, '2', {"P", "r02"}},
        {"the current record in manual mode", true, true, 0, false, '1', {"P", "C"}},
        {"nothing in automatic idle", true, true, 1, false, '1', {"P"}},
    };
    for (const auto& c : cases) {
        PumaLine line;
        auto& k = line.Connection();
        if (c.versionKnown) k.version = "v1";
        k.typeQueryPending = !c.typeKnown;
        k.mode = c.mode;
        k.statusChar = c.statusChar;
        k.h0Sent = 1;
        // An end time of 0 has already passed, while one 100 s ahead cannot pass during a single
        // poll.
        k.statusTimerEndMs = c.statusDue ? 0 : line.timing.TickMs() + 100000;
        line.controller->SetState(psIdle);
        line.Answer("C");
        // This one answers the further request. Being a "C" too, it also shows that the second
        // answer does not set off a third request.
        line.Answer("C");
        line.controller->PollDevice();
        EXPECT_EQ(line.Texts(), c.texts) << c.name;
    }
}

// An ACK proves that the dispenser is there, so unlike silence, which costs five attempts, it is
// neither retried nor added to the failures that lead to link loss.
TEST(PumaControllerTest, AnAckForAnAnswerIsRaisedOnceAndNotCounted)
{
    PumaLine line;
    line.port.replies.push_back(Bytes({0x06}));
    try {
        line.Connection().Query("S1");
        ADD_FAILURE() << "accepted";
    } catch (const core::EDriverError& e) {
        EXPECT_STREQ(e.what(), "Вместо ответа получен ACK");
        EXPECT_EQ(e.ErrorCode(), 3);
    }
    EXPECT_EQ(line.Texts().size(), 1u);
    EXPECT_EQ(line.Connection().failedExchanges, 0);
}

// No reply is scripted, so each poll is one failed exchange. The state must hold through the
// fourth and change on the fifth. Dropping the mode to -1 matters later, since an unknown mode
// makes the controller ask for the status again.
TEST(PumaControllerTest, FiveFailedExchangesLoseTheLinkAndTheMode)
{
    PumaLine line;
    line.Known();
    line.Connection().mode = 1;
    line.Connection().lastStatus = "S10F@";
    line.controller->SetState(psOutput);
    for (int poll = 1; poll <= 5; ++poll) {
        line.controller->PollDevice();
        EXPECT_EQ(line.Connection().failedExchanges, poll);
        EXPECT_EQ(line.controller->State, poll < 5 ? psOutput : psLinkLoss) << poll;
    }
    // Five attempts an exchange.
    EXPECT_EQ(line.Texts().size(), 25u);
    EXPECT_EQ(line.Connection().mode, -1);
    EXPECT_TRUE(line.Connection().lastStatus.empty());
    EXPECT_EQ(line.port.reopens, 1);
}

// The slack of 10 ml is inclusive on both sides of the 10000 ml dose: 9990 and 10010 are complete,
// 9989 is stopped. Beyond it, 10011 is split into the dose as dispensed and 11 as overflow.
// "F98990" reads as 9 + 80 + 900 + 9000 = 9989.
TEST(PumaControllerTest, EndRecordAgainstTheDose)
{
    const struct {
        const char* name;
        const char* record;  // "F" and the ml, least significant first
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    } cases[] = {
        {"11 ml short", "F98990", psStopped, 9989, 0},
        {"10 ml short", "F09990", psOutputComplete, 9990, 0},
        {"the dose", "F00001", psOutputComplete, 10000, 0},
        {"10 ml over", "F01001", psOutputComplete, 10010, 0},
        {"11 ml over", "F11001", psPendingOverflow, 10000, 11},
    };
    for (const auto& c : cases) {
        PumaLine line;
        line.Known();
        line.Connection().mode = 1;
        line.controller->SetState(psOutput);
        line.controller->Limited = true;
        line.controller->Dose = 10000;
        line.Answer(c.record);
        line.port.replies.push_back(Bytes({0x06}));  // "T" after the end
        line.controller->PollDevice();
        EXPECT_EQ(line.controller->State, c.state) << c.name;
        EXPECT_EQ(line.controller->Dispensed, c.dispensed) << c.name;
        EXPECT_EQ(line.controller->OverflowVolume, c.overflow) << c.name;
        // The state left psOutput: "T" closes the delivery and the end is awaited.
        EXPECT_EQ(line.Texts().back(), "T") << c.name;
    }
}

// Regression: an end record whose volume field could not be read ("F0S1@")
// closed the filling with -1 ml; a delivery record that could not be read
// stuck as the last one and failed every later delivery.
TEST(PumaControllerTest, RecordsWithAVolumeThatCannotBeReadNeverGiveMinusOne)
{
    const struct {
        const char* name;
        int mode;  // 1 automatic, 0 manual
        std::uint8_t before;
        std::vector<std::string> records;
        std::uint8_t state;
        std::int32_t dispensed;
        int unread;
        bool freshLine = false;  // no delivery record read yet
    } cases[] = {
        {"automatic end without a volume: the last known", 1, psOutput, {"F0S1@"}, psStopped, 4200, 1},
        {"manual end without a volume: the last known", 0, psOutput, {"M0S1@"}, psOutputComplete, 4200, 1},
        {"manual end of a filling never followed", 0, psIdle, {"M0S1@"}, psIdle, 4200, 1},
        {"a delivery that cannot be read is passed over", 0, psOutput, {"D1AB@CD", "D102600"}, psOutput, 6200, 1, true},
        {"a readable end still gives its volume", 1, psOutput, {"F00540"}, psStopped, 4500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PumaLine line;
        line.Known();
        line.Connection().mode = c.mode;
        // "D102400" is 420 tens of ml, matching the 4200 set below, so the record, the connection
        // and the controller agree on the volume before the poll.
        line.Connection().lastDelivery = c.freshLine ? "" : "D102400";
        line.Connection().currentVolume = 4200;
        line.controller->SetState(c.before);
        line.controller->Limited = true;
        line.controller->Dose = 10000;
        line.controller->Dispensed = 4200;
        for (const auto& r : c.records) {
            line.Answer(r);
            line.port.replies.push_back(Bytes({0x06}));  // "T" after an automatic end
            line.controller->PollDevice();
            // Not every record makes the controller send "T". An ACK left over would be taken as
            // the answer to the next request and push the second record out of place.
            line.port.replies.clear();
        }
        EXPECT_EQ(line.controller->State, c.state);
        EXPECT_EQ(line.controller->Dispensed, c.dispensed);
        EXPECT_EQ(line.Connection().unreadVolumes, c.unread);
    }
}

}  // namespace
}  // namespace pumps::logitron

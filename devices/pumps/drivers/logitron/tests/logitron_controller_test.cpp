// The Logitron classic controller on a scripted port: the exchange rules
// (ACK after each record, retries, the counter reset, link loss), the end
// record rules and the nozzles a driver accepts.
#include "devices/pumps/drivers/logitron/logitron_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/rtl/exceptions.h"

namespace pumps::logitron {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// Checks the classic controller against a port that plays back prepared replies and keeps what was
// written. Record builds a dispenser's answer, while CounterOf and TextOf take a written frame
// apart. LogitronLine ties a fake clock, the port, a driver and one controller together. A test
// queues the replies in the exact order of the driver's writes, runs a poll or a single exchange,
// and then compares the writes, the connection's counters and the controller's state. A missing or
// extra reply shifts the ones behind it.
std::string Record(const std::string& text, char digit = '1')
{
    std::string frame = Bytes({0x02}) + digit + text + Bytes({0x03});
    char x = 0;
    for (char c : frame) x = static_cast<char>(x ^ c);
    return frame + x;
}

const std::string kAckByte = Bytes({0x06});
const std::string kNakByte = Bytes({0x15});

// The counter digit of a request frame.
int CounterOf(const std::string& frame)
{
    // The digit stands behind EOT, two address digits and STX. A lone ACK is too short and gives
    // -1.
    return frame.size() > 4 ? frame[4] - '0' : -1;
}

std::string TextOf(const std::string& frame)
{
    // Five bytes stand before the text and two after it, so "P" is one byte of an eight-byte
    // frame. An ACK gives an empty string.
    return frame.size() > 7 ? frame.substr(5, frame.size() - 7) : std::string();
}

// Keeps one driver with one controller at address 1. The driver owns the controller; the pointer
// here is only for access.
class LogitronLine {
public:
    explicit LogitronLine(const std::string& params = "", int nozzle = 1)
    {
        port.SetHasMirror(false);
        driver = std::make_unique<TLogitronPumpDriver>(&port, params);
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = nozzle;
        desc.price = Currency::FromDouble(45.50);
        // The cast holds for the classic controller only, so params must not carry the key "new",
        // which selects the Puma one.
        controller = static_cast<TLogitronPumpController*>(driver->CreateController(desc));
    }
    TLogitronPumpConnection& Connection() { return *controller->Connection(); }
    // A connection that already knows the dispenser.
    void Known()
    {
        Connection().version = "1";
        Connection().typeQueryPending = false;
        Connection().productCodes = {1, 2, 3, 4};
    }
    // A record answer and the empty answer to the ACK the driver sends.
    void Answer(const std::string& text)
    {
        port.replies.push_back(Record(text));
        port.replies.push_back("");
    }

    // Members are destroyed in reverse order, so the driver goes first while the port it points to
    // and the clock still exist.
    FakeLineTiming timing;
    ScriptPort port;
    std::unique_ptr<TLogitronPumpDriver> driver;
    TLogitronPumpController* controller = nullptr;
};

TEST(LogitronControllerTest, EveryRecordIsAcknowledgedAndTheCounterRuns)
{
    LogitronLine line;
    line.Answer("v1.07");
    line.Answer("S10F@");
    line.port.replies.push_back(kAckByte);  // H0
    line.Answer("I01234");
    line.Answer("C");  // P
    line.controller->SetState(psIdle);
    line.controller->PollDevice();
    const auto& w = line.port.writes;
    // Five requests and four ACKs. "H0" is answered by a bare ACK, which is not acknowledged in
    // turn, so "H0" and "I" stand side by side at 4 and 5.
    ASSERT_EQ(w.size(), 9u);
    const struct {
        size_t index;
        const char* text;
        int counter;
    } frames[] = {{0, "v", 0}, {2, "S1", 1}, {4, "H0", 2}, {5, "I", 3}, {7, "P", 4}};
    for (const auto& f : frames) {
        EXPECT_EQ(TextOf(w[f.index]), f.text) << f.index;
        EXPECT_EQ(CounterOf(w[f.index]), f.counter) << f.index;
    }
    for (size_t i : {1u, 3u, 6u, 8u}) EXPECT_EQ(w[i], kAckByte) << i;
    EXPECT_EQ(line.Connection().productCodes, (std::array<int, 4>{1, 2, 3, 4}));
    // The 'F' at position 4 of the status "S10F@" makes the mode automatic.
    EXPECT_EQ(line.Connection().mode, 1);
    EXPECT_EQ(line.Connection().failedExchanges, 0);
}

TEST(LogitronControllerTest, AnswerDigitZeroRestartsTheCounterAtOne)
{
    LogitronLine line;
    line.Known();
    line.port.replies.push_back(Record("S10F@", '0'));
    line.port.replies.push_back("");
    line.Answer("C");
    line.controller->SetState(psIdle);
    line.controller->PollDevice();
    ASSERT_GE(line.port.writes.size(), 3u);
    EXPECT_EQ(CounterOf(line.port.writes[0]), 0);
    // The second request is at index 2, behind the ACK for the status record.
    EXPECT_EQ(CounterOf(line.port.writes[2]), 1);
}

// Each kind of fault must use up all the attempts and then surface with its own text and code: 3
// for wrong data, 4 for silence.
TEST(LogitronControllerTest, FaultyAnswersAreTriedFiveTimes)
{
    const struct {
        const char* name;
        bool expectAck;
        std::string answer;
        const char* error;
        std::int32_t code;
    } cases[] = {
        {"NAK", false, kNakByte, "Получен NAK", 3},
        {"ACK instead of a record", false, kAckByte, "Получен неожиданный ACK", 3},
        {"record instead of an ACK", true, Record("S10F@"), "Ожидался ACK", 3},
        {"garbage", false, "ZZ", "Неверные данные: ZZ", 3},
        {"silence", false, "", "Нет ответа", 4},
    };
    for (const auto& c : cases) {
        LogitronLine line;
        for (int i = 0; i < kLgtAttempts; ++i) {
            line.port.replies.push_back(c.answer);
            // Only answers longer than one byte need the extra empty reply; a bare byte or silence
            // is followed directly by the next attempt.
            if (c.answer.size() > 1) line.port.replies.push_back("");
        }
        try {
            line.Connection().SnR("S1", c.expectAck);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ELogitronConnectionError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
            EXPECT_EQ(e.ErrorCode(), c.code) << c.name;
        }
        int frames = 0;
        // ACK writes are one byte long and are left out, so only request frames are counted.
        for (const auto& w : line.port.writes) frames += w.size() > 1 ? 1 : 0;
        EXPECT_EQ(frames, kLgtAttempts) << c.name;
        // Five attempts at one command count as one failed exchange.
        EXPECT_EQ(line.Connection().failedExchanges, 1) << c.name;
    }
}

// The number behind "rmc:" is the failed attempt after which the counter resets, and 3 applies
// without it. With "rmc:2" the first two frames carry 1 and the other three 0; with "rmc:5" the
// reset follows the last attempt, so no frame of this command shows it.
TEST(LogitronControllerTest, CounterResetAttemptSendsDigitZeroAfterIt)
{
    const struct {
        const char* params;
        std::vector<int> counters;
        int resetAfter;  // the failed attempt the reset line follows
    } cases[] = {
        {"", {1, 1, 1, 0, 0}, 3},
        {"rmc:2", {1, 1, 0, 0, 0}, 2},
        {"rmc:5", {1, 1, 1, 1, 1}, 5},
    };
    for (const auto& c : cases) {
        LogitronLine line(c.params);
        line.Answer("v1");
        // Uses counter digit 0, so that the frames under test start at 1 and a reset to 0 can be
        // seen. The writes are then cleared to leave only those frames.
        line.Connection().Query("v");
        line.port.writes.clear();
        for (int i = 0; i < kLgtAttempts; ++i) line.port.replies.push_back(kNakByte);
        pumps::testing::LogCapture log(core::kLogLevelLog);
        EXPECT_THROW(line.Connection().Query("S1"), ELogitronConnectionError) << c.params;
        std::vector<int> counters;
        for (const auto& w : line.port.writes) counters.push_back(CounterOf(w));
        EXPECT_EQ(counters, c.counters) << c.params;
        const auto lines = log.Lines();
        EXPECT_EQ(log.Count("Resetting message counters"), 1) << c.params;
        // Starts at 1 because each reset line is checked against the line before it, which must
        // report the failed attempt.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].find("Resetting message counters") == std::string::npos) continue;
            EXPECT_NE(lines[i - 1].find("SnR error"), std::string::npos) << c.params << ": " << lines[i - 1];
            EXPECT_NE(lines[i - 1].find("(try #" + std::to_string(c.resetAfter) + ")"), std::string::npos)
                << c.params << ": " << lines[i - 1];
        }
    }
}

TEST(LogitronControllerTest, LinkIsLostAboveFourFailedExchanges)
{
    LogitronLine line;
    line.Known();
    line.controller->SetState(psOutput);
    for (int poll = 1; poll <= 5; ++poll) {
        // No replies are queued, so each poll ends in silence. Four such polls leave the state
        // alone; the fifth changes it and reopens the port once.
        line.controller->PollDevice();
        EXPECT_EQ(line.Connection().failedExchanges, poll);
        EXPECT_EQ(line.controller->State, poll < 5 ? psOutput : psLinkLoss) << poll;
        EXPECT_EQ(line.port.reopens, poll < 5 ? 0 : 1) << poll;
    }
    // The first good exchange restores the link and clears the count.
    line.Answer("S10FB");
    line.Answer("D001230");
    line.controller->startActive = true;
    line.controller->PollDevice();
    EXPECT_EQ(line.Connection().failedExchanges, 0);
    EXPECT_EQ(line.controller->State, psOutput);
    // "D001230" holds the digits 01230, read backwards as 03210: 3210 units of 10 ml, or 32100 ml.
    EXPECT_EQ(line.controller->Dispensed, 3210 * 10);
}

// "F089900" reads backwards as 00998, which is 9980 ml. The margin works on one side only: 10 ml
// over still completes, but 10 ml short counts as stopped. The Puma controller's Finish differs
// here and completes at 9990.
TEST(LogitronControllerTest, EndRecordAgainstTheDose)
{
    const struct {
        const char* name;
        const char* record;  // "F0" and the volume in 10 ml, least significant first
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    } cases[] = {
        {"20 ml short", "F089900", psStopped, 9980, 0},
        {"10 ml short", "F099900", psStopped, 9990, 0},
        {"the dose", "F000010", psOutputComplete, 10000, 0},
        {"10 ml over", "F010010", psOutputComplete, 10010, 0},
        {"20 ml over", "F020010", psPendingOverflow, 10000, 20},
    };
    for (const auto& c : cases) {
        LogitronLine line;
        line.Known();
        line.controller->SetState(psOutput);
        line.controller->startActive = true;
        line.controller->Limited = true;
        line.controller->Dose = 10000;
        line.Answer("S10F@");
        // The end record is the answer to "P", so state and volumes are settled within this single
        // poll.
        line.Answer(c.record);
        line.controller->PollDevice();
        EXPECT_EQ(line.controller->State, c.state) << c.name;
        EXPECT_EQ(line.controller->Dispensed, c.dispensed) << c.name;
        EXPECT_EQ(line.controller->OverflowVolume, c.overflow) << c.name;
    }
}

// 10 L at 45.50 cost 455.00, sent as 045500 with the decimals digit 2 before it; then come the
// price 4550, a 0, the product and "@". Without a dose the amount is filled with nines.
TEST(LogitronControllerTest, StartOrderCarriesMoneyPriceAndProduct)
{
    const struct {
        const char* name;
        bool limited;
        std::int32_t doseMl;
        int nozzle;
        const char* order;
    } cases[] = {
        {"10 L at 45.50 on nozzle 2", true, 10000, 2, "O02045500455002@"},
        {"no dose", false, 0, 3, "O02999999455003@"},
    };
    for (const auto& c : cases) {
        LogitronLine line("", c.nozzle);
        line.Known();
        line.controller->SetState(psStarting);
        line.controller->Limited = c.limited;
        line.controller->Dose = c.doseMl;
        line.Answer("S10F@");
        line.Answer("C");
        line.port.replies.push_back(kAckByte);
        line.controller->PollDevice();
        // Status, ACK, "P", ACK and then the order, which is therefore at index 4.
        ASSERT_EQ(line.port.writes.size(), 5u) << c.name;
        EXPECT_EQ(TextOf(line.port.writes[4]), c.order) << c.name;
        EXPECT_TRUE(line.controller->startActive) << c.name;
    }
}

// Runs both kinds of controller, classic for empty params and Puma for "new", as both must accept
// nozzles 1 to 4 and refuse others with the same message.
TEST(LogitronControllerTest, NozzlesOutsideTheTypeRecordAreRefused)
{
    const struct {
        int nozzle;
        bool accepted;
    } cases[] = {{0, false}, {1, true}, {4, true}, {5, false}, {9, false}};
    for (const auto& c : cases) {
        for (const char* params : {"", "new"}) {
            FakeLineTiming timing;
            ScriptPort port;
            TLogitronPumpDriver driver(&port, params);
            PumpControllerDesc desc;
            desc.address = 1;
            desc.nozzle = c.nozzle;
            if (c.accepted) {
                EXPECT_NE(driver.CreateController(desc), nullptr) << c.nozzle;
                continue;
            }
            try {
                driver.CreateController(desc);
                ADD_FAILURE() << c.nozzle << " accepted";
            } catch (const core::EDriverError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Номер пистолета " + std::to_string(c.nozzle) + " недопустим для ТРК Logitron: допустимы номера от 1 до 4");
            }
            // A refused controller must not stay behind in the driver's list.
            EXPECT_TRUE(driver.Controllers().empty());
        }
    }
}

TEST(LogitronControllerTest, ControllersOfOneDispenserShareTheConnection)
{
    FakeLineTiming timing;
    ScriptPort port;
    // The count covers the whole process, so the test compares with the value at its start and not
    // with zero.
    const int before = LogitronConnectionCount();
    {
        TLogitronPumpDriver driver(&port, "");
        PumpControllerDesc desc;
        desc.address = 3;
        desc.nozzle = 1;
        auto* a = static_cast<TLogitronPumpController*>(driver.CreateController(desc));
        desc.nozzle = 2;
        auto* b = static_cast<TLogitronPumpController*>(driver.CreateController(desc));
        desc.address = 4;
        auto* other = static_cast<TLogitronPumpController*>(driver.CreateController(desc));
        EXPECT_EQ(a->Connection(), b->Connection());
        EXPECT_NE(a->Connection(), other->Connection());
        EXPECT_EQ(LogitronConnectionCount(), before + 2);
        driver.RemoveController(a);
        // The second controller still uses the connection of address 3; it goes only when the last
        // one is removed.
        EXPECT_EQ(LogitronConnectionCount(), before + 2);
        driver.RemoveController(b);
        EXPECT_EQ(LogitronConnectionCount(), before + 1);
    }
    // The controller at address 4 was not removed by hand. The inner block ends the driver's life,
    // which must release that connection too.
    EXPECT_EQ(LogitronConnectionCount(), before);
}

}  // namespace
}  // namespace pumps::logitron

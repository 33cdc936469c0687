// The Bench connection on a scripted port: bad sums answered with NAK up
// to the third, messages retried on NAK, and totals asked only where the
// dispenser state allows and only for the nozzles asked for.
#include "devices/pumps/drivers/bench/bench_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::bench {
namespace {

using pumps::testing::FakeLineTiming;

// The purge does nothing here, so a purge made by the connection cannot disturb the scripted
// exchange.
class PlainPort : public pumps::testing::ScriptPort {
public:
    PlainPort() { autoDirection = true; }
    void PurgeComm() override {}
};

// Flips the lowest bit of the last byte, which belongs to the sum. Address, text and end byte stay
// well formed, so the sum is the only thing the reader can object to.
std::string BadSum(const std::string& text)
{
    std::string frame = BenchMessage(1, text);
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

TEST(BenchConnectionTest, BadSumsAreAskedAgainTwice)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool raises;
        std::vector<std::string> writes;
    };
    const std::string enq = BenchControl(1, kEnq);
    const std::string nak = BenchControl(1, kNak);
    const std::string ack = BenchControl(1, kAck);
    // The third bad sum raises at once and is not answered with another NAK, hence two NAKs in
    // both rows. Only the good message is closed with ACK.
    const Case cases[] = {
        {"third bad sum", {BadSum("s0031"), BadSum("s0031"), BadSum("s0031")}, true, {enq, nak, nak}},
        {"good after two", {BadSum("s0031"), BadSum("s0031"), BenchMessage(1, "s0031")}, false, {enq, nak, nak, ack}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        PlainPort port;
        for (const auto& r : c.replies) port.replies.push_back(r);
        TBenchConnection connection(&port, 1, false, false);
        std::string text;
        try {
            // The expected 5 is the length of "s0031". A row that should raise but does not fails
            // on the next check; the catch block covers the opposite case.
            EXPECT_EQ(connection.Poll(text), 5);
            EXPECT_FALSE(c.raises);
            EXPECT_EQ(text, "s0031");
        } catch (const core::EDriverError& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.ErrorCode(), kBenchErrCheck);
            // The text of a message with a bad sum must not reach the caller, even after the last
            // attempt.
            EXPECT_TRUE(text.empty());
        }
        EXPECT_EQ(port.writes, c.writes);
    }
}

TEST(BenchConnectionTest, MessageAnswers)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string error;
        int sent;
    };
    // Each NAK costs one repeat, up to three writes in all; CAN, a message or silence ends the
    // attempt after the first. The 18 in the CAN error is its hex code, and 7330303331 is "s0031"
    // in hex.
    const Case cases[] = {
        {"ACK", {BenchControl(1, kAck)}, "", 1},
        {"NAK then ACK", {BenchControl(1, kNak), BenchControl(1, kAck)}, "", 2},
        {"three NAKs", {BenchControl(1, kNak), BenchControl(1, kNak), BenchControl(1, kNak)},
         "Не удалось передать сообщение (получен NAK)", 3},
        {"CAN", {BenchControl(1, kCan)}, "Не удалось передать сообщение (получен 18 )", 1},
        {"a message instead", {BenchMessage(1, "s0031")}, "Вместо [ACK, NAK] получено [7330303331]", 1},
        {"silence", {}, "Нет ответа", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        PlainPort port;
        for (const auto& r : c.replies) port.replies.push_back(r);
        TBenchConnection connection(&port, 1, false, false);
        try {
            connection.SendMessage("S", 2);
            EXPECT_TRUE(c.error.empty());
            // The second argument of SendMessage shows up in pending only once the message is
            // acknowledged; after a failure pending is still 0.
            EXPECT_EQ(connection.pending, 2);
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            EXPECT_EQ(connection.pending, 0);
        }
        EXPECT_EQ(static_cast<int>(port.writes.size()), c.sent);
    }
}

TEST(BenchConnectionTest, TotalsOnlyInStatesOneAndTwoAndOnlyWhenAsked)
{
    struct Case {
        int state;
        bool asked;
        bool sent;
    };
    const Case cases[] = {{1, true, true}, {2, true, true}, {0, true, false}, {3, true, false}, {4, true, false}, {1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.asked ? " asked" : ""));
        FakeLineTiming timing;
        PlainPort port;
        // ENQ -> CAN; "X21" -> ACK; ENQ -> the total; ACK.
        port.replies = {BenchControl(1, kCan), BenchControl(1, kAck), BenchMessage(1, "x210000012345670")};
        TBenchConnection connection(&port, 1, false, false);
        // The poll is answered with CAN and brings no state message, so the state that decides
        // about the request is set by hand.
        connection.state = c.state;
        connection.errorCode = 0;
        connection.deliveryField = 1;
        connection.saleVolume = 0;
        // -1 marks a total as asked for, while -2 is the value of one nobody asked for. Nozzle 1
        // keeps -2 throughout, which shows that an answer touches its own nozzle only.
        if (c.asked) connection.totals[2] = -1;
        EXPECT_EQ(connection.Exchange(), 0);
        const bool sent = port.Written().find(BenchMessage(1, "X21")) != std::string::npos;
        EXPECT_EQ(sent, c.sent);
        // The last digit of the answer is dropped: 12345670 is stored as 1234567.
        EXPECT_EQ(connection.totals[2], c.sent ? 1234567 : (c.asked ? -1 : -2));
        EXPECT_EQ(connection.totals[1], -2);
    }
}

}  // namespace
}  // namespace pumps::bench

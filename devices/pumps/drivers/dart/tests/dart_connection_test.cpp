// The DART connection on a scripted port: the bytes of its commands, the
// acknowledgement rules, the status refresh, the transactions it reads,
// and what failed cycles do to its state.
#include "devices/pumps/drivers/dart/dart_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::dart {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// The tests run a TWDConnection against a ScriptPort: each queues the dispenser's replies, runs an
// exchange or a send, then checks the bytes written, the error code and the connection's fields.
// Frame and StatusNozzle build the replies with the driver's own codec, while the expected line
// bytes are written out by hand in the tests that pin them. Replies are queued in the order of the
// station's writes, and an empty string stands for a write that gets no answer, such as an ACK.
// Table tests either make a new connection for each case or let the cases build on one another, so
// the order of rows can matter.
std::string Frame(std::uint8_t type, int seq, std::vector<std::uint8_t> data = {}, int pump = 1)
{
    TWDFrame f(type);
    f.SetAddress(pump);
    f.SetSeq(seq);
    for (auto b : data) f.PutByte(b);
    return f.Encode();
}

// Status and nozzle transactions as a dispenser sends them.
std::vector<std::uint8_t> StatusNozzle(int status, int nozzle, bool out)
{
    // The last byte holds the nozzle, with 0x10 added when it is out: nozzle 2 gives 12 when out
    // and 02 when hung.
    return {1, 1, static_cast<std::uint8_t>(status), 3, 4, 0, 0, 0, static_cast<std::uint8_t>((out ? 0x10 : 0) | nozzle)};
}

// The shared setup: one connection for pump 1 on a scripted port under fake time. The port is
// declared before the connection, which is given its address, so it is built first and destroyed
// last.
class DartConnectionTest : public ::testing::Test {
protected:
    DartConnectionTest() : timing_(), connection_(1, &port_)
    {
        timing_.tickBaseMs = 100000;
        // The port switches direction itself, so sends do not drive RTS; RtsTimingAroundAFrame
        // turns this off.
        port_.autoDirection = true;
    }

    // The exchange's error code, 0 when it succeeded.
    int ExchangeCode()
    {
        // Only driver errors become a code; another exception passes through and fails the test.
        try {
            connection_.Exchange();
            return 0;
        } catch (const core::EDriverError& e) {
            return e.ErrorCode();
        }
    }
    int SendDataCode()
    {
        try {
            connection_.SendData();
            return 0;
        } catch (const core::EDriverError& e) {
            return e.ErrorCode();
        }
    }
    // Brings the connection to a known, ready state.
    void MakeReady(int status = 1)
    {
        connection_.PricesSent = true;
        // Status and nozzle come together because the connection is not ready with the status
        // alone.
        port_.replies = {Frame(kTypeData, 0, StatusNozzle(status, 1, false))};
        // A failure here ends only this helper; the calling test runs on.
        ASSERT_EQ(ExchangeCode(), 0);
        // Drops the frames of the setup, so a test counts only its own.
        port_.writes.clear();
    }

    pumps::testing::FakeTime clock_;
    FakeLineTiming timing_;
    ScriptPort port_;
    TWDConnection connection_;
};

TEST_F(DartConnectionTest, PinnedBytesOfPollAndStatusRequest)
{
    // The EOT answers the POLL and the ACK answers the status request that follows it.
    port_.replies = {Frame(kTypeEot, 0), Frame(kTypeAck, 0)};
    ASSERT_EQ(ExchangeCode(), 0);
    ASSERT_EQ(port_.writes.size(), 2u);
    // Pump 1 is 50; type 2 with sequence 0 is 20; a POLL has no CRC.
    EXPECT_EQ(port_.writes[0], Bytes({0x50, 0x20, 0xFA}));
    // First contact: status unknown, so the EOT brings a status request.
    EXPECT_EQ(port_.writes[1], Bytes({0x50, 0x30, 0x01, 0x01, 0x00, 0x9F, 0x5C, 0x03, 0xFA}));
}

TEST_F(DartConnectionTest, SequenceNumbersRunZeroThenOneToFifteen)
{
    std::vector<int> seqs;
    for (int i = 0; i < 17; ++i) {
        // The ACK has to carry the sequence of the frame about to be sent, so it is built from
        // NextSeq before the send.
        port_.replies = {Frame(kTypeAck, connection_.NextSeq)};
        // Without this the commands of earlier rounds would pile up in the frame.
        connection_.DataFrame.Clear();
        connection_.DataFrame.PutCommand(0);
        ASSERT_EQ(SendDataCode(), 0);
        seqs.push_back(connection_.DataFrame.GetSeq());
    }
    EXPECT_EQ(seqs[0], 0);
    EXPECT_EQ(seqs[15], 15);
    // Seventeen sends are the fewest that show the wrap: the one after 15 carries 1, not 0.
    EXPECT_EQ(seqs[16], 1);
}

TEST_F(DartConnectionTest, AcknowledgementRules)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        int code;
        int writes;  // DATA frames sent
    };
    // A new connection sends sequence 0 and a restart sends 0 again, so a NAK with 0 matches
    // before and after a restart. In the fifth case two such NAKs count, the 7 does not, and the
    // next 0 is the third: code -1 after four frames.
    const Case cases[] = {
        {"ACK with the frame's sequence", {Frame(kTypeAck, 0)}, 0, 1},
        {"NAK once, then ACK", {Frame(kTypeNak, 0), Frame(kTypeAck, 0)}, 0, 2},
        {"NAK three times with the same sequence", {Frame(kTypeNak, 0), Frame(kTypeNak, 0), Frame(kTypeNak, 0)}, -1, 3},
        {"NAK with another sequence restarts, not counted",
         {Frame(kTypeNak, 0), Frame(kTypeNak, 7), Frame(kTypeNak, 0), Frame(kTypeAck, 0)}, 0, 4},
        {"a restart keeps the count of the same sequence's NAKs",
         {Frame(kTypeNak, 0), Frame(kTypeNak, 0), Frame(kTypeNak, 7), Frame(kTypeNak, 0)}, -1, 4},
        {"EOT: the frame cannot be taken", {Frame(kTypeEot, 0)}, 3, 1},
        {"ACK of another sequence", {Frame(kTypeAck, 4)}, 3, 1},
        {"answer from another address", {Frame(kTypeAck, 0, {}, 2)}, 3, 1},
        {"no answer", {}, 264, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPort port;
        port.autoDirection = true;
        // Made anew for each case, so that no sequence or count carries over.
        TWDConnection connection(1, &port);
        port.replies.assign(c.replies.begin(), c.replies.end());
        connection.DataFrame.PutCommand(0);
        int code = 0;
        try {
            connection.SendData();
        } catch (const core::EDriverError& e) {
            code = e.ErrorCode();
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(static_cast<int>(port.writes.size()), c.writes);
    }
}

TEST_F(DartConnectionTest, NakOfAnotherSequenceResendsWithSequenceZero)
{
    // Starts away from 0, so that the return to 0 shows in the second frame.
    connection_.NextSeq = 5;
    port_.replies = {Frame(kTypeNak, 9), Frame(kTypeAck, 0)};
    connection_.DataFrame.PutCommand(0);
    ASSERT_EQ(SendDataCode(), 0);
    ASSERT_EQ(port_.writes.size(), 2u);
    // Type 3 in the high half and the sequence in the low half: 35 is DATA with 5, 30 is DATA with
    // 0.
    EXPECT_EQ(static_cast<std::uint8_t>(port_.writes[0][1]), 0x35);
    EXPECT_EQ(static_cast<std::uint8_t>(port_.writes[1][1]), 0x30);
    EXPECT_EQ(connection_.NextSeq, 1);
}

TEST_F(DartConnectionTest, EotAsksForTheStatusOnlyWhenItIsOld)
{
    struct Case {
        const char* name;
        std::int64_t afterMs;
        bool nps;
        std::uint8_t pending;
        bool asks;
    };
    const Case cases[] = {
        {"fresh status, nothing pending", 1000, false, kPendingNone, false},
        {"status over 5 s old", 5001, false, kPendingNone, true},
        {"status over 5 s old with nps", 5001, true, kPendingNone, false},
        {"status over 5 s old, a request already pending", 5001, false, kPendingStatus, false},
        {"fresh status, a command pending", 1000, false, kPendingStop, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLineTiming timing;
        timing.tickBaseMs = 100000;
        ScriptPort port;
        port.autoDirection = true;
        TWDConnection connection(1, &port);
        connection.PricesSent = true;
        connection.NoStatusRequest = c.nps;
        // This answer gives the status its age; the clock then moves on by afterMs before the
        // exchange under test.
        port.replies = {Frame(kTypeData, 0, StatusNozzle(1, 1, false))};
        connection.Exchange();
        timing.AdvanceMs(c.afterMs);
        // Set after the first exchange, so that only the second one sees it.
        connection.Pending = c.pending;
        port.writes.clear();
        // The ACK is queued in every case, also where no request is expected; the number of writes
        // tells the cases apart.
        port.replies = {Frame(kTypeEot, 0), Frame(kTypeAck, connection.NextSeq)};
        connection.Exchange();
        // Two writes are the POLL and the status request, one is the POLL alone.
        EXPECT_EQ(port.writes.size(), c.asks ? 2u : 1u);
    }
}

TEST_F(DartConnectionTest, TransactionsRead)
{
    MakeReady();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint8_t status;
        int nozzle;
        std::int32_t volume;
        int alarm;
    };
    // The cases share one connection and build on each other: volume 12340 comes from the first
    // (12 34 is 1234, times 10 ml) and alarm 3 stays once taken. In the last case the nozzle
    // record claims 9 bytes but has one, so the status 7 before it is taken and the nozzle stays
    // 0.
    const Case cases[] = {
        {"filling with nozzle 2 out", {1, 1, 4, 3, 4, 0, 0, 0, 0x12, 2, 8, 0, 0, 0x12, 0x34, 0, 0, 0, 0}, 4, 2, 12340, 0},
        {"nozzle hung, completed", {1, 1, 5, 3, 4, 0, 0, 0, 0x02}, 5, 0, 12340, 0},
        {"alarm 9 is never taken", {5, 2, 9, 0}, 5, 0, 12340, 0},
        {"alarm 3", {5, 2, 3, 0}, 5, 0, 12340, 3},
        {"unknown code skipped by its length", {0x44, 2, 9, 9, 1, 1, 1}, 1, 0, 12340, 3},
        {"record cut short by the frame", {1, 1, 7, 3, 9, 0}, 7, 0, 12340, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sequence is 1 each time: a repeated sequence does not keep the data from being read.
        port_.replies = {Frame(kTypeData, 1, c.data)};
        EXPECT_EQ(ExchangeCode(), 0);
        EXPECT_EQ(connection_.PumpStatus, c.status);
        EXPECT_EQ(connection_.Nozzle, c.nozzle);
        EXPECT_EQ(connection_.Volume, c.volume);
        EXPECT_EQ(connection_.Alarm, c.alarm);
    }
}

TEST_F(DartConnectionTest, AlarmsTenAndOneLatchAfterAReset)
{
    MakeReady();
    for (int alarm : {10, 1}) {
        SCOPED_TRACE(alarm);
        port_.replies = {Frame(kTypeData, 1, {5, 2, static_cast<std::uint8_t>(alarm), 0})};
        ASSERT_EQ(ExchangeCode(), 0);
        ASSERT_EQ(connection_.Alarm, alarm);
        // ResetAlarm sends a DATA frame, which needs an ACK with the next sequence.
        port_.replies = {Frame(kTypeAck, connection_.NextSeq)};
        connection_.ResetAlarm();
        EXPECT_EQ(connection_.Alarm, 0);
        // The dispenser reports the same alarm again, as if the reset had not cleared its cause.
        port_.replies = {Frame(kTypeData, 1, {5, 2, static_cast<std::uint8_t>(alarm), 0})};
        ASSERT_EQ(ExchangeCode(), 0);
        EXPECT_EQ(connection_.Alarm, 0) << "latched alarm taken again";
    }
    // Ten failed cycles clear the latches.
    port_.replies.clear();
    // The codes are not looked at; what matters is ten failures in a row, with both latches set by
    // the loop above.
    for (int i = 0; i < 10; ++i) ExchangeCode();
    EXPECT_FALSE(connection_.Alarm10Latched);
    EXPECT_FALSE(connection_.Alarm1Latched);
}

TEST_F(DartConnectionTest, TenFailedCyclesForgetStatusUntilStatusAndNozzleCome)
{
    MakeReady();
    port_.replies.clear();
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(ExchangeCode(), 264);
        // Nine failures leave the connection ready; the tenth makes it forget.
        EXPECT_EQ(connection_.IsReady(), i < 10) << i;
    }
    EXPECT_EQ(connection_.Errors, 10);
    // A status alone is not enough: the nozzle must come too.
    port_.replies = {Frame(kTypeData, 2, {1, 1, 1}), "", Frame(kTypeAck, connection_.NextSeq)};
    // The three replies are the status, silence after our ACK, and the ACK of the status request
    // sent in the same cycle.
    EXPECT_EQ(ExchangeCode(), 0);
    EXPECT_EQ(connection_.Errors, 0);
    EXPECT_FALSE(connection_.IsReady());
    // The ACK does not settle the request: it stays pending until the nozzle has come too.
    EXPECT_EQ(connection_.Pending, kPendingStatus);
    port_.replies = {Frame(kTypeData, 3, StatusNozzle(1, 1, false))};
    EXPECT_EQ(ExchangeCode(), 0);
    EXPECT_TRUE(connection_.IsReady());
}

TEST_F(DartConnectionTest, FirstContactStopsARunningFillingAndResetsAFinishedOne)
{
    struct Case {
        const char* name;
        int status;
        int command;  // -1: none
    };
    struct Row {
        const char* name;
        bool meksan;
        int status;
        int command;  // -1: none
    };
    // Status 2, 4 or 6 brings command 8 and status 5 brings command 5; with the Meksan flag only 2
    // and 4 bring a command.
    const Row cases[] = {
        {"filling", false, 4, 8},         {"authorised", false, 2, 8}, {"limit reached", false, 6, 8},
        {"completed", false, 5, 5},       {"idle", false, 1, -1},      {"Meksan filling", true, 4, 8},
        {"Meksan authorised", true, 2, 8}, {"Meksan completed is not reset", true, 5, -1},
        {"Meksan limit reached goes on", true, 6, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPort port;
        port.autoDirection = true;
        TWDConnection connection(1, &port, c.meksan);
        // The answer, nothing for our ACK, then the ACK of our command.
        port.replies = {Frame(kTypeData, 0, StatusNozzle(c.status, 1, false)), "", Frame(kTypeAck, 0)};
        connection.Exchange();
        if (c.command < 0) {
            // The POLL and the ACK of the answer; a command would be a third write.
            EXPECT_EQ(port.writes.size(), 2u);
        } else {
            ASSERT_EQ(port.writes.size(), 3u);
            // Skips address and control, leaving code 1, length 1 and the command byte.
            EXPECT_EQ(port.writes[2].substr(2, 3), Bytes({1, 1, c.command}));
        }
    }
}

TEST_F(DartConnectionTest, PriceAndNozzleTransactions)
{
    MakeReady();
    struct Case {
        const char* name;
        int nozzleList;
        bool sendNozzles;
        std::vector<std::uint8_t> nozzles;  // transaction 2's bytes, empty: none
    };
    // With 255 the list holds the nozzle and satellite given to Authorise, 1 and 3. With 3 it
    // holds nozzles 1 to 3, and with 0 a single zero byte. Switched off, transaction 2 is left out
    // altogether.
    const Case cases[] = {
        {"own nozzle and satellite", 255, true, {2, 2, 1, 3}},
        {"sn 3", 3, true, {2, 3, 1, 2, 3}},
        {"sn 0", 0, true, {2, 1, 0}},
        {"sn off", 255, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection_.NozzleList = c.nozzleList;
        connection_.SendNozzles = c.sendNozzles;
        // Clears what the case before may have left pending.
        connection_.Pending = kPendingNone;
        port_.writes.clear();
        port_.replies = {Frame(kTypeAck, connection_.NextSeq)};
        connection_.Authorise(1, 3, false, rtl::Currency(), 2500);
        ASSERT_EQ(port_.writes.size(), 1u);
        // Decoding takes off the header, CRC and stuffing, so the expected bytes are the
        // transactions alone.
        TWDFrame sent;
        std::size_t used = 0;
        ASSERT_EQ(DecodeFrame(reinterpret_cast<const std::uint8_t*>(port_.writes[0].data()), port_.writes[0].size(), sent, used),
                  TWDFrameReader::Step::Done);
        std::vector<std::uint8_t> data(sent.Data.begin(), sent.Data.begin() + sent.DataLength);
        // Filling type 0, [nozzles], volume preset 250 (x 10 ml), authorise, status.
        std::vector<std::uint8_t> expected = {13, 1, 0};
        expected.insert(expected.end(), c.nozzles.begin(), c.nozzles.end());
        for (std::uint8_t b : {3, 4, 0x00, 0x00, 0x02, 0x50, 1, 1, 6, 1, 1, 0}) expected.push_back(b);
        EXPECT_EQ(data, expected);
    }
    // A zero price goes out as one currency unit: 00 01 00.
    connection_.PriceCount = 2;
    // Only nozzle 1 gets a price: 52.30 is 5230 minor units, sent as 00 52 30. The second of the
    // two stays at zero.
    connection_.SetNozzlePrice(1, rtl::Currency::FromDouble(52.30));
    port_.writes.clear();
    port_.replies = {Frame(kTypeAck, connection_.NextSeq)};
    connection_.SendPrices();
    ASSERT_EQ(port_.writes.size(), 1u);
    // Code 5 and length 6, then three bytes for each of the two prices.
    EXPECT_EQ(port_.writes[0].substr(2, 8), Bytes({5, 6, 0x00, 0x52, 0x30, 0x00, 0x01, 0x00}));
}

TEST_F(DartConnectionTest, SatelliteTotalsAreTheSumOnceBothCame)
{
    MakeReady();
    std::int64_t total = 0;
    connection_.ClearTotals(1, 2);
    // Totals answer: nozzle, then 5 BCD bytes (x 10 ml) at offset 3.
    port_.replies = {Frame(kTypeData, 1, {101, 6, 1, 0x99, 0x99, 0x99, 0x99, 0x99})};
    ASSERT_EQ(ExchangeCode(), 0);
    // With a satellite named, one total is not enough; with -1 the nozzle's own total is returned
    // at once.
    EXPECT_FALSE(connection_.GetTotal(1, 2, total));
    EXPECT_TRUE(connection_.GetTotal(1, -1, total));
    EXPECT_EQ(total, 99999999990);
    // The satellite's count of 2 is 20 ml, just enough to carry the sum past the ten digits.
    port_.replies = {Frame(kTypeData, 2, {101, 6, 2, 0x00, 0x00, 0x00, 0x00, 0x02})};
    ASSERT_EQ(ExchangeCode(), 0);
    ASSERT_TRUE(connection_.GetTotal(1, 2, total));
    EXPECT_EQ(total, 10);  // (99999999990 + 20) modulo 100000000000
}

TEST_F(DartConnectionTest, EchoFaults)
{
    struct Case {
        const char* name;
        bool overridden;
        std::string echo;
        int code;
    };
    // The exchange starts with the POLL 50 20 FA. An echo that is missing or stops early gives
    // code 4; one of full length with a changed byte, here 21 for 20, gives code 3.
    const Case cases[] = {
        {"echo intact", false, "", 0},
        // Without an answer behind them: an answer would be read as echo.
        {"no echo", true, "", 4},
        {"part of the echo", true, Bytes({0x50, 0x20}), 4},
        {"changed echo", true, Bytes({0x50, 0x21, 0xFA}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPort port;
        port.autoDirection = true;
        // Makes the port return what is written, unless the case puts its own echo in its place.
        port.mirror = true;
        port.echoOverridden = c.overridden;
        port.echo = c.echo;
        TWDConnection connection(1, &port);
        connection.PricesSent = true;
        if (c.code != 4) port.replies = {Frame(kTypeData, 0, StatusNozzle(1, 1, false))};
        int code = 0;
        try {
            connection.Exchange();
        } catch (const core::EDriverError& e) {
            code = e.ErrorCode();
        }
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(DartConnectionTest, RtsTimingAroundAFrame)
{
    port_.autoDirection = false;
    port_.replyAtByte = kStopByte;
    // First contact again, so the exchange sends two frames: the POLL and, after the EOT, the
    // status request.
    port_.replies = {Frame(kTypeEot, 0), Frame(kTypeAck, 0)};
    timing_.busyWaits.clear();
    ASSERT_EQ(ExchangeCode(), 0);
    // One pair of waits for each of the two frames, 1500 and then 3000.
    EXPECT_EQ(timing_.busyWaits, (std::vector<std::int64_t>{1500, 3000, 1500, 3000}));
    // RTS goes up and down once a frame; staying up would keep the line from the dispenser's
    // answer.
    EXPECT_EQ(port_.rtsRaised, 2);
    EXPECT_EQ(port_.rtsDropped, 2);
}

TEST_F(DartConnectionTest, OverlongDataIsRefusedAndTheNextCycleIsClean)
{
    MakeReady();
    // 300 data bytes run past the 258 the frame can hold. No CRC is needed, as the frame is
    // refused before its end.
    std::string overlong = Bytes({0x50, 0x31}) + std::string(300, '\x01') + Bytes({0x03, 0xFA});
    // Both frames arrive as one reply, so the EOT is already waiting behind the refused frame.
    port_.replies = {overlong + Frame(kTypeEot, 0)};
    EXPECT_EQ(ExchangeCode(), 3);
    EXPECT_EQ(connection_.Errors, 1);
    // The refused frame was read to its end: what follows is the next
    // answer, not the rest of it.
    port_.replies.clear();
    // Succeeds with nothing queued because the EOT is read from what was left. The status from
    // MakeReady is fresh, so no request follows that would need an ACK.
    EXPECT_EQ(ExchangeCode(), 0);
    EXPECT_EQ(connection_.ReplyFrame.GetType(), kTypeEot);
}

TEST_F(DartConnectionTest, OneFailedCycleMakesAMeksanLineAskForTheStatusAgain)
{
    struct Case {
        const char* name;
        bool meksan;
        bool readyAfter;
    };
    const Case cases[] = {
        {"DART keeps status and nozzle for nine failures", false, true},
        {"Meksan forgets them at the first", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPort port;
        port.autoDirection = true;
        TWDConnection connection(1, &port, c.meksan);
        connection.PricesSent = true;
        // Only the answer to the POLL is queued, so this exchange must not send a command that
        // waits for an ACK.
        port.replies = {Frame(kTypeData, 0, StatusNozzle(4, 1, true))};
        connection.Exchange();
        ASSERT_TRUE(connection.IsReady());
        connection.TxnNozzle = 1;
        port.replies.clear();
        // With nothing queued the POLL gets no answer, which makes the one failed cycle.
        EXPECT_THROW(connection.Exchange(), core::EDriverError);
        EXPECT_EQ(connection.IsReady(), c.readyAfter);
        EXPECT_EQ(connection.TxnNozzle, 1) << "the transaction's nozzle is kept";
        // The next good cycle asks for the status first.
        port.writes.clear();
        port.replies = {Frame(kTypeEot, 0), Frame(kTypeAck, connection.NextSeq)};
        connection.Exchange();
        // A connection that kept its status sends the POLL alone; one that forgot it adds the
        // status request after the EOT.
        EXPECT_EQ(port.writes.size(), c.readyAfter ? 1u : 2u);
    }
}

}  // namespace
}  // namespace pumps::dart

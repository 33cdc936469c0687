// The IFSF dispenser driver against a scripted node: long messages split
// into blocks and joined from blocks in any order, reads merged per
// database, empty answers, refused writes, group reads of the transaction
// buffers, the heartbeat watch and the request time-outs, all on the test
// clock.
#include "devices/pumps/ifsf_dispenser.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/base/tests/fake_clock.h"
#include "devices/pumps/lon_adapter.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps {
namespace {

using Bytes = std::vector<std::uint8_t>;
using core::testing::FakeClock;

// Replaces only the two transport calls, so splitting, joining, queueing and time-outs are the
// driver's own. Tests put incoming messages in inbox, call Step and look at sent.
class ScriptedDsp : public TDspDriver {
public:
    // The station heartbeat is reset so that the first Step sends one, whatever ran before.
    ScriptedDsp() : TDspDriver(5) { ResetStationHeartbeat(); }

    // Broadcasts go to their own list, so sent holds only directed messages and can be counted
    // exactly. They succeed even when sendResult is set to a failure, so that failure touches
    // requests alone.
    std::int32_t Send(const std::uint8_t* bytes, int length, bool broadcast, int) override
    {
        (broadcast ? beats : sent).emplace_back(bytes, bytes + length);
        return broadcast ? kLonDone : sendResult;
    }
    // Hands over one message per call, in order, cut to the caller's capacity. An empty inbox is
    // reported as a time-out with length 0, as on a quiet line.
    std::int32_t Receive(std::uint8_t* buffer, int capacity, int& length) override
    {
        length = 0;
        if (inbox.empty()) return kLonTimeout;
        const Bytes next = inbox.front();
        inbox.pop_front();
        length = std::min<int>(capacity, static_cast<int>(next.size()));
        std::copy_n(next.begin(), length, buffer);
        return kLonDone;
    }

    std::vector<Bytes> sent;
    std::vector<Bytes> beats;
    std::deque<Bytes> inbox;
    std::int32_t sendResult = kLonDone;
};

Bytes Of(const TMsgFrame& f) { return Bytes(f.Bytes(), f.Bytes() + f.Length()); }

// An answer (or unsolicited data) from dispenser 5 with its elements.
Bytes Answer(const TIfsfDbAddress& a, const std::vector<std::pair<int, Bytes>>& elements, bool unsolicited = false)
{
    // The sender's subnet and node come first here, then the recipient's; in the bytes of the
    // message the recipient comes first.
    TAnswerFrame f(1, 5, 2, 1, a, 0);
    for (const auto& [id, value] : elements)
        f.AddElement(static_cast<std::uint8_t>(id), int(value.size()), value.data());
    Bytes b = Of(f);
    // The top three bits of byte 7 hold the message type and the low five are kept; 4 << 5 is
    // 0x80.
    if (unsolicited) b[7] = static_cast<std::uint8_t>((b[7] & 0x1F) | (4 << 5));
    return b;
}

// Builds an acknowledge from dispenser 5 to the station by hand: ten bytes of header, the address
// with its length, the overall code, then an identifier and a code for each refused or accepted
// element.
Bytes Ack(const TIfsfDbAddress& a, int msgAck, const std::vector<std::pair<int, int>>& pairs)
{
    Bytes b{0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0xE0, 0x00, 0x00, a.Length};
    for (std::size_t i = 0; i < std::min<std::size_t>(a.Length, a.Bytes.size()); ++i) b.push_back(a.Bytes[i]);
    b.push_back(static_cast<std::uint8_t>(msgAck));
    for (auto [id, code] : pairs) {
        b.push_back(static_cast<std::uint8_t>(id));
        b.push_back(static_cast<std::uint8_t>(code));
    }
    // Filled in last, when the size is known: it counts what follows the ten header bytes. For
    // address 0x21 without pairs the message has 13 bytes, so this is 3. The high byte before it
    // stays 0, which limits the rest to 255 bytes.
    b[9] = static_cast<std::uint8_t>(b.size() - 10);
    return b;
}

// A block holds at most 32 bytes, of which the first seven are the code, the addresses and the
// block byte; that leaves 25 for data in each later block. The message is 14 bytes longer than its
// value, so 56 bytes of value make 70, sent as 32, 7 + 25 and 7 + 13.
TEST(IfsfDispenserTest, LongMessagesGoOutInBlocks)
{
    struct Row {
        int valueBytes;
        std::vector<int> blockLengths;
        // The low bits number the blocks from 0 and 0x80 marks the last, so a message that fits in
        // one block carries 0x80.
        std::vector<int> blockBytes6;
    };
    const Row rows[] = {
        {18, {32}, {0x80}},                      // exactly one block
        {26, {32, 15}, {0x00, 0x81}},            // 40 bytes: 32, then 7 + 8
        {56, {32, 32, 20}, {0x00, 0x01, 0x82}},  // 70 bytes: 32, 7 + 25, 7 + 13
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.valueBytes);
        ScriptedDsp d;
        TWriteFrame w(2, 1, 1, 5, MakeDbAddress({0x21}), 0);
        Bytes value(static_cast<std::size_t>(r.valueBytes));
        // Each byte differs from the others, so blocks in the wrong order or lost bytes show up in
        // the joined message.
        for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(0xA0 + i);
        w.AddElement(0x7E, r.valueBytes, value.data());
        ASSERT_EQ(d.SendFrame(w), kLonDone);
        ASSERT_EQ(d.sent.size(), r.blockLengths.size());
        Bytes joined(d.sent[0].begin(), d.sent[0].end());
        // The unsplit frame is marked as a single last block, so the first block's byte is set to
        // match before the comparison.
        joined[6] = 0x80;
        for (size_t i = 0; i < d.sent.size(); ++i) {
            EXPECT_EQ(static_cast<int>(d.sent[i].size()), r.blockLengths[i]) << i;
            EXPECT_EQ(d.sent[i][6], r.blockBytes6[i]) << i;
            if (i == 0) continue;
            EXPECT_EQ(Bytes(d.sent[i].begin(), d.sent[i].begin() + 6), Bytes(joined.begin(), joined.begin() + 6))
                << "code and addresses repeated";
            // Only what follows the seven repeated bytes belongs to the message.
            joined.insert(joined.end(), d.sent[i].begin() + 7, d.sent[i].end());
        }
        EXPECT_EQ(joined, Of(w)) << "the blocks carry the message in order";
    }
}

TEST(IfsfDispenserTest, BlocksJoinInNumberOrder)
{
    struct Row {
        const char* name;
        std::vector<int> order;  // continuation blocks in arrival order
        bool stored;
    };
    const Row rows[] = {
        {"in order", {1, 2}, true},
        {"2 before 1", {2, 1}, true},
        {"block 1 missing", {2}, false},
    };
    FakeClock clock;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDsp d;
        const Bytes total{0x02, 0x12, 0x50, 0x00, 0x00};
        // The answer is 29 bytes long. The cut at 18 falls inside the value of element 35, after
        // its first byte, and the cut at 22 falls just before element 34, so 35 can be read only
        // if both parts are joined correctly.
        const Bytes whole = Answer(MakeDbAddress({0x21}), {{20, {0x06}}, {35, total}, {34, total}});
        // First block of 18 bytes, then 4 and the rest.
        Bytes first(whole.begin(), whole.begin() + 18);
        // Block 0, not marked as the last: more is to come.
        first[6] = 0x00;
        std::vector<Bytes> blocks;
        for (int n : {1, 2}) {
            Bytes b(whole.begin(), whole.begin() + 7);
            // Block 2 carries the last-block mark even when it arrives before block 1, so that
            // mark alone must not end the message.
            b[6] = static_cast<std::uint8_t>(n | (n == 2 ? 0x80 : 0));
            const auto from = whole.begin() + (n == 1 ? 18 : 22);
            const auto to = n == 1 ? whole.begin() + 22 : whole.end();
            b.insert(b.end(), from, to);
            blocks.push_back(b);
        }
        d.OnMessage(first.data(), int(first.size()));
        // Continuation blocks are numbered from 1 but stored from index 0.
        for (int n : r.order) d.OnMessage(blocks[n - 1].data(), int(blocks[n - 1].size()));
        TDeviceDb* fp = d.FindDb(MakeDbAddress({0x21}));
        ASSERT_EQ(fp != nullptr, r.stored);
        if (!r.stored) {
            EXPECT_NE(d.Incoming, nullptr) << "still waiting for block 1";
            continue;
        }
        EXPECT_EQ(fp->GetInt(20), 6);
        EXPECT_DOUBLE_EQ(fp->GetDouble(35), 12.5);
        EXPECT_DOUBLE_EQ(fp->GetDouble(34), 12.5);
        // Once the message is complete the half-built one is released, so the next can start
        // afresh.
        EXPECT_EQ(d.Incoming, nullptr);
    }
}

TEST(IfsfDispenserTest, StrayBlocksAndUnknownMessages)
{
    testing::LogCapture log(core::kLogLevelLog);
    ScriptedDsp d;
    // Byte 6 is 0x81, block 1 and the last, but no first block came before it. The log shows only
    // the data after the seven leading bytes, whereas an unknown message is logged whole.
    const Bytes block{0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x81, 0xAB};
    d.OnMessage(block.data(), int(block.size()));
    EXPECT_EQ(log.Count("Unexpected data block: [AB]"), 1);
    const Bytes junk{0x07, 0x01, 0x02, 0x03, 0x04, 0x05};
    d.OnMessage(junk.data(), int(junk.size()));
    EXPECT_EQ(log.Count("Unknown message: [07 01 02 03 04 05]"), 1);
}

// A message that claims more than came, in one block or joined from its
// blocks, is dropped and logged, never read on into phantom elements.
TEST(IfsfDispenserTest, AMessageShorterThanItsLengthIsDropped)
{
    testing::LogCapture log(core::kLogLevelLog);
    ScriptedDsp d;
    Bytes whole = Answer(MakeDbAddress({0x21}), {{20, {0x06}}});
    ASSERT_GE(whole.size(), 10u);
    // Bytes 8 and 9 are the length. They now claim 65535 bytes, while only five follow the header.
    whole[8] = 0xFF;
    whole[9] = 0xFF;
    d.OnMessage(whole.data(), int(whole.size()));
    EXPECT_EQ(d.FindDb(MakeDbAddress({0x21})), nullptr) << "nothing of it is stored";
    EXPECT_EQ(log.Count("Incomplete message: ["), 1);
    // The message is not kept as a partial one either, so the driver does not wait for blocks that
    // will never come.
    EXPECT_EQ(d.Incoming, nullptr);

    // The same answer whole is taken.
    whole = Answer(MakeDbAddress({0x21}), {{20, {0x06}}});
    d.OnMessage(whole.data(), int(whole.size()));
    TDeviceDb* fp = d.FindDb(MakeDbAddress({0x21}));
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->GetInt(20), 6);
}

TEST(IfsfDispenserTest, ReadsMergeAndEmptyAnswersEndThem)
{
    FakeClock clock;
    ScriptedDsp d;
    TDeviceDb* fp = d.FpDb(1);
    // RequestRead only notes what is wanted. Step sends it, which is why two requests to one
    // database leave as a single message.
    fp->RequestRead(20);
    fp->RequestRead(21);
    EXPECT_FALSE(d.Step(1)) << "a request is out";
    ASSERT_EQ(d.sent.size(), 1u);
    // Identifiers 20 and 21 are the last two bytes, 0x14 and 0x15. The length of 4 covers the
    // address length, the address and both identifiers.
    EXPECT_EQ(d.sent[0], (Bytes{0x00, 0x01, 0x05, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0x04, 0x01, 0x21, 0x14, 0x15}));
    EXPECT_EQ(d.beats.size(), 1u) << "the station heartbeat went first";
    EXPECT_EQ(d.beats[0], (Bytes{0x01, 0x02, 0x01, 0x01, 0x00}));
    d.inbox.push_back(Answer(MakeDbAddress({0x21}), {{20, {0x04}}, {21, {}}}));
    // True once nothing is outstanding, in contrast to the first call, which left a request
    // waiting for its answer.
    EXPECT_TRUE(d.Step(1));
    EXPECT_TRUE(fp->IsValid(20));
    EXPECT_EQ(fp->GetInt(20), 4);
    EXPECT_FALSE(fp->IsValid(21)) << "an empty answer is no value";
    // The pending mark goes even though no value came, so an empty answer also settles the read.
    EXPECT_EQ(fp->GetFlags(21) & kDbReadPending, 0u);
    EXPECT_TRUE(d.Queue.empty());
    EXPECT_EQ(d.Request, nullptr);
    EXPECT_THROW(fp->RequestRead(99), EDeviceDBError);
    try {
        fp->GetInt(99);
        ADD_FAILURE() << "an unknown identifier must raise";
    } catch (const EDeviceDBError& e) {
        EXPECT_STREQ(e.what(), "[21]: Обращение к неизвестному элементу [63h(99)]");
    }
}

// Code 0 accepts the whole write without naming elements, code 5 leaves it to the pairs, and code
// 7 accepts nothing. In every case the write stops being pending and the request ends; only a
// refused element keeps a refusal code, so a busy device leaves none.
TEST(IfsfDispenserTest, AcknowledgesConfirmOrRefuse)
{
    struct Row {
        const char* name;
        int msgAck;
        std::vector<std::pair<int, int>> pairs;
        bool valid22;
        bool valid24;
        std::uint32_t refused24;
    };
    const Row rows[] = {
        {"all accepted", 0, {}, true, true, 0},
        {"some refused", 5, {{22, 0}, {24, 1}}, true, false, 0x02},
        {"device busy", 7, {}, false, false, 0},
    };
    FakeClock clock;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedDsp d;
        TDeviceDb* fp = d.FpDb(1);
        fp->SetAddress(22, 2, 1);
        fp->SetInt(24, 1);
        d.Step(1);
        ASSERT_EQ(d.sent.size(), 1u);
        EXPECT_EQ(d.sent[0], (Bytes{0x00, 0x01, 0x05, 0x02, 0x01, 0x00, 0x80, 0x40, 0x00, 0x09, 0x01, 0x21, 0x16, 0x02,
                                    0x02, 0x01, 0x18, 0x01, 0x01}));
        d.inbox.push_back(Ack(MakeDbAddress({0x21}), r.msgAck, r.pairs));
        d.Step(1);
        EXPECT_EQ(fp->IsValid(22), r.valid22);
        EXPECT_EQ(fp->IsValid(24), r.valid24);
        EXPECT_EQ(fp->GetFlags(24) & kDbRefusedMask, r.refused24);
        EXPECT_EQ(fp->GetFlags(24) & kDbWritePending, 0u);
        if (r.valid22) {
            // The address goes out as 0x02 0x01, and GetWord takes the first byte as the low one,
            // which gives 0x0102.
            EXPECT_EQ(fp->GetWord(22), 0x0102);
        }
        EXPECT_EQ(d.Request, nullptr);
    }
}

TEST(IfsfDispenserTest, GroupReadOfTheTransactionBuffers)
{
    FakeClock clock;
    testing::LogCapture log(core::kLogLevelLog);
    ScriptedDsp d;
    // Sequence number 0 asks for the group form, which stands for all transaction buffers of the
    // fuelling point.
    TDeviceDb* group = d.TrDb(1, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(DbAddressToHex(group->Address), "21 20 00 01");
    EXPECT_TRUE(group->IsGroup());
    group->RequestRead(21);
    d.Step(1);
    ASSERT_EQ(d.sent.size(), 1u);
    for (int seq : {5, 6}) {
        // Each answer comes from a buffer's own address, not from the group address that was
        // asked. The driver must tie it to the group read and create a database for that buffer.
        d.inbox.push_back(Answer(MakeDbAddress({0x21, 0x21, 0x00, static_cast<std::uint8_t>(seq)}), {{21, {0x02}}}));
    }
    EXPECT_FALSE(d.Step(1)) << "the buffers' answers do not end the group read";
    EXPECT_NE(d.Request, nullptr);
    EXPECT_EQ(log.Count("[21 21 00 05] Created from answer msg"), 1);
    EXPECT_EQ(log.Count("[21 21 00 06] Created from answer msg"), 1);
    EXPECT_EQ(log.Count("Unexpected answer"), 0);
    TDeviceDb* tr = d.FirstTrDb(1);
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(DbAddressToHex(tr->Address), "21 21 00 05");
    EXPECT_EQ(tr->GetInt(21), 2);
    EXPECT_EQ(DbAddressToHex(d.NextTrDb(tr, 1)->Address), "21 21 00 06");
    // The walk visits the buffers just created and ends with nullptr; the group database is not
    // among them.
    EXPECT_EQ(d.NextTrDb(d.NextTrDb(tr, 1), 1), nullptr);
    // The group read ends only with this acknowledge for the group address, since the driver
    // cannot tell from the answers how many buffers will reply.
    d.inbox.push_back(Ack(group->Address, 0, {}));
    EXPECT_TRUE(d.Step(1));
    EXPECT_TRUE(group->IsValid(21));
    EXPECT_EQ(d.Request, nullptr);
}

// The two rows lie 100 ms either side of the 15 s limit, measured from the last heartbeat
// received.
TEST(IfsfDispenserTest, LinkWatch)
{
    struct Row {
        const char* name;
        std::int64_t silenceMs;
        bool up;
    };
    const Row rows[] = {
        {"heartbeat within three intervals", 14900, true},
        {"no heartbeat for more than 15 s", 15100, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeClock clock;
        testing::LogCapture log(core::kLogLevelLog);
        ScriptedDsp d;
        // A heartbeat from subnet 1, node 5, the dispenser this driver serves; the Step after it
        // takes it from the inbox.
        const Bytes beat{0x01, 0x01, 0x05, 0x01, 0x02};
        d.inbox.push_back(beat);
        d.Step(1);
        ASSERT_TRUE(d.LinkUp());
        FakeClock::AdvanceMs(r.silenceMs);
        d.Step(1);
        EXPECT_EQ(d.LinkUp(), r.up);
        EXPECT_EQ(log.Count("No heartbeat"), r.up ? 0 : 1);
    }
}

TEST(IfsfDispenserTest, RequestsThatFailOrGoUnanswered)
{
    FakeClock clock;
    testing::LogCapture log(core::kLogLevelDefault);
    {
        ScriptedDsp d;
        d.FpDb(1)->RequestRead(20);
        d.Step(1);
        // Just past 8 s, at which point the driver gives up on the request. The request leaves the
        // queue as well, so it is not sent again by itself.
        FakeClock::AdvanceMs(8001);
        d.Step(1);
        EXPECT_EQ(log.Count("No answer to [00 01 05 02 01 00 80 00 00 03 01 21 14]"), 1);
        EXPECT_TRUE(d.Queue.empty());
        EXPECT_EQ(d.Request, nullptr);
        EXPECT_TRUE(d.LinkUp()) << "one lost answer does not lose the link";
    }
    {
        ScriptedDsp d;
        d.sendResult = kLonNoEvent;
        for (int i = 1; i <= 6; ++i) {
            // Asked again on each pass so that every Step has something to send. Five failed sends
            // in a row leave the link up and the sixth takes it down.
            d.FpDb(1)->RequestRead(20);
            d.Step(1);
            EXPECT_EQ(d.LinkUp(), i <= 5) << "failed send " << i;
        }
        EXPECT_EQ(log.Count("Send error: 40"), 6);
    }
}

// Adapters are shared by type and name and counted by use, so each Get needs one Release. This
// test makes four of each.
TEST(IfsfDispenserTest, SharedAdapters)
{
    TPcltaDriver* a = GetLtaDriver("OLDV", "LON1");
    TPcltaDriver* b = GetLtaDriver("OLDV", "LON1");
    TPcltaDriver* c = GetLtaDriver("NONE", "LON1");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->TypeName(), "OLDV");
    EXPECT_EQ(c->TypeName(), "PCLTA") << "a plain adapter for an unknown type";
    ReleaseLtaDriver(a);
    // This call takes another use of the adapter as well as checking it, which is why a is
    // released once more below.
    EXPECT_EQ(GetLtaDriver("OLDV", "LON1"), a) << "still in use";
    ReleaseLtaDriver(a);
    ReleaseLtaDriver(b);
    ReleaseLtaDriver(c);
}

}  // namespace
}  // namespace pumps

// IFSF message frames: the bytes of new reads, writes and heartbeats
// pinned, elements long and short read back, the factory's choice of frame
// for received bytes and its refusals, and the dump texts of the log.
#include "devices/pumps/ifsf_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pumps {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is a copy taken at the moment of the call, so it keeps its bytes when the frame grows
// later.
Bytes FrameBytes(const TMsgFrame& f) { return Bytes(f.Bytes(), f.Bytes() + f.Length()); }

// The caller owns the frame, and a null pointer means the factory refused the bytes. The length
// travels apart from the data, so the row without bytes arrives as length 0.
std::unique_ptr<TMsgFrame> Received(const Bytes& b) { return CreateIfsfFrame(b.data(), static_cast<int>(b.size())); }

TEST(IfsfFrameTest, NewMessagesPinned)
{
    TReadFrame read(2, 1, 1, 5, MakeDbAddress({0x21}), 0);
    // Destination 1.5 goes out before source 2.1, although the constructor takes the source first.
    // 0x80 in byte 6 marks the last block, with block number 0. Bytes 8 and 9 hold the length of
    // what follows them: 2, for the address length byte and the one address byte.
    EXPECT_EQ(FrameBytes(read), (Bytes{0x00, 0x01, 0x05, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0x02, 0x01, 0x21}));
    // An identifier takes one byte, so two of them raise the length field from 2 to 4 and the
    // whole frame from 12 to 14 bytes. The field has to follow each addition, high byte first.
    read.AddId(0x14);
    read.AddId(0x15);
    EXPECT_EQ(read.Length(), 14);
    EXPECT_EQ(FrameBytes(read)[8], 0x00);
    EXPECT_EQ(FrameBytes(read)[9], 0x04);
    EXPECT_EQ(read.ElementCount(), 2);
    EXPECT_EQ(read.IdAt(1), 0x15);
    EXPECT_EQ(read.IdAt(2), -1);

    // Address 00 puts 2 into bytes 0 and 5, where the read of address 21 above has 0. Byte 7 joins
    // type 2 and token 3: 2 << 5 is 0x40, and the token makes it 0x43.
    TWriteFrame comm(2, 1, 1, 5, MakeDbAddress({0x00}), 3);
    const Bytes c = FrameBytes(comm);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[5], 2);
    EXPECT_EQ(c[7], 0x43) << "type 010 in bits 5-7 and the token";

    // The constructor takes subnet, status and node in that order, so 2, 0, 1 is node 2.1 with
    // status 0. A heartbeat is five bytes long and carries no destination.
    THeartBeatFrame beat(2, 0, 1);
    EXPECT_EQ(FrameBytes(beat), (Bytes{0x01, 0x02, 0x01, 0x01, 0x00}));
    EXPECT_EQ(beat.GetSrcSubnet(), 2);
    EXPECT_EQ(beat.GetSrcNode(), 1);
    EXPECT_EQ(beat.GetIfsfCode(), 1);

    // The database address is no element: a read without identifiers counts 0, and even index 0 is
    // then out of range.
    TReadFrame none(2, 1, 1, 5, MakeDbAddress({0x21}), 0);
    EXPECT_EQ(none.ElementCount(), 0);
    EXPECT_EQ(none.IdAt(0), -1);
}

TEST(IfsfFrameTest, ElementsLongAndShort)
{
    TWriteFrame w(2, 1, 1, 5, MakeDbAddress({0x21}), 0);
    const Bytes volume{0x02, 0x12, 0x50, 0x00, 0x00};
    w.AddElement(0x1C, 5, volume.data());
    // 300 does not fit into one length byte, which forces the long form. The pattern starts again
    // at 0 after 255, and the full comparison below would show a copy cut to the low byte of the
    // length, 44.
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    // Both positions must be taken before the element is added. The message then grows by 304: one
    // identifier byte, the marker 0xFF, two length bytes and 300 bytes of data.
    const int before = w.GetMsgLength();
    const int idPos = w.Length();
    w.AddElement(0x7F, 300, big.data());
    EXPECT_EQ(w.GetMsgLength(), before + 304);
    const Bytes b = FrameBytes(w);
    // 0xFF announces a two-byte length, high byte first: 0x01 0x2C is 256 + 44 = 300. The data
    // therefore starts four bytes after the identifier, not two.
    EXPECT_EQ((Bytes{b[idPos + 1], b[idPos + 2], b[idPos + 3]}), (Bytes{0xFF, 0x01, 0x2C}));
    // Length 0 with a null pointer is allowed. The element still counts and reads back as length
    // 0, which differs from the -1 for an index past the end.
    w.AddElement(0x3C, 0, nullptr);
    ASSERT_EQ(w.ElementCount(), 3);
    EXPECT_EQ(w.ElementLength(0), 5);
    // Data pointers are fetched after the last AddElement, because a buffer that grows need not
    // stay where it was.
    EXPECT_EQ(Bytes(w.ElementData(0), w.ElementData(0) + 5), volume);
    EXPECT_EQ(w.ElementLength(1), 300);
    EXPECT_EQ(w.ElementPos(1), idPos);
    EXPECT_EQ(w.ElementData(1), w.Bytes() + idPos + 4);
    EXPECT_EQ(Bytes(w.ElementData(1), w.ElementData(1) + 300), big);
    EXPECT_EQ(w.IdAt(2), 0x3C);
    EXPECT_EQ(w.ElementLength(2), 0);
    EXPECT_EQ(w.ElementLength(3), -1);
    EXPECT_GT(w.Length(), kIfsfNewFrameSize) << "the buffer grew";
}

TEST(IfsfFrameTest, FactoryChoosesTheFrame)
{
    struct Row {
        const char* name;
        Bytes bytes;
        const char* kind;  // nullptr: no frame
    };
    // The top three bits of byte 7 choose the class for block 0: 0x00 read, 0x20 answer, 0x40
    // write, 0x80 unsolicited, 0xE0 acknowledge; 0x60, 0xA0 and 0xC0 are refused. Each refused row
    // breaks one condition: the code, the type, or a length too small for the header or the
    // address. A heartbeat is told by code 1 and has no type byte.
    const Row rows[] = {
        {"heartbeat", {0x01, 0x01, 0x05, 0x01, 0x02}, "heartbeat"},
        {"read", {0x00, 0x01, 0x05, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0x03, 0x01, 0x21, 0x14}, "read"},
        {"answer",
         {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x05, 0x01, 0x21, 0x14, 0x01, 0x02},
         "answer"},
        {"write", {0x02, 0x01, 0x05, 0x02, 0x01, 0x02, 0x80, 0x40, 0x00, 0x02, 0x01, 0x00}, "write"},
        {"unsolicited", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x80, 0x00, 0x02, 0x01, 0x21}, "unsolicited"},
        {"acknowledge", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0xE0, 0x00, 0x03, 0x01, 0x21, 0x00}, "ack"},
        {"continuation block 1, last", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x81, 0x33}, "block"},
        // refusals
        {"code 3", {0x03, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x02, 0x01, 0x21}, nullptr},
        {"code 0xFF", {0xFF, 0x02, 0x01, 0x01, 0x05}, nullptr},
        {"four bytes", {0x01, 0x01, 0x05, 0x01}, nullptr},
        {"nothing", {}, nullptr},
        {"unsolicited with acknowledge",
         {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x60, 0x00, 0x02, 0x01, 0x21},
         nullptr},
        {"type 5", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0xA0, 0x00, 0x02, 0x01, 0x21}, nullptr},
        {"type 6", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0xC0, 0x00, 0x02, 0x01, 0x21}, nullptr},
        {"block byte missing", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00}, nullptr},
        {"first block shorter than its header", {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x02}, nullptr},
        {"address longer than the bytes",
         {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x05, 0x04, 0x21, 0x21},
         nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = Received(r.bytes);
        if (r.kind == nullptr) {
            EXPECT_EQ(f, nullptr);
            // The checks after this point dereference the frame, which a refused row does not
            // have.
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(FrameBytes(*f), r.bytes) << "a copy of what came";
        const std::string kind = r.kind;
        const TMsgFrame* p = f.get();
        if (kind == "heartbeat") {
            EXPECT_NE(dynamic_cast<const THeartBeatFrame*>(p), nullptr);
        }
        if (kind == "read") {
            EXPECT_NE(dynamic_cast<const TReadFrame*>(p), nullptr);
        }
        // A cast to a base class also succeeds for a derived one, so the second cast is needed to
        // tell a plain write from an answer. The answer rows exclude the unsolicited frame in the
        // same way.
        if (kind == "write") {
            EXPECT_NE(dynamic_cast<const TWriteFrame*>(p), nullptr);
            EXPECT_EQ(dynamic_cast<const TAnswerFrame*>(p), nullptr);
        }
        if (kind == "answer") {
            EXPECT_NE(dynamic_cast<const TAnswerFrame*>(p), nullptr);
            EXPECT_EQ(dynamic_cast<const TUnsolicitedFrame*>(p), nullptr);
        }
        if (kind == "unsolicited") {
            EXPECT_NE(dynamic_cast<const TUnsolicitedFrame*>(p), nullptr);
        }
        if (kind == "ack") {
            EXPECT_NE(dynamic_cast<const TACKFrame*>(p), nullptr);
        }
        // 0x81 is the last-block bit with block number 1. A continuation block repeats neither
        // type nor database address, so its payload starts at byte 7: eight bytes received leave a
        // payload of one, 0x33. It must therefore not appear as a database frame.
        if (kind == "block") {
            const auto* block = dynamic_cast<const TDataFrame*>(p);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(dynamic_cast<const TDBDataFrame*>(p), nullptr);
            EXPECT_EQ(block->GetBlockNumber(), 1);
            EXPECT_TRUE(block->IsLastBlock());
            EXPECT_EQ(block->PayloadLength(), 1);
            EXPECT_EQ(block->Payload()[0], 0x33);
        }
    }
}

// Length fields that claim more than came: the accessors stay in the frame.
TEST(IfsfFrameTest, LyingLengthsStayInside)
{
    // In elements and lastLength, -1 means that the row pins no value.
    struct Row {
        const char* name;
        Bytes bytes;
        int elements;
        int lastLength;
    };
    // The factory accepts these frames, and the accessors have to cope. In the first row the
    // element claims 9 bytes but one is left, so its length reads as 1. In the second the two
    // length bytes after 0xFF are absent; the element still counts, with length 0. In the third
    // the header claims 0xFFFF where 5 bytes came.
    const Row rows[] = {
        {"element value longer than the message",
         {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x05, 0x01, 0x21, 0x23, 0x09, 0x02},
         1,
         1},
        {"long form cut after its marker",
         {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x04, 0x01, 0x21, 0x23, 0xFF},
         1,
         0},
        {"message length beyond the bytes",
         {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0xFF, 0xFF, 0x01, 0x21, 0x14, 0x01, 0x02},
         -1,
         -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = Received(r.bytes);
        auto* a = dynamic_cast<TAnswerFrame*>(f.get());
        // A dynamic_cast of a null pointer gives null, so this one check covers both a refused
        // frame and a wrong class.
        ASSERT_NE(a, nullptr);
        const int count = a->ElementCount();
        if (r.elements >= 0) {
            EXPECT_EQ(count, r.elements);
        }
        for (int i = 0; i < count; ++i) {
            const int n = a->ElementLength(i);
            ASSERT_GE(n, 0);
            const std::uint8_t* data = a->ElementData(i);
            EXPECT_LE(data + n, a->Bytes() + std::max<int>(a->GetMsgLength() + 10, a->Length()));
        }
        if (r.lastLength >= 0) {
            EXPECT_EQ(a->ElementLength(count - 1), r.lastLength);
        }
        // The dump has to cope with the same bad lengths and still give a text.
        EXPECT_FALSE(a->Dump().empty());
    }
}

TEST(IfsfFrameTest, AcknowledgeAndTexts)
{
    // Length 7 is made of the address (01 21), the acknowledge of the whole message (05) and two
    // pairs of identifier and acknowledge: 14 with 0 and 15 with 3.
    auto f = Received(
        {0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0xE0, 0x00, 0x07, 0x01, 0x21, 0x05, 0x14, 0x00, 0x15, 0x03});
    auto* ack = dynamic_cast<TACKFrame*>(f.get());
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->GetMsgAck(), 5);
    EXPECT_EQ(ack->ElementCount(), 2);
    EXPECT_EQ(ack->IdAt(1), 0x15);
    EXPECT_EQ(ack->DataAckAt(1), 3);
    EXPECT_EQ(ack->DataAckAt(2), -1);
    const std::string dump = ack->Dump();
    EXPECT_NE(dump.find("\"msg_ack: BAD DATA      (Some of the data not accepted)\","), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"ack: CMD REFUSED   (Command refused in that state)\","), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"id:  15 Log_Noz_State\","), std::string::npos) << dump;

    // Message and data acknowledges have separate tables: 3 is a missing block here but a refused
    // command for a data element. A code without a text comes back as its decimal digits.
    const std::pair<int, const char*> msgAcks[] = {{0, "SUCCESSFULL   (All data accepted)"},
                                                   {3, "BLOCK MISSING (Inconsistent message"},
                                                   {4, "4"},
                                                   {9, "DEVICE LOCKED (Device already locked)"},
                                                   {10, "10"}};
    for (auto [code, text] : msgAcks) EXPECT_EQ(MsgAckText(code), text);
    const std::pair<int, const char*> dataAcks[] = {{1, "INVALID VALUE (Invalid value (too big/too small))"},
                                                    {6, "NOT ACCEPTED  (Command not accepted)"},
                                                    {7, "7"}};
    for (auto [code, text] : dataAcks) EXPECT_EQ(DataAckText(code), text);
}

TEST(IfsfFrameTest, DumpTexts)
{
    TReadFrame read(2, 1, 1, 5, MakeDbAddress({0x21}), 0);
    read.AddId(0x14);
    read.AddId(0x99);
    // The whole text is pinned, including the comma after every quoted entry and the empty entries
    // around the section titles. Identifier 99 has no name in this database and is printed as a
    // bare number.
    EXPECT_EQ(read.Dump(),
              "\"HEADER\",\"\",\"code:   APP_MSG\",\"src:    2.1\",\"dst:    1.5\",\"last:   1\",\"block:  0\","
              "\"status: READ\",\"length: 4\",\"\",\"DB ADDR\",\"\",\"len:    1\",\"addr:   21 FUELLING POINT DB\","
              "\"\",\"DATA\",\"\",\"id:     14 FP_State\",\"id:     99\",");

    // Length 0x0F covers 2 address bytes and three elements of 7, 2 and 4 bytes. They show the
    // three forms of the data entry: a decoded value, CMD for an element without data, and plain
    // hex for the unknown identifier 7e.
    auto f = Received({0x00, 0x02, 0x01, 0x01, 0x05, 0x00, 0x80, 0x20, 0x00, 0x0F, 0x01, 0x21, 0x23,
                       0x05, 0x02, 0x12, 0x50, 0x00, 0x00, 0x3C, 0x00, 0x7E, 0x02, 0xAB, 0xCD});
    ASSERT_NE(f, nullptr);
    const std::string dump = f->Dump();
    EXPECT_NE(dump.find("\"status: ANSWER\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"id:     23 Current_Volume\",\"len:    05\",\"data:   12.500000\",\"\","), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"id:     3c Open_FP\",\"len:    00\",\"data:   CMD\",\"\","), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"id:     7e\",\"len:    02\",\"data:   ab cd\",\"\","), std::string::npos) << dump;

    // The middle argument is the status: 1, 3, 5 prints as source 1.5 with status 3.
    EXPECT_EQ(THeartBeatFrame(1, 3, 5).Dump(), "\"HEADER\",\"\",\"code:   HEART_BEAT\",\"src:    1.5\",\"status: 3\",");
    // ToHex leaves a blank after the last byte too, unlike DbAddressToHex.
    EXPECT_EQ(THeartBeatFrame(2, 0, 1).ToHex(), "01 02 01 01 00 ");
}

}  // namespace
}  // namespace pumps

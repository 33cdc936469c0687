// Bench bytes: frames pinned to literal bytes, the identification answer,
// the frame reader over well-formed and malformed frames, and the fields
// of the dispenser messages.
#include "devices/pumps/drivers/bench/bench_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::bench {
namespace {

using pumps::testing::Bytes;

TEST(BenchFrameTest, FramesOnTheLine)
{
    struct Case {
        const char* name;
        std::string frame;
        std::string expected;
    };
    // The address travels as 0x20 plus its number. The sum runs from the start byte to the end
    // byte, without the sync bytes and the address: for "S" it is 02 + 53 + 03 = 0x58, sent as 00
    // 58. The open dose sums to 0x02E0, sent as 02 and E0 AND 7F = 60.
    const Case cases[] = {
        {"ENQ to address 1", BenchControl(1, kEnq), Bytes({0x16, 0x16, 0x21, 0x05})},
        {"ACK to address 3", BenchControl(3, kAck), Bytes({0x16, 0x16, 0x23, 0x06})},
        {"state request", BenchMessage(1, "S"), Bytes({0x16, 0x16, 0x21, 0x02, 0x53, 0x03, 0x00, 0x58})},
        // 02 + "A0999900050001" + 03 sums to 0x0360: C1 = 03 AND 7F, C2 = 60.
        {"open dose at 50.00 on product 1", BenchMessage(2, "A0999900050001"),
         Bytes({0x16, 0x16, 0x22, 0x02, 'A', '0', '9', '9', '9', '9', '0', '0', '0', '5', '0', '0', '0', '1', 0x03, 0x02, 0x60})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.expected);
    }
}

TEST(BenchFrameTest, IdentificationAnswer)
{
    struct Case {
        const char* name;
        int address;
        bool pdex;
        std::string expected;
    };
    // k is the address plus 32. PDEX mode makes a difference only when k outgrows a byte: address
    // 1 gives 33 and the same answer in both modes, address 224 gives 256, which PDEX mode wraps
    // to 0.
    const Case cases[] = {
        {"address 1 (k = 33)", 1, false, Bytes({0x22, 0x3E, 0x78, 0x20, 0x7D, 0x26, 0x4F, 0x78})},
        {"address 1 in PDEX mode", 1, true, Bytes({0x22, 0x3E, 0x78, 0x20, 0x7D, 0x26, 0x4F, 0x78})},
        {"address 224 keeps k = 256", 224, false, Bytes({0x31, 0x32, 0x41, 0x38, 0x40, 0x6C, 0x65, 0x38})},
        {"address 224 in PDEX mode wraps k to 0", 224, true, Bytes({0x31, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BenchIdentAnswer(c.address, c.pdex, "12345678"), c.expected);
    }
}

// The reader expects address 1, so the cases build their frames for that address unless a foreign
// one is wanted. The step starts as More, the result for input that ends too early.
struct ReadResult {
    TBenchReader::Step step = TBenchReader::Step::More;
    TBenchReader reader{1};
};

ReadResult ReadAll(const std::string& bytes)
{
    ReadResult r;
    for (char b : bytes) {
        r.step = r.reader.Feed(static_cast<std::uint8_t>(b));
        // Bytes after the first Done or Failed are not fed, so the checks see the reader exactly
        // as it was when it decided.
        if (r.step != TBenchReader::Step::More) break;
    }
    return r;
}

TEST(BenchFrameTest, FramesRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        TBenchReader::Step step;
        TBenchReader::Kind kind;
        std::string text;
        std::string error;
        std::int32_t code;
    };
    std::string badSum = BenchMessage(1, "s0031");
    badSum.back() = static_cast<char>(badSum.back() ^ 0x01);
    std::string soh = BenchMessage(1, "e52");
    // Index 3 is the start byte, after two sync bytes and the address. The sum covers it, so the
    // last two bytes are computed again below; otherwise this case would end as a bad sum.
    soh[3] = 0x01;
    soh.replace(soh.size() - 2, 2, BenchSum(std::string(1, 0x01) + "e52" + std::string(1, 0x03)));
    // 600 characters without an end byte: the reader has to give up by itself instead of
    // collecting text for ever.
    std::string endless = Bytes({0x16, 0x16, 0x21, 0x02}) + std::string(600, 'x');
    // A bad sum is Done with its own kind, not Failed, because the connection answers it with NAK
    // and reads on. Failed is left for frames that cannot be used, with an error text and code.
    // The cut frame is no error for the reader: it stays at More, and noticing the silence is up
    // to its caller.
    const Case cases[] = {
        {"state message", BenchMessage(1, "s0031"), TBenchReader::Step::Done, TBenchReader::Kind::Text, "s0031", "", 0},
        {"message begun with SOH", soh, TBenchReader::Step::Done, TBenchReader::Kind::Text, "e52", "", 0},
        {"CAN", BenchControl(1, kCan), TBenchReader::Step::Done, TBenchReader::Kind::Can, "", "", 0},
        {"NAK", BenchControl(1, kNak), TBenchReader::Step::Done, TBenchReader::Kind::Nak, "", "", 0},
        {"bad sum is no text", badSum, TBenchReader::Step::Done, TBenchReader::Kind::BadSum, "", "", 0},
        {"foreign address", BenchControl(2, kCan), TBenchReader::Step::Failed, TBenchReader::Kind::None, "",
         "Неверный адрес: 22", kBenchErrBadData},
        {"unknown control byte", Bytes({0x16, 0x16, 0x21, 0x41}), TBenchReader::Step::Failed, TBenchReader::Kind::None, "",
         "Вместо CC получен 41", kBenchErrBadData},
        {"no end", endless, TBenchReader::Step::Failed, TBenchReader::Kind::None, "", "Не получен ETX", kBenchErrNoAnswer},
        {"short", BenchMessage(1, "s0031").substr(0, 7), TBenchReader::Step::More, TBenchReader::Kind::None, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadAll(c.bytes);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.reader.kind, c.kind);
        EXPECT_EQ(r.reader.text, c.text);
        EXPECT_EQ(r.reader.error, c.error);
        EXPECT_EQ(r.reader.code, c.code);
    }
}

TEST(BenchFrameTest, MessageFields)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int error;
    };
    // Codes 51, 52, 59 and 99 are well-formed messages that report no error, so they read as true
    // with code 0. False means that the message itself could not be read.
    const Case cases[] = {
        {"52 is no error", "e52", true, 0},
        {"51 is no error", "e51", true, 0},
        {"59 is no error", "e59", true, 0},
        {"99 is no error", "e99", true, 0},
        {"60 is an error", "e60", true, 60},
        {"14", "e14", true, 14},
        {"short", "e5", false, 0},
        {"letters", "eAB", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -7, so a reader that returns true without setting the code is caught.
        int code = -7;
        EXPECT_EQ(BenchReadError(c.text, code), c.ok);
        if (c.ok) {
            EXPECT_EQ(code, c.error);
        }
    }
    TBenchState s;
    // The last two digits are the state and the nozzle: "s0032" is state 3, nozzle 2. A missing or
    // non-numeric character rejects the message.
    ASSERT_TRUE(BenchReadState("s0032", s));
    EXPECT_EQ(s.state, 3);
    EXPECT_EQ(s.nozzle, 2);
    EXPECT_FALSE(BenchReadState("s003", s));
    EXPECT_FALSE(BenchReadState("s00x2", s));
    TBenchDelivery d;
    ASSERT_TRUE(BenchReadDelivery("d0010000000001234000", d));
    EXPECT_EQ(d.field, 1);
    // The three zeros at the end are not part of the volume: the result is 1234, not 1234000.
    EXPECT_EQ(d.saleVolume, 1234);
    EXPECT_FALSE(BenchReadDelivery("d001000000000123", d));
    TBenchTotal t;
    // In "x21..." the 2 is the nozzle and the 1 marks the total as valid; the last digit of the
    // number is dropped, so 12345670 reads as 1234567.
    ASSERT_TRUE(BenchReadTotal("x210000012345670", t));
    EXPECT_EQ(t.nozzle, 2);
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.total, 1234567);
    // With 0 in place of that mark the message still reads as true, so a caller has to check valid
    // as well as the result.
    ASSERT_TRUE(BenchReadTotal("x200000012345670", t));
    EXPECT_FALSE(t.valid);
    EXPECT_FALSE(BenchReadTotal("x21000001234", t));
}

TEST(BenchFrameTest, FieldsTooWide)
{
    EXPECT_EQ(BenchDigits(200, 6), "000200");
    // 1000000 needs seven digits and -1 has no unsigned form. Both must raise, since a shortened
    // field would put a different number on the line.
    for (std::int64_t v : {std::int64_t(1000000), std::int64_t(-1)}) {
        try {
            BenchDigits(v, 6);
            ADD_FAILURE() << v;
        } catch (const core::EDriverError& e) {
            EXPECT_STREQ(e.what(), "Too many digits");
        }
    }
}

}  // namespace
}  // namespace pumps::bench

// The DART frame codec: pinned line bytes, stuffing, CRC and the reader's
// refusals.
#include "devices/pumps/drivers/dart/dart_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::dart {
namespace {

using pumps::testing::Bytes;

std::string Encoded(int pump, std::uint8_t type, int seq, std::vector<std::uint8_t> data = {})
{
    TWDFrame f(type);
    f.SetAddress(pump);
    f.SetSeq(seq);
    for (auto b : data) f.PutByte(b);
    return f.Encode();
}

TEST(DartFrameTest, PinnedFrames)
{
    struct Case {
        const char* name;
        std::string encoded;
        std::string expected;
    };
    const Case cases[] = {
        {"status request to pump 1, sequence 0", Encoded(1, kTypeData, 0, {1, 1, 0}),
         Bytes({0x50, 0x30, 0x01, 0x01, 0x00, 0x9F, 0x5C, 0x03, 0xFA})},
        {"poll of pump 1", Encoded(1, kTypePoll, 0), Bytes({0x50, 0x20, 0xFA})},
        {"poll of pump 16", Encoded(16, kTypePoll, 0), Bytes({0x5F, 0x20, 0xFA})},
        {"ack of sequence 5 to pump 3", Encoded(3, kTypeAck, 5), Bytes({0x52, 0xC5, 0xFA})},
        {"eot", Encoded(2, kTypeEot, 1), Bytes({0x51, 0x71, 0xFA})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded, c.expected);
    }
}

TEST(DartFrameTest, BcdFields)
{
    struct Case {
        const char* name;
        int which;  // 0 price, 1 amount, 2 volume
        std::int64_t value;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"price 52.30 as 5230 minor units", 0, 5230, {0x00, 0x52, 0x30}},
        {"zero price of one currency unit", 0, 100, {0x00, 0x01, 0x00}},
        {"price digits beyond six dropped", 0, 1234567, {0x23, 0x45, 0x67}},
        {"amount 12500 minor units", 1, 12500, {0x00, 0x01, 0x25, 0x00}},
        {"volume 999990 ml", 2, 999990, {0x00, 0x09, 0x99, 0x99}},
        {"volume 2505 ml drops the remainder", 2, 2505, {0x00, 0x00, 0x02, 0x50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWDFrame f(kTypeData);
        if (c.which == 0) f.PutPriceUnits(c.value);
        else if (c.which == 1) f.PutAmountUnits(c.value);
        else f.PutVolume(c.value);
        EXPECT_EQ(std::vector<std::uint8_t>(f.Data.begin(), f.Data.begin() + f.DataLength), c.bytes);
    }
}

TEST(DartFrameTest, StopBytesAreEscapedAndRead)
{
    // A price whose BCD holds FA: 10 FA on the line, one FA read back.
    TWDFrame f(kTypeData);
    f.SetAddress(1);
    f.PutHeader(5, 3);
    f.PutByte(0x00);
    f.PutByte(0xFA);
    f.PutByte(0x10);
    const std::string line = f.Encode();
    EXPECT_NE(line.find(Bytes({0x10, 0xFA, 0x10})), std::string::npos);
    EXPECT_EQ(static_cast<std::uint8_t>(line.back()), kStopByte);
    TWDFrame back;
    std::size_t used = 0;
    ASSERT_EQ(DecodeFrame(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), back, used),
              TWDFrameReader::Step::Done);
    EXPECT_EQ(used, line.size());
    ASSERT_EQ(back.DataLength, 5);
    EXPECT_EQ(back.Data[3], 0xFA);
    EXPECT_EQ(back.Data[4], 0x10);
}

TEST(DartFrameTest, MalformedInput)
{
    const std::string good = Encoded(1, kTypeData, 0, {1, 1, 0});
    std::string badCrc = good;
    badCrc[5] = static_cast<char>(0x9E);
    std::string noEtx = good;
    noEtx[7] = 0x04;
    std::string longFrame = Bytes({0x50, 0x31});
    longFrame += std::string(300, '\x11');
    longFrame += Bytes({0x03, 0xFA});
    struct Case {
        const char* name;
        std::string bytes;
        TWDFrameReader::Step step;
        std::size_t used;  // 0: all
    };
    const Case cases[] = {
        {"bad CRC", badCrc, TWDFrameReader::Step::BadCrc, 0},
        {"no 03 before the closing FA", noEtx, TWDFrameReader::Step::BadCrc, 0},
        {"DATA with only two bytes before FA", Bytes({0x50, 0x30, 0x01, 0x03, 0xFA}), TWDFrameReader::Step::BadCrc, 0},
        {"empty DATA", Bytes({0x50, 0x30, 0xFA}), TWDFrameReader::Step::BadCrc, 0},
        {"poll closed by another byte", Bytes({0x50, 0x20, 0xFB}), TWDFrameReader::Step::BadStop, 0},
        {"a stray FA where the address goes", Bytes({0xFA}), TWDFrameReader::Step::BadStop, 0},
        {"FA where the control byte goes", Bytes({0x31, 0xFA, 0xFA}), TWDFrameReader::Step::BadStop, 2},
        {"frame cut short", Bytes({0x50, 0x30, 0x01, 0x01}), TWDFrameReader::Step::More, 0},
        {"DATA past 258 data bytes, skipped to its FA", longFrame, TWDFrameReader::Step::TooLong, 0},
        {"escaped FA inside a too-long frame does not end the skip",
         Bytes({0x50, 0x30}) + std::string(270, '\x22') + Bytes({0x10, 0xFA, 0x22, 0xFA, 0x50}),
         TWDFrameReader::Step::TooLong, 2 + 270 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWDFrame f;
        std::size_t used = 0;
        EXPECT_EQ(DecodeFrame(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), f, used), c.step);
        EXPECT_EQ(used, c.used == 0 ? c.bytes.size() : c.used);
        EXPECT_LE(f.DataLength, kMaxData);
    }
}

TEST(DartFrameTest, LongestDataIsAccepted)
{
    TWDFrame f(kTypeData);
    for (int i = 0; i < kMaxData; ++i) f.PutByte(static_cast<std::uint8_t>(i & 0x7F));
    f.PutByte(0x55);  // beyond the buffer: dropped
    EXPECT_EQ(f.DataLength, kMaxData);
    const std::string line = f.Encode();
    TWDFrame back;
    std::size_t used = 0;
    EXPECT_EQ(DecodeFrame(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), back, used),
              TWDFrameReader::Step::Done);
    EXPECT_EQ(back.DataLength, kMaxData);
}

TEST(DartFrameTest, LogText)
{
    TWDFrame f(kTypeData);
    f.SetAddress(2);
    f.SetSeq(3);
    f.PutCommand(0);
    f.PutHeader(5, 3);
    f.PutPriceUnits(5230);
    EXPECT_EQ(f.LogText(">> "), "2: >> DATA N:3 [pkt: 01 len: 1 00][pkt: 05 len: 3 00 52 30]");
    TWDFrame poll(kTypePoll);
    EXPECT_EQ(poll.LogText("<< "), "1: << POLL N:0");
    TWDFrame odd(0x9);
    EXPECT_EQ(odd.LogText("<< "), "1: << <?90?> N:0");
}

}  // namespace
}  // namespace pumps::dart

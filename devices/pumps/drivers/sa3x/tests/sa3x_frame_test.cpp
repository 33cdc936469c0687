// СА-XXX frame bytes: the check values, a pinned status request, the A5 5A
// escape both ways, and answers refused for their form.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/sa3x/sa3x_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::sa3x {
namespace {

using pumps::testing::Bytes;

// Lets a string literal or Bytes() result stand in for the pointer and length that CheckValue
// takes.
std::uint16_t Check(const std::string& s)
{
    return CheckValue(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<int>(s.size()));
}

TEST(Sa3xFrameTest, CheckValues)
{
    // The values agree with xoring in each byte and then doubling: 0x01 gives 0x0002, while 0x80
    // gives 0x0100 and the zero after it 0x0200. Nine FF bytes are enough to carry a bit out of
    // the 16.
    EXPECT_EQ(Check(Bytes({0x01})), 0x0002);
    EXPECT_EQ(Check(Bytes({0x80, 0x00})), 0x0200);
    EXPECT_EQ(Check(std::string(9, '\xFF')), 0x448B);
    // These are the bytes of the pinned status request below between its sync pair and its check,
    // which travels there high byte first as 12 78.
    EXPECT_EQ(Check(Bytes({0x92, 0x03, 0x01, 0x00, 0x00})), 0x1278);
}

TEST(Sa3xFrameTest, RequestsCarryTheirBytes)
{
    // The first argument shows in the head byte: 2 gives 0x92 here and 1 gives 0x91 below.
    EXPECT_EQ(EncodeRequest(2, 3, kStatus), Bytes({0xA5, 0xA5, 0x92, 0x03, 0x01, 0x00, 0x00, 0x12, 0x78, 0x00}));
    // A full tank: 999990 ml in units of 10 ml is 99999 (0x0001869F).
    const std::string dose = EncodeRequest(1, 7, kVolumeDose, BigEndian32(99999));
    EXPECT_EQ(dose.substr(0, 11), Bytes({0xA5, 0xA5, 0x91, 0x07, 0x09, 0x00, 0x04, 0x00, 0x01, 0x86, 0x9F}));
    // Address 0xA5 and a price of 0xA5 minor units travel escaped.
    const std::string escaped = EncodeRequest(1, 0xA5, kSetPrice, BigEndian32(0xA5));
    // The length stays 4 although five bytes travel for the data: the inserted 5A is not counted.
    EXPECT_EQ(escaped.substr(0, 12), Bytes({0xA5, 0xA5, 0x91, 0xA5, 0x5A, 0x05, 0x00, 0x04, 0x00, 0x00, 0x00, 0xA5}));
    EXPECT_EQ(static_cast<std::uint8_t>(escaped[12]), 0x5A);
    TSaFrame f;
    // Decoding must drop both inserted bytes, or the address and price would not come back as
    // sent.
    ASSERT_EQ(DecodeFrame(escaped, f), TReceiveResult::Ok);
    EXPECT_EQ(f.address, 0xA5);
    EXPECT_EQ(ReadBigEndian32(f.data), 0xA5u);
}

TEST(Sa3xFrameTest, AnswersRead)
{
    const std::string a = EncodeFrame(0x12, 3, kCurrentVolume, 0, BigEndian32(123));
    TSaFrame f;
    // Noise before the sync is skipped.
    ASSERT_EQ(DecodeFrame(Bytes({0x00, 0x13}) + a, f), TReceiveResult::Ok);
    EXPECT_EQ(f.head, 0x12);
    EXPECT_EQ(f.command, kCurrentVolume);
    EXPECT_EQ(ReadBigEndian32(f.data), 123u);
    // An answer with head 0x12 belongs to the request with head 0x92. The three refusals below
    // each change one field: head, address, command.
    EXPECT_TRUE(AnswerMatches(f, 0x92, 3, kCurrentVolume));
    EXPECT_FALSE(AnswerMatches(f, 0x93, 3, kCurrentVolume));
    EXPECT_FALSE(AnswerMatches(f, 0x92, 4, kCurrentVolume));
    EXPECT_FALSE(AnswerMatches(f, 0x92, 3, kFinalVolume));
    // 59 data bytes fit the frame.
    ASSERT_EQ(DecodeFrame(EncodeFrame(0x12, 3, kStatus, 0, std::string(59, '\x01')), f), TReceiveResult::Ok);
    EXPECT_EQ(f.data.size(), 59u);
}

TEST(Sa3xFrameTest, MalformedAnswersAreRefused)
{
    const std::string good = EncodeFrame(0x12, 3, kStatus, 0, Bytes({0x03}));
    std::string badCheck = good;
    // Byte 8 is the first check byte: two syncs, head, address, command, two bytes ending in the
    // length, and one data byte come before it.
    badCheck[8] = static_cast<char>(badCheck[8] ^ 0x01);
    std::string noEscape = EncodeFrame(0x12, 3, kStatus, 0, Bytes({0xA5}));
    // Here the data byte A5 sits at 7, so byte 8 is its 5A.
    noEscape[8] = '\x00';
    struct Case {
        const char* what;
        std::string bytes;
        TReceiveResult result;
    };
    const Case cases[] = {
        {"nothing", "", TReceiveResult::NoAnswer},
        {"no sync at all", Bytes({0x01, 0x02, 0x03}), TReceiveResult::NoAnswer},
        {"a single sync", Bytes({0xA5, 0x12, 0x03}), TReceiveResult::NoSync},
        {"cut in the header", good.substr(0, 5), TReceiveResult::NoAnswer},
        {"cut in the data", good.substr(0, 8), TReceiveResult::NoAnswer},
        {"A5 without its 5A", noEscape, TReceiveResult::NoEscape},
        {"60 data bytes", EncodeFrame(0x12, 3, kStatus, 0, std::string(60, '\x01')), TReceiveResult::TooLong},
        {"255 data bytes", Bytes({0xA5, 0xA5, 0x12, 0x03, 0x01, 0x00, 0xFF}) + std::string(300, '\x01'), TReceiveResult::TooLong},
        {"wrong check", badCheck, TReceiveResult::BadCheck},
    };
    for (const Case& c : cases) {
        TSaFrame f;
        // The 99 is a marker: a refused frame must leave the caller's command as it was.
        f.command = 99;
        EXPECT_EQ(DecodeFrame(c.bytes, f), c.result) << c.what;
        EXPECT_EQ(f.command, 99) << c.what;
    }
}

}  // namespace
}  // namespace pumps::sa3x

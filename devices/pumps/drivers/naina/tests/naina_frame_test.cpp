// Naina frame bytes: bit fields and nibbles, pinned requests, the state,
// transaction, totals and version answers, and answers refused for their
// form.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/naina/naina_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::naina {
namespace {

using pumps::testing::Bytes;

const std::uint8_t* U(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// An answer with its length nibble and check filled in.
std::string Answer(int head0, int head1, const std::string& data)
{
    std::string f;
    f += static_cast<char>((head0 & 0xF0) | static_cast<int>(data.size() + 3));
    f += static_cast<char>(head1);
    f += data;
    return f + static_cast<char>(CheckByte(U(f), static_cast<int>(f.size())));
}

TEST(NainaFrameTest, BitsAndNibbles)
{
    std::uint8_t b[4] = {};
    SetBits(b, (4 << 16) | 4, 0xA);
    SetBits(b, (3 << 16) | 6, 0x5);
    EXPECT_EQ(b[0], 0x60);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(GetBits(b, (3 << 16) | 6), 5u);
    SetNibble(b, 5, 0x9);
    EXPECT_EQ(b[2], 0x90);
    EXPECT_EQ(GetNibble(b, 5), 9);
    EXPECT_EQ(GetNibble(b, 4), 0);
    std::uint8_t d[4] = {};
    PutDigits(d, 0, 5, 1234567);
    EXPECT_EQ(d[0], 0x67);
    EXPECT_EQ(d[1], 0x45);
    EXPECT_EQ(d[2], 0x03);
    EXPECT_EQ(TakeDigits(d, 0, 5), 34567);
}

TEST(NainaFrameTest, RequestsCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"get state, nozzle 1 of 5", EncodeRequest(0, 5, kGetState), Bytes({0x03, 0x51, 0x11})},
        {"price 45.67, nozzle 2 of 5", EncodeRequest(1, 5, kSetPrice, 4, 4567), Bytes({0x15, 0x52, 0x67, 0x45, 0x43 ^ 0x15 ^ 0x52 ^ 0x67 ^ 0x45})},
        {"volume 2000 ml (200 cl), nozzle 1 of 3", EncodeRequest(0, 3, kStartVolume, 6, 200),
         Bytes({0x06, 0x34, 0x00, 0x02, 0x00, 0x43 ^ 0x06 ^ 0x34 ^ 0x02})},
        {"amount 100.00, nozzle 4 of 15", EncodeRequest(3, 15, kStartAmount, 8, 10000),
         Bytes({0x37, 0xF3, 0x00, 0x00, 0x01, 0x00, 0x43 ^ 0x37 ^ 0xF3 ^ 0x01})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

TEST(NainaFrameTest, AnswersRead)
{
    // Price 50.00, volume 01234 cl, amount 1 617.00 (millions digit 0).
    const std::string state = Answer(0x90, 0x5A, Bytes({0x00, 0x50, 0x34, 0x12, 0x00, 0x00, 0x17, 0x06}));
    TNainaStatus s;
    ASSERT_EQ(DecodeAnswer(U(state), static_cast<int>(state.size()), AnswerLength(kGetState), s), TDecodeResult::Ok);
    EXPECT_TRUE(s.transOpen);
    EXPECT_FALSE(s.localMode);
    EXPECT_EQ(s.nozzleIndex, 1);
    EXPECT_EQ(s.address, 5);
    EXPECT_TRUE(s.nozzleUp);
    EXPECT_EQ(s.dispenserState, 2);
    const TStateData d = UnpackState(U(state));
    EXPECT_EQ(d.price, 5000);
    EXPECT_EQ(d.volumeCl * 10, 12340);
    EXPECT_EQ(d.amount, 61700);
    const std::string millions = Answer(0x00, 0x51, Bytes({0x00, 0x50, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00}));
    EXPECT_EQ(UnpackState(U(millions)).amount, 3000000);
    const std::string trans = Answer(0x00, 0x51, Bytes({0xFF, 0x00, 0x50, 0x00, 0x20, 0x00, 0x00, 0x27}));
    const TTransData t = UnpackTransaction(U(trans));
    EXPECT_EQ(t.price, 5000);
    EXPECT_EQ(t.volume, 2000);
    EXPECT_EQ(t.number, 7);
    EXPECT_EQ(t.code, 2);
    const std::string totals = Answer(0x00, 0x51, Bytes({0x56, 0x34, 0x12, 0x00, 0x00}));
    EXPECT_EQ(UnpackTotals(U(totals)), 123456);
    const std::string version = Answer(0x00, 0x51, Bytes({0x12, 0x01, 0x34, 0x00}));
    EXPECT_EQ(UnpackVersion(U(version)).version, 0x0112);
    EXPECT_EQ(UnpackVersion(U(version)).days, 0x34);
    const std::string local = Answer(0x40, 0x51, "");
    ASSERT_EQ(DecodeAnswer(U(local), 3, 3, s), TDecodeResult::Ok);
    EXPECT_TRUE(s.localMode);
}

TEST(NainaFrameTest, MalformedAnswersAreRefused)
{
    const std::string good = Answer(0x00, 0x51, Bytes({0x00, 0x50, 0x34, 0x12}));
    std::string badCheck = good;
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x20);
    std::string longNibble = Answer(0x00, 0x51, Bytes({1, 2, 3, 4}));
    longNibble[0] = 0x08;
    std::string tiny = Answer(0x00, 0x51, "");
    tiny[0] = 0x02;
    std::string huge = Answer(0x00, 0x51, "");
    huge[0] = 0x0C;
    struct Case {
        const char* what;
        std::string bytes;
        int minLength;
        TDecodeResult result;
    };
    const Case cases[] = {
        {"nothing", "", 3, TDecodeResult::NoAnswer},
        {"two bytes", good.substr(0, 2), 3, TDecodeResult::NoEnd},
        {"length nibble 2", tiny, 3, TDecodeResult::BadLength},
        {"length nibble 12", huge, 3, TDecodeResult::BadLength},
        {"length 8, 7 bytes came", longNibble, 3, TDecodeResult::LengthMismatch},
        {"cut short", good.substr(0, 5), 3, TDecodeResult::LengthMismatch},
        {"wrong check", badCheck, 3, TDecodeResult::BadCheck},
        {"a state answer too short for its fields", good, AnswerLength(kGetState), TDecodeResult::TooShortForData},
    };
    for (const Case& c : cases) {
        TNainaStatus s;
        s.address = 99;
        EXPECT_EQ(DecodeAnswer(U(c.bytes), static_cast<int>(c.bytes.size()), c.minLength, s), c.result) << c.what;
        EXPECT_EQ(s.address, 99) << c.what;
    }
}

}  // namespace
}  // namespace pumps::naina

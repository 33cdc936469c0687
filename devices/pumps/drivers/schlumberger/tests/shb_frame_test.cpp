// Schlumberger bytes pinned: the nibble coding, the status request, the
// dose request's positions, the answers, and malformed frames refused.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/schlumberger/shb_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::shb {
namespace {

using pumps::testing::Bytes;

// Least significant digit first: 0 5 8 4 gives 4850. at() throws on a request that is too short
// instead of reading past its end.
std::int64_t Digits(const Nibbles& n, size_t at, int count)
{
    std::int64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = v * 10 + n.at(at + static_cast<size_t>(i));
    return v;
}

TEST(ShbFrameTest, NibblesGoWithTheirComplement)
{
    const struct {
        std::uint8_t nibble;
        std::uint8_t byte;
    } cases[] = {{0, 0xF0}, {5, 0xA5}, {9, 0x69}, {0xF, 0x0F}, {2, 0xD2}};
    for (const auto& c : cases) {
        EXPECT_EQ(CodeNibble(c.nibble), c.byte) << int{c.nibble};
        // FF is no nibble, so a decoder that returned true without writing its result would be
        // caught.
        std::uint8_t n = 0xFF;
        EXPECT_TRUE(DecodeNibble(c.byte, n));
        EXPECT_EQ(n, c.nibble);
    }
    std::uint8_t n = 0;
    // The low half A needs 5 above it and 0 needs F, so 6A and 00 are both refused.
    EXPECT_FALSE(DecodeNibble(0x6A, n));
    EXPECT_FALSE(DecodeNibble(0x00, n));
}

TEST(ShbFrameTest, RequestsCarryTheirBytes)
{
    // The sum leaves out STX but takes in ETX: E1 + D2 + 0F + F0 + F0 + 03 is 3A5 hex, of which A5
    // is kept.
    EXPECT_EQ(EncodeFrame(StatusRequest()), Bytes({0x02, 0xE1, 0xD2, 0x0F, 0xF0, 0xF0, 0x03, 0xA5}));
    EXPECT_EQ(EncodeFrame(StopRequest()), Bytes({0x02, 0xC3, 0xB4, 0x0F, 0xF0, 0xF0, 0x03, (0xC3 + 0xB4 + 0x0F + 0xF0 + 0xF0 + 0x03) & 0xFF}));
}

TEST(ShbFrameTest, DoseRequestPositions)
{
    struct Case {
        const char* what;
        int nozzle;
        std::int64_t volume;
        std::int64_t money;
        Nibbles fixed;
    };
    // The nibbles 7 to 11 are pinned as a block: the same for both volume cases, whatever the
    // nozzle, and different for the money case.
    const Case cases[] = {
        {"nozzle 2 by volume", 2, 2000, 0, {5, 2, 5, 0, 0}},
        {"nozzle 4 by money", 4, 0, 10000, {7, 1, 1, 1, 3}},
        {"full tank on nozzle 1", 1, kMaxDoseMl, 0, {5, 2, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        Nibbles n;
        ASSERT_TRUE(DoseRequest(c.nozzle, {4850, 5000, 0, 6123}, c.volume, c.money, n)) << c.what;
        ASSERT_EQ(n.size(), 57u) << c.what;
        EXPECT_EQ((Nibbles{n[0], n[1], n[2]}), (Nibbles{3, 1, 0xF})) << c.what;
        EXPECT_EQ(Nibbles(n.begin() + 7, n.begin() + 12), c.fixed) << c.what;
        EXPECT_EQ(Digits(n, 13, 4), 4850) << c.what;
        EXPECT_EQ(Digits(n, 17, 4), 5000) << c.what;
        // A price below one minor unit goes as 1.
        EXPECT_EQ(Digits(n, 21, 4), 1) << c.what;
        EXPECT_EQ(Digits(n, 46, 4), 6123) << c.what;
        EXPECT_EQ(Digits(n, 25, 6), c.volume) << c.what;
        EXPECT_EQ(Digits(n, 31, 6), c.money) << c.what;
        // Nibbles 40 and 50 are 5 and 4 in the nozzle 4 case, 4 and 1 in the others.
        EXPECT_EQ((Nibbles{n[37], n[38], n[39], n[40]}), (Nibbles{1, 2, 3, static_cast<std::uint8_t>(c.nozzle == 4 ? 5 : 4)})) << c.what;
        EXPECT_EQ(n[42], c.nozzle) << c.what;
        EXPECT_EQ(n[45], 1) << c.what;
        EXPECT_EQ(n[50], c.nozzle == 4 ? 4 : 1) << c.what;
        EXPECT_EQ(n[52], 1) << c.what;
    }
    Nibbles full;
    ASSERT_TRUE(DoseRequest(1, {1, 1, 1, 1}, kMaxDoseMl, 0, full));
    // The largest dose, 999990, fills all six digits; its final zero comes first.
    EXPECT_EQ(Nibbles(full.begin() + 25, full.begin() + 31), (Nibbles{0, 9, 9, 9, 9, 9}));
    // What its digits cannot carry is refused, not cut.
    Nibbles n;
    EXPECT_FALSE(DoseRequest(1, {10000, 1, 1, 1}, 2000, 0, n));
    EXPECT_FALSE(DoseRequest(1, {5000, 1, 1, 1}, 1000000, 0, n));
    EXPECT_FALSE(DoseRequest(1, {5000, 1, 1, 1}, 0, 1000000, n));
    // Here the amounts all fit; the nozzle outside 1 to 4 is the reason for the refusal.
    EXPECT_FALSE(DoseRequest(0, {5000, 1, 1, 1}, 2000, 0, n));
    EXPECT_FALSE(DoseRequest(5, {5000, 1, 1, 1}, 2000, 0, n));
}

TEST(ShbFrameTest, Answers)
{
    TShbAnswer a;
    ASSERT_TRUE(ParseAnswer({0, 2, 0, 0, 12, 3}, a));
    EXPECT_EQ(a.code, 2);
    EXPECT_EQ(a.status, 12);
    EXPECT_EQ(a.nozzle, 3);
    ASSERT_TRUE(ParseAnswer({0, 3, 0, 5, 2, 1, 0, 0}, a));
    // The digits 5 2 1 0 0 read backwards are 125 tens of ml, so 1250 ml. The next case has a
    // ninth nibble, which must not change the volume.
    EXPECT_EQ(a.code, 3);
    EXPECT_EQ(a.volumeMl, 1250);
    ASSERT_TRUE(ParseAnswer({0, 3, 0, 9, 9, 9, 9, 9, 4}, a));
    EXPECT_EQ(a.volumeMl, 999990);
    // A code other than 2 and 3 has no fields to check, so four nibbles are enough and the caller
    // gets the code.
    ASSERT_TRUE(ParseAnswer({0, 7, 1, 2}, a));
    EXPECT_EQ(a.code, 7);
}

TEST(ShbFrameTest, MalformedInputIsRefused)
{
    const std::string good = EncodeFrame({0, 2, 0, 0, 4, 0});
    std::string badSum = good;
    // Flipping one bit of the check byte leaves the data well coded, so only the sum can fail.
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    std::string parity = good;
    // Byte 3 is the third data byte, after STX and two nibbles. The change spoils the sum as well,
    // so expecting Parity also pins that the coding fault is reported before the sum.
    parity[3] = static_cast<char>(0x6A);
    const struct {
        const char* what;
        std::string bytes;
        TFrameResult result;
    } frames[] = {
        {"good", good, TFrameResult::Ok},
        {"empty", "", TFrameResult::NoStx},
        {"no STX", good.substr(1), TFrameResult::NoStx},
        {"no ETX", good.substr(0, good.size() - 2), TFrameResult::NoEtx},
        {"no check byte", good.substr(0, good.size() - 1), TFrameResult::NoEtx},
        {"bad sum", badSum, TFrameResult::BadCheck},
        {"parity", parity, TFrameResult::Parity},
    };
    for (const auto& f : frames) {
        // A copy of exactly the frame's length, without the zero that ends a string, so the
        // decoder has to keep to the count it is given.
        std::vector<std::uint8_t> exact(f.bytes.begin(), f.bytes.end());
        Nibbles n;
        EXPECT_EQ(DecodeFrame(exact.data(), static_cast<int>(exact.size()), n), f.result) << f.what;
        // A refused frame must leave no nibbles behind, not even those decoded before the fault.
        EXPECT_EQ(n.empty(), f.result != TFrameResult::Ok) << f.what;
    }
    // A status needs six nibbles and a volume eight; these stop one short of that, fall below the
    // minimum of four, or carry a digit above 9.
    const struct {
        const char* what;
        Nibbles nibbles;
    } answers[] = {
        {"three nibbles", {0, 2, 0}},
        {"status cut before its nozzle", {0, 2, 0, 0, 4}},
        {"volume cut before its last digit", {0, 3, 0, 1, 2, 3, 4}},
        {"volume digit A", {0, 3, 0, 1, 0xA, 3, 4, 5}},
    };
    for (const auto& a : answers) {
        TShbAnswer out;
        EXPECT_FALSE(ParseAnswer(a.nibbles, out)) << a.what;
    }
}

}  // namespace
}  // namespace pumps::shb

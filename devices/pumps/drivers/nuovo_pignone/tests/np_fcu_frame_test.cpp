// FCU messages pinned by hand: requests, the reader's verdicts, the
// status, transaction and totals answers.
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_frame.h"

#include <gtest/gtest.h>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::nuovo_pignone::fcu {
namespace {

using pumps::testing::Bytes;

// Checks the FCU message code without a line: requests are compared byte by byte, answers are fed
// to the reader one byte at a time, and whole answers are handed to the decoders. A message runs
// 0xAA, code, message number, pump number, data, 0xA5 and a check byte. That last byte is the XOR
// of all before it, and this helper appends it to answers written by hand. Expected requests carry
// theirs as a literal, so the encoder is not checked by the helper's own sum.
std::string WithXor(std::string m)
{
    char x = 0;
    for (char c : m) x = static_cast<char>(x ^ c);
    return m + x;
}

TEST(NpFcuFrameTest, Requests)
{
    const struct {
        const char* name;
        int cod;
        int number;
        int dn;
        std::string data;
        std::string bytes;
    } cases[] = {
        {"status of pump 2, message 5", kCodStatus, 5, 2, "", Bytes({0xAA, 0x0E, 0x05, 0x02, 0xA5, 0x06})},
        {"FCU init", kCodFcuInit, 0, 0, "", Bytes({0xAA, 0x00, 0x00, 0x00, 0xA5, 0x0F})},
        {"message number 127", kCodAuthorise, 127, 30, "", Bytes({0xAA, 0x09, 0x7F, 0x1E, 0xA5, 0x67})},
        {"message number 128 wraps to 0", kCodAuthorise, 128, 30, "", Bytes({0xAA, 0x09, 0x00, 0x1E, 0xA5, 0x18})},
        {"preset of 45.50 on nozzle 2", kCodPreset, 1, 3, Bytes({0x00, 0x45, 0x50, 0x02}),
         Bytes({0xAA, 0x08, 0x01, 0x03, 0x00, 0x45, 0x50, 0x02, 0xA5, 0x12})},
    };
    for (const auto& c : cases) {
        std::string out;
        std::string error;
        ASSERT_TRUE(FcuRequest(c.cod, c.number, c.dn, c.data, out, error)) << c.name;
        EXPECT_EQ(out, c.bytes) << c.name;
    }
    std::string out;
    std::string error;
    // Positions count from 0. Four header bytes and 124 data bytes fill 0 to 127, which puts 0xA5
    // at 128, the last place the encoder accepts. One more data byte is refused with an error
    // text.
    EXPECT_TRUE(FcuRequest(kCodPrices, 0, 1, std::string(124, '\0'), out, error)) << "0xA5 at position 128";
    EXPECT_FALSE(FcuRequest(kCodPrices, 0, 1, std::string(125, '\0'), out, error)) << "0xA5 at position 129";
    EXPECT_EQ(error, "слишком длинное сообщение");
}

// The bounds meet at the 132nd byte. With 0xA5 at position 130 the check byte is number 132 and
// the answer is done; without an end mark the same count gives TooLong.
TEST(NpFcuFrameTest, ReaderVerdicts)
{
    const std::string good = WithXor(Bytes({0xAA, 0x63, 0x05, 0x02, 0x30, 0x00, 0xA5}));
    const struct {
        const char* name;
        std::string bytes;
        FcuRead verdict;
        size_t at;  // bytes fed when the verdict came
    } cases[] = {
        {"good answer", good, FcuRead::Done, good.size()},
        {"foreign first byte", Bytes({0x55, 0xAA}), FcuRead::BadStart, 1},
        {"wrong check byte", Bytes({0xAA, 0x63, 0x05, 0x02, 0x30, 0x00, 0xA5, 0x00}), FcuRead::BadCheck, 8},
        {"132 positions without 0xA5", Bytes({0xAA}) + std::string(140, '\x11'), FcuRead::TooLong, 132},
        {"0xA5 at position 130 still ends it", WithXor(Bytes({0xAA}) + std::string(129, '\x11') + Bytes({0xA5})), FcuRead::Done, 132},
    };
    // Feeding stops at the first verdict other than More, so the count shows that the reader
    // decides on the expected byte. After a foreign first byte, the 0xAA behind it is not fed.
    for (const auto& c : cases) {
        std::string buffer;
        FcuRead verdict = FcuRead::More;
        size_t fed = 0;
        while (fed < c.bytes.size() && verdict == FcuRead::More) verdict = FcuFeed(buffer, static_cast<std::uint8_t>(c.bytes[fed++]));
        EXPECT_EQ(verdict, c.verdict) << c.name;
        EXPECT_EQ(fed, c.at) << c.name;
    }
}

TEST(NpFcuFrameTest, StatusAnswerOfTwoPumps)
{
    // Pump 1: bl with the nozzle down; pump 2: ou, hp, nu. Three unknown
    // bytes, then pump 2's volume 1.23 L and its nozzle 3.
    const std::string answer = WithXor(Bytes({0xAA, 0x37, 0x01, 0x02, 0x30, 0x01, 0x00, 0x00, 0x0C, 0x04, 0x00, 0, 0, 0,
                                              0x00, 0x01, 0x23, 0x03, 0xA5}));
    TFcuStatus s;
    ASSERT_TRUE(FcuReadStatus(answer, 2, s));
    EXPECT_TRUE(s.ou && s.hp && s.nu);
    // Pump 1's bl flag stands in the same answer and must not show up in pump 2's status.
    EXPECT_FALSE(s.bl || s.oc);
    // The volume is BCD in units of 10 ml: 00 01 23 is 123 units, hence 1230 ml.
    EXPECT_EQ(s.volumeMl, 1230);
    EXPECT_EQ(s.liftedNozzle, 3);
    EXPECT_EQ(s.blockedDown, (std::vector<int>{1}));
    std::int32_t volume = 0;
    int nozzle = 0;
    // Four bytes follow the 0x30 before the volume starts: 00 02 00 is 200 units of 10 ml, or 2000
    // ml, and the next byte is the nozzle.
    ASSERT_TRUE(FcuReadTransaction(WithXor(Bytes({0xAA, 0x3A, 0x01, 0x02, 0x30, 0x00, 0, 0, 0, 0x00, 0x02, 0x00, 0x02, 0xA5})), volume,
                                   nozzle));
    EXPECT_EQ(volume, 2000);
    EXPECT_EQ(nozzle, 2);
    std::string totals = Bytes({0xAA, 0x38, 0x01, 0x02, 0x30, 0x00}) + std::string(6, '\0');
    // A total takes five BCD bytes in units of 10 ml, so 00 00 12 34 56 gives 1234560 ml. The five
    // zero bytes between the two totals must be passed over, not read as a total of their own.
    totals += Bytes({0x00, 0x00, 0x12, 0x34, 0x56}) + std::string(5, '\0') + Bytes({0x00, 0x00, 0x00, 0x00, 0x01});
    std::vector<std::int64_t> t;
    ASSERT_TRUE(FcuReadTotals(WithXor(totals + Bytes({0xA5})), 2, t));
    EXPECT_EQ(t, (std::vector<std::int64_t>{1234560, 10}));
}

// The decoders get whole answers and must report failure through their result. Apart from the
// first case, the answers carry a correct check byte, so a matching sum alone must not make one
// acceptable.
TEST(NpFcuFrameTest, MalformedAnswersAreRefused)
{
    TFcuStatus s;
    std::int32_t volume = 0;
    int nozzle = 0;
    std::vector<std::int64_t> t;
    const struct {
        const char* name;
        std::string answer;
        int kind;  // 0 status, 1 transaction, 2 totals
    } cases[] = {
        {"status: no end", Bytes({0xAA, 0x37, 0x01, 0x02, 0x30, 0x00, 0x00}), 0},
        {"status: end too early", WithXor(Bytes({0xAA, 0x37, 0x01, 0x02, 0x30, 0x00, 0x00, 0xA5})), 0},
        {"status: volume not BCD", WithXor(Bytes({0xAA, 0x37, 0x01, 0x02, 0x30, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 0x00, 0xA5})), 0},
        {"transaction: short", WithXor(Bytes({0xAA, 0x3A, 0x01, 0x02, 0x30, 0x00, 0xA5})), 1},
        {"transaction: volume not BCD", WithXor(Bytes({0xAA, 0x3A, 0x01, 0x02, 0x30, 0, 0, 0, 0, 0xAB, 0, 0, 0, 0xA5})), 1},
        {"totals: short", WithXor(Bytes({0xAA, 0x38, 0x01, 0x02, 0x30, 0x00, 0xA5})), 2},
    };
    for (const auto& c : cases) {
        // Starting from true means that a case passes because its decoder refused the answer, not
        // because of a leftover value.
        bool ok = true;
        switch (c.kind) {
        case 0: ok = FcuReadStatus(c.answer, 1, s); break;
        case 1: ok = FcuReadTransaction(c.answer, volume, nozzle); break;
        default: ok = FcuReadTotals(c.answer, 1, t); break;
        }
        EXPECT_FALSE(ok) << c.name;
    }
}

}  // namespace
}  // namespace pumps::nuovo_pignone::fcu

// Bennet bytes: requests pinned to literal bytes, packed BCD, the answer
// checks over well-formed and malformed frames, and the status word.
#include "devices/pumps/drivers/bennet/bennet_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::bennet {
namespace {

using pumps::testing::Bytes;

// Pins the byte layout that the Bennet helpers build and read. Requests are compared with literal
// frames, packed numbers go through BntBcd and BntFromBcd, and answers built by Answer with
// BntCheck go through BntDecode. The last test packs a sixteen-byte status block by hand and reads
// it back through BntReadStatus and the hose and name helpers. The tests share no state.
TEST(BennetFrameTest, RequestsOnTheLine)
{
    struct Case {
        const char* name;
        std::string frame;
        std::string expected;
    };
    const Case cases[] = {
        {"status of side 1", BntRequest(1, kCmdStatus), Bytes({0xAA, 0x01, 0x00, 0xFF})},
        {"status of side 3", BntRequest(3, kCmdStatus), Bytes({0xAA, 0x81, 0x00, 0x7F})},
        // 1.23 goes as 23 01.
        {"price 1.23 of hose 2, level 0", BntRequest(1, kCmdPrice, std::string{0, 1} + BntBcd(123, 2)),
         Bytes({0xAA, 0x1A, 0x04, 0x00, 0x01, 0x23, 0x01, 0xBD})},
        // 10 000 ml at 45.50 is 455.00: 45500 minor units.
        {"money preset of 455.00", BntRequest(1, kCmdPreset, BntBcd(45500, 3)), Bytes({0xAA, 0x05, 0x03, 0x00, 0x55, 0x04, 0x9F})},
        {"arm hose 2 of side 4", BntRequest(4, kCmdArmHose, std::string{6, 2}), Bytes({0xAA, 0xF0, 0x02, 0x06, 0x02, 0x06})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.expected);
        // The check makes the sum of the bytes after the sync 0.
        unsigned sum = 0;
        for (size_t i = 1; i < c.frame.size(); ++i) sum += static_cast<unsigned char>(c.frame[i]);
        EXPECT_EQ(sum % 256, 0u);
    }
}

TEST(BennetFrameTest, PackedDigits)
{
    // The lowest pair of digits goes first, so 123 becomes 23 01, and unused bytes are zero.
    EXPECT_EQ(BntBcd(123, 2), Bytes({0x23, 0x01}));
    EXPECT_EQ(BntBcd(0, 3), Bytes({0x00, 0x00, 0x00}));
    std::int64_t v = 0;
    ASSERT_TRUE(BntFromBcd(Bytes({0x99, 0x34, 0x12}), 0, 3, v));
    EXPECT_EQ(v, 123499);
    // The low half of 0x9A is no decimal digit, so the whole number is refused.
    EXPECT_FALSE(BntFromBcd(Bytes({0x9A, 0x00}), 0, 2, v));
    // Two bytes are asked for and one is there.
    EXPECT_FALSE(BntFromBcd(Bytes({0x12}), 0, 2, v));
    // Two bytes hold four digits, so 10000 is one digit too long; a negative number gets the same
    // refusal.
    for (std::int64_t bad : {std::int64_t(10000), std::int64_t(-5)}) {
        try {
            BntBcd(bad, 2);
            ADD_FAILURE() << bad;
        } catch (const core::EDriverError& e) {
            EXPECT_STREQ(e.what(), "Too many digits");
        }
    }
}

// Builds a well-formed answer: the command with address - 1 in the top two bits, the data length,
// the data, then the check over all of these without the sync. Command 3 of side 2 gives 0x43.
// Commands must stay below 0x40 and addresses within 1 to 4, or the two fields run into each
// other.
std::string Answer(int command, const std::string& data, int address = 1)
{
    std::string body;
    body += static_cast<char>(command | ((address - 1) << 6));
    body += static_cast<char>(data.size());
    body += data;
    return std::string(1, static_cast<char>(0xAA)) + body + static_cast<char>(BntCheck(body));
}

TEST(BennetFrameTest, AnswersChecked)
{
    struct Case {
        const char* name;
        std::string frame;
        int command;
        bool ok;
        std::int32_t code;
        std::string data;
    };
    std::string badCheck = Answer(1, std::string(16, '\0'));
    // Flipping one bit makes the check differ from the right one whatever its value was.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x01);
    // The frame is as long as its length byte says, 145 data bytes and a check. That check is
    // wrong too, so the expected bad-data code also pins that the length is judged first.
    std::string length145 = Bytes({0xAA, 0x01, 145}) + std::string(146, '\0');
    const Case cases[] = {
        {"status", Answer(1, std::string(16, '\x11')), 1, true, 0, std::string(16, '\x11')},
        {"empty answer", Answer(3, {}), 3, true, 0, ""},
        {"side 2", Answer(3, {}, 2), 3, true, 0, ""},
        {"wrong check", badCheck, 1, false, kBntErrCheck, ""},
        {"length 145", length145, 1, false, kBntErrBadData, ""},
        {"foreign sync", Bytes({0x55, 0x01, 0x00, 0xFF}), 1, false, kBntErrBadData, ""},
        {"another command", Answer(2, {}), 1, false, kBntErrBadData, ""},
        {"short", Bytes({0xAA, 0x01}), 1, false, kBntErrBadData, ""},
        {"cut data", Answer(1, std::string(16, '\0')).substr(0, 10), 1, false, kBntErrBadData, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBntAnswer a;
        std::string error;
        std::int32_t code = 0;
        // The side is not passed in, so the answer of side 2 is accepted on its command alone.
        EXPECT_EQ(BntDecode(c.frame, c.command, a, error, code), c.ok);
        if (c.ok) {
            EXPECT_EQ(a.data, c.data);
        } else {
            // The code is compared for refused frames only; the 0 in the accepted rows is a
            // filler.
            EXPECT_EQ(code, c.code);
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(BennetFrameTest, StatusWord)
{
    std::string data(6, '\0');
    // Six packed bytes after six zero ones; 12345670000 reads back as 1234567 ml, a
    // ten-thousandth.
    data += BntBcd(12345670000, 6);
    // The status word goes lowest byte first: 12 02 80 00 is 0x800212.
    for (std::uint32_t b : {0x12u, 0x02u, 0x80u, 0x00u}) data += static_cast<char>(b);
    TBntStatus s;
    ASSERT_TRUE(BntReadStatus(data, s));
    EXPECT_EQ(s.saleVolumeMl, 1234567);
    EXPECT_EQ(s.word, 0x800212u);
    EXPECT_EQ(BntLiftedHose(s.word), 2);
    EXPECT_EQ(BntFlowingHose(s.word), 2);
    // One byte short of the sixteen is refused.
    EXPECT_FALSE(BntReadStatus(data.substr(0, 15), s));
    struct Case {
        std::uint32_t word;
        const char* names;
    };
    // Names appear with a leading space each. SAFETY_STOP stands for a cleared 0x800000, which is
    // why the other words carry that bit.
    const Case cases[] = {
        {0x800000, ""},
        {0x0, " SAFETY_STOP"},
        {0x800019, " HOSE1 ARM FLOW"},
        {0x822080, " HOSE4 PREPAY ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(BntStatusNames(c.word), c.names) << std::hex << c.word;
    EXPECT_EQ(BntLiftedHose(0x80), 4);
    EXPECT_EQ(BntFlowingHose(0x8000), 4);
    EXPECT_EQ(BntLiftedHose(0x800000), 0);
}

}  // namespace
}  // namespace pumps::bennet

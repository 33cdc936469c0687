// Livny КУП frame bytes: pinned requests and digits, the address byte of an
// answer, money in hundredths, and answers refused for their form.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/livny/livny_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::livny {
namespace {

using pumps::testing::Bytes;

std::string Answer(int addressByte, char letter, int status, const std::string& data)
{
    std::string body = "H";
    body += static_cast<char>(addressByte);
    body += letter;
    body += static_cast<char>(status);
    body += data;
    unsigned sum = 0x45;
    for (char c : body) sum += static_cast<std::uint8_t>(c);
    return "A" + body + static_cast<char>(sum & 0xFF) + "E";
}

TEST(LivnyFrameTest, RequestsCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        // 0x48 + 0x01 + 0x44 + 0x45 = 0xD2
        {"current volume of 1", EncodeRequest(1, 'D', ""), Bytes({0x48, 0x01, 0x44, 0xD2, 0x45})},
        {"stop of 3", EncodeRequest(3, 's', ""), Bytes({0x48, 0x03, 0x73, 0x03, 0x45})},
        {"price 50.00 to 2", EncodeRequest(2, 'c', EncodeDigits(5000, 4)),
         Bytes({0x48, 0x02, 0x63, 0x35, 0x30, 0x30, 0x30, 0xB7, 0x45})},
        {"RAM 0x95 of 3", EncodeRequest(3, 'X', RamAddressData(0x95)), Bytes({0x48, 0x03, 0x58, 0x39, 0x35, 0x56, 0x45})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

TEST(LivnyFrameTest, DigitsKeepTheirLowPlaces)
{
    // A volume preset of 1234 ml at 10 ml a unit is 123, truncated.
    EXPECT_EQ(EncodeDigits(1234 / 10, 5), "00123");
    EXPECT_EQ(EncodeDigits(999990 / 10, 5), "99999");
    EXPECT_EQ(EncodeDigits(999990 / 1000, 5), "00999");
    EXPECT_EQ(EncodeDigits(999990 / 1000, 6), "000999");
    EXPECT_EQ(EncodeDigits(1234567, 5), "34567");
    EXPECT_EQ(EncodeDigits(0, 4), "0000");
    // Received digits count by their low four bits.
    EXPECT_EQ(DecodeDigits("001234"), 1234);
    EXPECT_EQ(DecodeDigits(Bytes({0x30, 0x39, 0xB5, 0x71})), 951);
    EXPECT_EQ(RamValue(0x31, 0x37), 0x17);
    EXPECT_EQ(RamValue(0x3F, 0x3F), 0xFF);
    EXPECT_EQ(RamAddressData(0x2E), Bytes({0x32, 0x3E}));
}

TEST(LivnyFrameTest, AddressBytesNameAddressAndType)
{
    struct Case {
        int byte, address, type;
    };
    const Case cases[] = {{0xB3, 3, 176}, {0x23, 3, 0}, {0x03, 3, 0}, {0xA5, 5, 160}, {0xE1, 1, 224}, {0x1F, 31, 0}};
    for (const Case& c : cases) {
        const TAddressByte a = DecodeAddressByte(static_cast<std::uint8_t>(c.byte));
        EXPECT_EQ(a.address, c.address) << c.byte;
        EXPECT_EQ(a.type, c.type) << c.byte;
    }
}

TEST(LivnyFrameTest, MoneyRoundsToHundredthsTiesToEven)
{
    struct Case {
        std::int64_t raw;
        std::int64_t hundredths;
    };
    const Case cases[] = {{123450, 1234}, {123550, 1236}, {123451, 1235}, {500000, 5000}, {49, 0}, {50, 0}, {150, 2}};
    for (const Case& c : cases) EXPECT_EQ(Hundredths(rtl::Currency::FromRaw(c.raw)), c.hundredths) << c.raw;
    EXPECT_EQ(RoundMoney(4.85 * 10).Raw(), 485000);
    EXPECT_EQ(RoundMoney(12.34567).Raw(), 123457);
}

TEST(LivnyFrameTest, AnswersRead)
{
    TLivnyAnswer a;
    ASSERT_EQ(CheckAnswer(Answer(0xB3, 'D', 0xA2, "001234"), 3, 'D', a), TAnswerResult::Ok);
    EXPECT_EQ(a.addressByte, 0xB3);
    EXPECT_EQ(a.status, 0xA2);
    EXPECT_EQ(a.data, "001234");
    ASSERT_EQ(CheckAnswer(Answer(0x03, 'S', 0x81, "00012345"), 3, 'S', a), TAnswerResult::Ok);
    EXPECT_EQ(a.data, "00012345");
    ASSERT_EQ(CheckAnswer(Answer(0x03, 'X', 0x81, "17"), 3, 'X', a), TAnswerResult::Ok);
    // Bytes after the end are not the answer's.
    ASSERT_EQ(CheckAnswer(Answer(0x03, 'D', 0x81, "000010") + "zz", 3, 'D', a), TAnswerResult::Ok);
    EXPECT_EQ(a.data, "000010");
}

TEST(LivnyFrameTest, MalformedAnswersAreRefused)
{
    const std::string good = Answer(0x03, 'D', 0x81, "000010");
    std::string badSum = good;
    badSum[good.size() - 2] = static_cast<char>(badSum[good.size() - 2] ^ 0x01);
    std::string noEnd = good;
    noEnd.back() = 'F';
    struct Case {
        const char* what;
        std::string bytes;
        TAnswerResult result;
    };
    const Case cases[] = {
        {"nothing", "", TAnswerResult::Incomplete},
        {"the check error reply", "B", TAnswerResult::CheckErrorReply},
        {"the check error reply with more", "BAH", TAnswerResult::CheckErrorReply},
        {"another first byte", "\x15", TAnswerResult::UnknownReply},
        {"no H", "AX", TAnswerResult::NoStart},
        {"another address", Answer(0x04, 'D', 0x81, "000010"), TAnswerResult::ForeignAddress},
        {"another АСН address", Answer(0xB4, 'D', 0x81, "000010"), TAnswerResult::ForeignAddress},
        {"another letter", Answer(0x03, 'S', 0x81, "000010"), TAnswerResult::WrongLetter},
        {"cut in the data", good.substr(0, 8), TAnswerResult::Incomplete},
        {"cut before the end", good.substr(0, good.size() - 1), TAnswerResult::Incomplete},
        {"no end byte", noEnd, TAnswerResult::NoEnd},
        {"wrong check", badSum, TAnswerResult::BadChecksum},
    };
    for (const Case& c : cases) {
        TLivnyAnswer a;
        a.status = 0x55;
        EXPECT_EQ(CheckAnswer(c.bytes, 3, 'D', a), c.result) << c.what;
        EXPECT_EQ(a.status, 0x55) << c.what;
    }
}

}  // namespace
}  // namespace pumps::livny

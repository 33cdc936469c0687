// CCNET frames against literal bytes, the malformed-answer table and the
// state texts.
#include "devices/station/cash/ccnet_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devices {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the CCNET frame functions with no device behind them: frames are encoded to and decoded
// from fixed bytes, damaged answers must give the matching result, and state codes must give the
// right text and kind. A frame is SYNC, address, a length that counts the whole frame, the
// payload, and a CRC sent low byte first. The CRC is pinned first on a standard check string, as
// the frame tests rest on it.
TEST(CcnetFrame, CrcOfTheCheckString)
{
    const std::string text = "123456789";
    EXPECT_EQ(CcnetCrc(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0x2189);
}

TEST(CcnetFrame, BareRequests)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes data;
        Bytes frame;
    };
    const Case cases[] = {
        {"RESET", kCcnetReset, {}, {0x02, 0x03, 0x06, 0x30, 0x41, 0xB3}},
        {"POLL", kCcnetPoll, {}, {0x02, 0x03, 0x06, 0x33, 0xDA, 0x81}},
        {"IDENTIFICATION", kCcnetIdentification, {}, {0x02, 0x03, 0x06, 0x37, 0xFE, 0xC7}},
        {"ACK", kCcnetAck, {}, {0x02, 0x03, 0x06, 0x00, 0xC2, 0x82}},
        {"NAK", kCcnetNak, {}, {0x02, 0x03, 0x06, 0xFF, 0xBA, 0x8D}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeCcnetRequest(c.command, c.data), c.frame) << c.name;
        // Both outputs start with junk that no row expects, so the checks below prove that the
        // decoder writes the command and empties the data.
        std::uint8_t command = 0x55;
        Bytes data{9};
        ASSERT_EQ(DecodeCcnetRequest(c.frame.data(), c.frame.size(), command, data), TCcnetDecode::Ok) << c.name;
        EXPECT_EQ(command, c.command) << c.name;
        EXPECT_TRUE(data.empty()) << c.name;
    }
    const Bytes enable = EncodeCcnetRequest(kCcnetEnableBillTypes, {0, 0, 0xFC, 0, 0, 0});
    // Three header bytes, the command, six data bytes and two of CRC make 12, and the length byte
    // holds the same number.
    EXPECT_EQ(enable.size(), 12u);
    EXPECT_EQ(enable[2], 12);
}

TEST(CcnetFrame, StackedAnswer)
{
    // Length 7 is three header bytes, two of data and two of CRC. An answer has no command byte,
    // so its data begins with the state, 0x81.
    const Bytes frame{0x02, 0x03, 0x07, 0x81, 0x04, 0x70, 0x6C};
    EXPECT_EQ(EncodeCcnetAnswer({0x81, 0x04}), frame);
    Bytes data;
    ASSERT_EQ(DecodeCcnetAnswer(frame.data(), frame.size(), data), TCcnetDecode::Ok);
    EXPECT_EQ(data, (Bytes{0x81, 0x04}));
}

TEST(CcnetFrame, MalformedAnswers)
{
    struct Case {
        const char* name;
        Bytes frame;
        TCcnetDecode expected;
    };
    // The shortest frame has six bytes, so five are too few whatever they hold. The three CRC rows
    // are the valid stacked answer with one byte changed or two swapped; their length stays 7, so
    // the CRC alone refuses them.
    const Case cases[] = {
        {"empty", {}, TCcnetDecode::Short},
        {"five bytes", {0x02, 0x03, 0x06, 0x00, 0xC2}, TCcnetDecode::Short},
        {"CRC low byte changed", {0x02, 0x03, 0x07, 0x81, 0x04, 0x71, 0x6C}, TCcnetDecode::BadCrc},
        {"data changed", {0x02, 0x03, 0x07, 0x81, 0x05, 0x70, 0x6C}, TCcnetDecode::BadCrc},
        {"CRC bytes swapped", {0x02, 0x03, 0x07, 0x81, 0x04, 0x6C, 0x70}, TCcnetDecode::BadCrc},
        {"257 bytes", Bytes(257, 0x02), TCcnetDecode::TooLong},
    };
    for (const Case& c : cases) {
        // A marker byte: a failed decode must leave the caller's buffer as it was.
        Bytes data{0x42};
        EXPECT_EQ(DecodeCcnetAnswer(c.frame.data(), c.frame.size(), data), c.expected) << c.name;
        EXPECT_EQ(data, Bytes{0x42}) << c.name << ": data touched";
    }
    // SYNC, ADR and LNG are not the answer's judges: the CRC is.
    const Bytes foreign = EncodeCcnetAnswer({0x14});
    Bytes odd = foreign;
    odd[0] = 0x7E;
    // The CRC covers all but its own two bytes. It is worked out again after SYNC was changed,
    // since the old one would give BadCrc.
    const std::uint16_t crc = CcnetCrc(odd.data(), odd.size() - 2);
    odd[odd.size() - 2] = static_cast<std::uint8_t>(crc);
    odd[odd.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    Bytes data;
    EXPECT_EQ(DecodeCcnetAnswer(odd.data(), odd.size(), data), TCcnetDecode::Ok);
}

TEST(CcnetFrame, StateTexts)
{
    struct Case {
        const char* name;
        // Filled while the table is built, so that rejections and failures can share one loop.
        TCcnetStateText got;
        const char* text;
        std::uint8_t kind;
    };
    // Several codes may share a kind, as 0x60 and 0x93 share 4. An unknown code gives kind 1 and a
    // text that ends in the code in hex.
    const Case cases[] = {
        {"rejection 0x60", CcnetRejectionText(0x60), "Ошибка ввода купюры", 4},
        {"rejection 0x65", CcnetRejectionText(0x65), "Ошибка определения купюры", 5},
        {"rejection 0x66", CcnetRejectionText(0x66), "Ошибка проверки купюры", 6},
        {"rejection 0x68", CcnetRejectionText(0x68), "Ошибка запрещенного номинала купюры", 7},
        {"rejection 0x93", CcnetRejectionText(0x93), "Ошибка приема штрих-кода 2", 4},
        {"rejection 0x6B unknown", CcnetRejectionText(0x6B), "Неизвестная ошибка с кодом: 6B", 1},
        {"failure 0x5F", CcnetFailureText(0x5F), "Ошибка: датчик емкости не отвечает", 12},
        {"failure 0x57 unknown", CcnetFailureText(0x57), "Неизвестная ошибка с кодом: 57", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.text, c.text) << c.name;
        EXPECT_EQ(c.got.kind, c.kind) << c.name;
    }
}

}  // namespace
}  // namespace devices

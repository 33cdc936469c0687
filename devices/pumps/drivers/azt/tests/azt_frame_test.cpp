// AZT bytes: requests pinned to literal bytes for both versions, the
// answer reader over well-formed and malformed answers, and the refusal
// rules of each version.
#include "devices/pumps/drivers/azt/azt_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::azt {
namespace {

using pumps::testing::Bytes;

// Pins the AZT codec by tables: requests are compared byte for byte, answers are fed one byte at a
// time to a TAztAnswerReader, and extended fields go to text and back. A reader that ended on ACK,
// NAK or CAN is handed to AztResolve, which returns an answer or raises, depending on the version
// and on what the command allows. On the line a character travels as a pair with its seven-bit
// complement, and two ETX bytes and a check byte close the frame.
TEST(AztFrameTest, RequestsOnTheLine)
{
    struct Case {
        const char* name;
        const TAztVersion& version;
        int unit;
        char command;
        std::string data;
        bool plain;
        std::string expected;
    };
    // The check is the XOR of the characters and one 0x03, with 0x40 set; the complements do not
    // enter it. For unit 1 and '1' that is 0x21 ^ 0x31 ^ 0x03 = 0x13, sent as 0x53. Version 2.0
    // numbers these units in groups of fifteen told apart by the second byte: 16 is 0x07 with
    // 0x21, 17 is 0x07 with 0x22, 31 is 0x08 with 0x21. Unit 0 writes no address character, so the
    // command comes first.
    const Case cases[] = {
        {"status of unit 1", kAzt10, 1, '1', "", false, Bytes({0x7F, 0x02, 0x21, 0x5E, 0x31, 0x4E, 0x03, 0x03, 0x53})},
        {"status of unit 1, 2.0", kAzt20, 1, '1', "", false, Bytes({0x7F, 0x02, 0x21, 0x5E, 0x31, 0x4E, 0x03, 0x03, 0x53})},
        {"light on to all units", kAzt10, 0, 'W', "01", false,
         Bytes({0x7F, 0x02, 0x57, 0x28, 0x30, 0x4F, 0x31, 0x4E, 0x03, 0x03, 0x55})},
        {"light on to all units, 2.0", kAzt20, 0, 'W', "01", false,
         Bytes({0x7F, 0x02, 0x57, 0x28, 0x30, 0x4F, 0x31, 0x4E, 0x03, 0x03, 0x55})},
        {"unit 17 in 1.0", kAzt10, 17, '1', "", false, Bytes({0x7F, 0x07, 0x31, 0x4E, 0x31, 0x4E, 0x03, 0x03, 0x43})},
        {"unit 17 in 2.0", kAzt20, 17, '1', "", false, Bytes({0x7F, 0x07, 0x22, 0x5D, 0x31, 0x4E, 0x03, 0x03, 0x50})},
        {"unit 17 in 2.0 with the plain address", kAzt20, 17, '1', "", true,
         Bytes({0x7F, 0x07, 0x31, 0x4E, 0x31, 0x4E, 0x03, 0x03, 0x43})},
        {"unit 16 in 1.0", kAzt10, 16, '1', "", false, Bytes({0x7F, 0x07, 0x30, 0x4F, 0x31, 0x4E, 0x03, 0x03, 0x42})},
        {"unit 16 in 2.0", kAzt20, 16, '1', "", false, Bytes({0x7F, 0x07, 0x21, 0x5E, 0x31, 0x4E, 0x03, 0x03, 0x53})},
        {"unit 31 in 2.0", kAzt20, 31, '1', "", false, Bytes({0x7F, 0x08, 0x21, 0x5E, 0x31, 0x4E, 0x03, 0x03, 0x53})},
        // 0x21 ^ 0x51 ^ '0'..'5' (0x01) ^ 0x03 | 0x40
        {"six data pairs under the check", kAzt10, 1, 'Q', "012345", false,
         Bytes({0x7F, 0x02, 0x21, 0x5E, 0x51, 0x2E, 0x30, 0x4F, 0x31, 0x4E, 0x32, 0x4D, 0x33, 0x4C, 0x34, 0x4B, 0x35, 0x4A,
                0x03, 0x03, 0x72})},
        {"price 45.50 with four digits", kAzt10, 2, 'Q', AztDigits(4550, 4), false,
         Bytes({0x7F, 0x02, 0x22, 0x5D, 0x51, 0x2E, 0x34, 0x4B, 0x35, 0x4A, 0x35, 0x4A, 0x30, 0x4F, 0x03, 0x03, 0x74})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AztRequest(c.version, c.unit, c.command, c.data, c.plain), c.expected);
    }
}

TEST(AztFrameTest, CheckByteCoversEveryCharacter)
{
    // Flipping one bit of any character changes the check.
    const std::string characters = "!Q012345";
    const std::uint8_t check = AztCheck(characters);
    for (size_t i = 0; i < characters.size(); ++i) {
        std::string changed = characters;
        // 0x04 lies below 0x40, the bit the check sets whatever the characters are, so the flip
        // has to show: 0x72 becomes 0x76. A flip of 0x40 itself would be hidden by that set bit.
        changed[i] = static_cast<char>(changed[i] ^ 0x04);
        EXPECT_NE(AztCheck(changed), check) << i;
    }
}

TEST(AztFrameTest, FieldsAndUnitsOutOfRange)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // Values that do not fit raise instead of being cut. 100000 is one more than five digits hold,
    // the neighbour of the 99999 accepted below. Unit 95 would come out in 1.0 as 0x20 + 95 =
    // 0x7F, the byte that opens a request.
    const Case cases[] = {
        {"money 1 234 567.89 in six digits", [] { AztDigits(123456789, 6); }, "Too many digits"},
        {"negative value", [] { AztDigits(-1, 6); }, "Too many digits"},
        {"volume of six digits in five", [] { AztDigits(100000, 5); }, "Too many digits"},
        {"unit 95 in 1.0", [] { AztRequest(kAzt10, 95, '1', ""); }, "Bad pump number"},
        {"unit -1", [] { AztRequest(kAzt20, -1, '1', ""); }, "Bad pump number"},
        {"unit 151 in 2.0", [] { AztRequest(kAzt20, 151, '1', ""); }, "Bad pump number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached only when the call returns; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    EXPECT_EQ(AztDigits(99999, 5), "99999");
    EXPECT_EQ(AztDigits(7, 4), "0007");
}

struct ReadResult {
    TAztAnswerReader::Step step = TAztAnswerReader::Step::More;
    TAztAnswerReader reader;
    size_t used = 0;
};

// Feeds bytes until the reader reports something other than More, so bytes after the end of an
// answer are not consumed. Input that runs out first comes back with step More.
ReadResult ReadAll(const std::string& bytes)
{
    ReadResult r;
    for (char b : bytes) {
        // Counted before the feed, so the byte that ends the answer is included, and so is skipped
        // noise: two stray bytes and a six-byte answer make 8.
        ++r.used;
        r.step = r.reader.Feed(static_cast<std::uint8_t>(b));
        if (r.step != TAztAnswerReader::Step::More) break;
    }
    return r;
}

TEST(AztFrameTest, AnswersRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        TAztAnswerReader::Kind kind;
        std::string text;
        size_t used;
    };
    // An ACK ends the answer at its own byte, so the 0x02 behind it is left and used stays 1. An
    // empty text is still of kind Text, with check 0x03 | 0x40 = 0x43; only the kind tells it from
    // an ACK, whose text is empty too.
    const Case cases[] = {
        {"status 0", Bytes({0x02, 0x30, 0x4F, 0x03, 0x03, 0x73}), TAztAnswerReader::Kind::Text, "0", 6},
        {"noise before the answer is skipped", Bytes({0x7F, 0x55, 0x02, 0x31, 0x4E, 0x03, 0x03, 0x72}),
         TAztAnswerReader::Kind::Text, "1", 8},
        {"two characters", Bytes({0x02, 0x35, 0x4A, 0x56, 0x29, 0x03, 0x03, 0x40 | (0x35 ^ 0x56 ^ 0x03)}),
         TAztAnswerReader::Kind::Text, "5V", 8},
        {"empty text", Bytes({0x02, 0x03, 0x03, 0x43}), TAztAnswerReader::Kind::Text, "", 4},
        {"ACK", Bytes({0x06, 0x02}), TAztAnswerReader::Kind::Ack, "", 1},
        {"NAK", Bytes({0x15}), TAztAnswerReader::Kind::Nak, "", 1},
        {"CAN", Bytes({0x18}), TAztAnswerReader::Kind::Can, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadAll(c.bytes);
        EXPECT_EQ(r.step, TAztAnswerReader::Step::Done);
        EXPECT_EQ(r.reader.kind, c.kind);
        EXPECT_EQ(r.reader.text, c.text);
        EXPECT_EQ(r.used, c.used);
    }
}

TEST(AztFrameTest, MalformedAnswersRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
        TAztAnswerReader::Step step;
        std::string error;
        std::int32_t code;
    };
    // 129 pairs make 258 bytes after the STX with no ETX among them, enough to run past 256.
    std::string longBody = Bytes({0x02});
    for (int i = 0; i < 129; ++i) longBody += Bytes({0x30, 0x4F});
    // The right check for "1" is 0x31 ^ 0x03 | 0x40 = 0x72, so 0x70 fails, and 0x31 needs 0x4E
    // beside it, so 0x4F breaks the pair. A lone 0x32 before the ETX is reported as a wrong
    // length, not as a broken pair. A frame that merely stops stays at More; giving up on it is
    // left to whoever feeds the reader.
    const Case cases[] = {
        {"wrong check byte", Bytes({0x02, 0x31, 0x4E, 0x03, 0x03, 0x70}), TAztAnswerReader::Step::Failed,
         "ОШИБКА - несовпадение CRC", kAztErrCheck},
        {"broken pair", Bytes({0x02, 0x31, 0x4F, 0x03, 0x03, 0x72}), TAztAnswerReader::Step::Failed,
         "ОШИБКА - приняты испорченные данные", kAztErrOther},
        {"pair with the eighth bit", Bytes({0x02, 0xB1, 0x4E, 0x03}), TAztAnswerReader::Step::Failed,
         "ОШИБКА - приняты испорченные данные", kAztErrOther},
        {"single ETX", Bytes({0x02, 0x31, 0x4E, 0x03, 0x72}), TAztAnswerReader::Step::Failed,
         "ОШИБКА - принято 72 вместо ETX", kAztErrOther},
        {"odd length", Bytes({0x02, 0x31, 0x4E, 0x32, 0x03, 0x03, 0x72}), TAztAnswerReader::Step::Failed,
         "ОШИБКА - неправильная длина ответа", kAztErrLength},
        {"no ETX within 256 bytes", longBody, TAztAnswerReader::Step::Failed, "ОШИБКА - неправильная длина ответа",
         kAztErrLength},
        {"short answer", Bytes({0x02, 0x31, 0x4E, 0x03}), TAztAnswerReader::Step::More, "", kAztErrOther},
        {"only noise", Bytes({0x7F, 0x31, 0x4E}), TAztAnswerReader::Step::More, "", kAztErrOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadAll(c.bytes);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.reader.error, c.error);
        EXPECT_EQ(r.reader.code, c.code);
        // Neither a failed nor an unfinished answer may look usable: characters gathered before
        // the fault must not show up in text.
        EXPECT_NE(r.reader.kind, TAztAnswerReader::Kind::Text);
        EXPECT_TRUE(r.reader.text.empty());
    }
}

TEST(AztFrameTest, RefusalsByVersionAndCommand)
{
    struct Case {
        const char* name;
        const TAztVersion& version;
        std::uint8_t byte;
        // The flags after the command are allowNak, allowCan and expectAck, in that order.
        TAztAsk ask;
        bool raises;
        std::string answer;  // or the error text
        std::int32_t code;
    };
    // In 1.0 a NAK raises even when allowed, and an allowed CAN gives an empty string; in 2.0
    // either one, when allowed, comes back as its own byte for the caller to compare. The 2.0
    // errors begin with the unit number and carry code 3 or 5 where 1.0 gives -1.
    const Case cases[] = {
        {"ACK to a status request", kAzt10, kAck, {'1', false, false, false}, true, "ОШИБКА - неожиданное ACK", -1},
        {"ACK to a start", kAzt10, kAck, {'2', false, false, true}, false, "\x06", 0},
        {"NAK in 1.0", kAzt10, kNak, {'Q', true, false, true}, true, "ОШИБКА - команда Q отвергнута", -1},
        {"CAN refused in 1.0", kAzt10, kCan, {'2', false, false, true}, true, "ОШИБКА - команда 2 не может быть выполнена", -1},
        {"CAN allowed in 1.0 leaves no answer", kAzt10, kCan, {'3', false, true, true}, false, "", 0},
        {"ACK to a status request, 2.0", kAzt20, kAck, {'1', false, false, false}, true, "7: ОШИБКА - неожиданное ACK", 3},
        {"NAK allowed in 2.0", kAzt20, kNak, {'P', true, true, false}, false, "\x15", 0},
        {"NAK refused in 2.0", kAzt20, kNak, {'Q', false, false, true}, true, "7: ОШИБКА - команда Q отвергнута", 3},
        {"CAN allowed in 2.0", kAzt20, kCan, {'U', false, true, true}, false, "\x18", 0},
        {"CAN refused in 2.0", kAzt20, kCan, {'1', false, false, false}, true, "7: ОШИБКА - команда 1 не может быть выполнена", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAztAnswerReader reader;
        ASSERT_EQ(reader.Feed(c.byte), TAztAnswerReader::Step::Done);
        try {
            const std::string answer = AztResolve(c.version, reader, c.ask, 7);
            // Fails the case when a refusal was due but the call returned; the catch checks the
            // opposite mismatch.
            EXPECT_FALSE(c.raises);
            EXPECT_EQ(answer, c.answer);
        } catch (const core::EDriverError& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(std::string(e.what()), c.answer);
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
}

TEST(AztFrameTest, ExtendedFieldsWritten)
{
    struct Case {
        const char* name;
        std::vector<TAztField> fields;
        std::string expected;
    };
    // A or B gives the sign, then come the digits without trailing zeros, then C or D with a
    // positive or negative power of ten. 500.0 is 5 x 10^2, so A5C2; 12.345 is 12345 x 10^-3, so
    // A12345D3. In the presets the third field is 2 for money and 0 for volume.
    const Case cases[] = {
        {"500.00", {AztNumber(500.0)}, "A5C2"},
        {"12.345", {AztNumber(12.345)}, "A12345D3"},
        {"zero", {AztNumber(0)}, "A0"},
        {"2.0", {AztNumber(2.0)}, "A2"},
        {"negative 1.5", {AztNumber(-1.5)}, "B15D1"},
        {"money preset of 500.00", {AztNumber(500.0), AztNumber(0), AztNumber(2.0), AztNumber(0)}, "A5C2A0A2A0"},
        {"money preset of 12 000.00", {AztNumber(12000.0), AztNumber(0), AztNumber(2.0), AztNumber(0)}, "A12C3A0A2A0"},
        {"volume preset of 1 000 l", {AztNumber(1000.0), AztNumber(0), AztNumber(0), AztNumber(0)}, "A1C3A0A0A0"},
        {"tagged field", {TAztField{'Q', 8}}, "Q8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AztFieldsText(c.fields), c.expected);
        std::vector<TAztField> back;
        ASSERT_TRUE(AztParseFields(c.expected, back));
        EXPECT_EQ(back, c.fields);
    }
}

TEST(AztFrameTest, ExtendedFieldsRead)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::vector<TAztField> fields;
    };
    // Numbers are kept in ten-thousandths: A1 is 10000 and A25D1, which is 2.5, is 25000. Decimals
    // past the fourth are dropped, not rounded, so 0.123456 gives 1234. The exponent is checked
    // even when the digits are zero: A0C14 passes and A0C999999999999 does not. On the negative
    // side D22 passes and D23 is refused.
    const Case cases[] = {
        {"running volume last", "A1A25D1", true, {{kAztNumberTag, 10000}, {kAztNumberTag, 25000}}},
        {"three empty numbers", "GA7", true, {{kAztNumberTag, 0}, {kAztNumberTag, 0}, {kAztNumberTag, 0}, {kAztNumberTag, 70000}}},
        {"eleven empty numbers", "O", true, std::vector<TAztField>(11, TAztField{})},
        {"beyond four decimals", "A123456D6", true, {{kAztNumberTag, 1234}}},
        {"number without digits", "A", false, {}},
        {"exponent without digits", "A5C", false, {}},
        {"tag without digits", "Q", false, {}},
        {"nineteen digits", "A1234567890123456789", false, {}},
        {"exponent past the range", "A9C30", false, {}},
        {"zero with an exponent of twelve digits", "A0C999999999999", false, {}},
        {"zero with a negative exponent of eighteen digits", "A0D999999999999999", false, {}},
        {"zero with an exponent of eighteen digits", "B0C999999999999999", false, {}},
        {"zero with the largest exponent", "A0C14", true, {{kAztNumberTag, 0}}},
        {"the smallest negative exponent", "A5D22", true, {{kAztNumberTag, 0}}},
        {"a negative exponent past the range", "A5D23", false, {}},
        {"a large exponent", "A1C12", true, {{kAztNumberTag, 10000000000000000}}},
        {"control character", std::string("A1\x01"), false, {}},
        {"space", "A1 A2", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TAztField> fields;
        EXPECT_EQ(AztParseFields(c.text, fields), c.ok);
        if (c.ok) {
            EXPECT_EQ(fields, c.fields);
        }
    }
}

}  // namespace
}  // namespace pumps::azt

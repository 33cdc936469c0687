// The Compac CNG messages: address characters, checksums, numbers and
// requests pinned as literal text, the data blocks, the answer checks, the
// reading of a message from the line, and malformed input of every kind.
#include "devices/pumps/drivers/compac/compac_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::compac {
namespace {

TEST(CompacCodec, AddressCharacters)
{
    // From 1 to 16 the character is "0" plus the address, which runs past "9" into ":" and ends at
    // "@". Address 0 breaks the pattern with "!", and 17 is the first value that has to throw.
    const std::pair<int, char> cases[] = {{0, '!'}, {1, '1'}, {9, '9'}, {10, ':'}, {15, '?'}, {16, '@'}};
    for (const auto& [address, ch] : cases) EXPECT_EQ(AddressChar(address), ch) << address;
    EXPECT_THROW(AddressChar(17), ECompacData);
    EXPECT_THROW(AddressChar(-1), ECompacData);
}

TEST(CompacCodec, RequestsAsLiteralText)
{
    struct Case {
        int address;
        char mode;
        char auth;
        char command;
        const char* data;
        const char* bytes;
    };
    // The character before CR LF is the check over everything after "*T". For ":H3Q" the sum is
    // 262, its low six bits are 6, and inverted they are 57, which gives "i".
    const Case cases[] = {
        {1, 'H', '3', 'Q', "", "*T1H3Q2\r\n"},
        {10, 'H', '3', 'Q', "", "*T:H3Qi\r\n"},
        {0, 'H', '3', 'Q', "", "*T!H3QB\r\n"},
        {1, 'H', '8', 'G', "G2341", "*T1H8GG2341f\r\n"},
        {1, 'H', '1', 'q', "l05000%", "*T1H1ql05000%N\r\n"},
        {1, 'H', '1', '$', "$005", "*T1H1$$005h\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Request(c.address, c.mode, c.auth, c.command, c.data), c.bytes);
    }
}

TEST(CompacCodec, NumbersByTheMostSignificantDigitRule)
{
    struct Case {
        std::int64_t value;
        int width;
        const char* text;  // nullptr: does not fit
    };
    // A number may have one digit more than its width, and that digit goes last: 500 in width 2 is
    // "005", 1234 in width 3 is "2341". One digit beyond that, or a negative value, has to throw
    // rather than be cut.
    const Case cases[] = {
        {1234, 3, "2341"}, {105, 3, "105%"},    {5, 3, "005%"},      {999, 3, "999%"},
        {9999, 3, "9999"}, {10000, 3, nullptr}, {5000, 5, "05000%"}, {500, 2, "005"},
        {0, 2, "00%"},     {99, 2, "99%"},      {1000, 2, nullptr},  {-1, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.width));
        if (c.text == nullptr)
            EXPECT_THROW(EncodeNumber(c.value, c.width), ECompacData);
        else
            EXPECT_EQ(EncodeNumber(c.value, c.width), c.text);
    }
}

TEST(CompacCodec, DataBlocks)
{
    struct Case {
        const char* data;
        std::map<std::string, std::string> blocks;
    };
    // A block closed by its leading digit has no "%", so in "C2341L05000%" the next block starts
    // right after the "1". "E1:%" and "EFF%" show that both spellings of the hexadecimal digits
    // are read. In "tF3412P0100%" the halves are swapped back to 1234 and 0001, giving 4660 and 1.
    // The "y" value keeps its leading zeros while "L" loses them.
    const Case cases[] = {
        {"$500%C2341L05000%", {{"$", "500"}, {"C", "1234"}, {"L", "5000"}}},
        {"G105%D123456", {{"G", "105"}, {"D", "612345"}}},
        {"E1:%", {{"E", "26"}}},
        {"EFF%", {{"E", "255"}}},
        {"tF3412P0100%", {{"tF", "4660"}, {"tP", "1"}}},
        {"K12XQ123%y012345%", {{"K", "12X"}, {"Q", "123"}, {"y", "012345"}}},
        {"o1234567801%", {{"o", "1234567801"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ParseBlocks(c.data), c.blocks);
    }
}

TEST(CompacCodec, MalformedDataBlocks)
{
    struct Case {
        const char* data;
        const char* message;
    };
    const Case cases[] = {
        {"$12", "malformed data blocks"},       {"C123", "malformed data blocks"},
        {"D1234", "malformed data blocks"},     {"L12a45%", "malformed data blocks"},
        {"K1", "malformed data blocks"},        {"Q123", "end of data block not found"},
        {"E12", "end of data block not found"}, {"EG1%", "bad hexadecimal value"},
        {"E%", "bad hexadecimal value"},        {"tX1234%", "malformed data blocks"},
        {"tF12%", "malformed data blocks"},     {"tF12zz%", "bad hexadecimal value"},
        {"C12x%", "malformed data blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // The message is compared as well as the type, because a missing end, a bad hexadecimal
        // value and a broken layout share one exception class. A call that returns is recorded as
        // a failure and the loop goes on.
        try {
            ParseBlocks(c.data);
            ADD_FAILURE() << "parsed";
        } catch (const ECompacData& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CompacCodec, AnswerChecks)
{
    // Flags 'V' = 59 + 27: idle, nozzle stowed, hose code 3 (hose 1).
    struct Case {
        const char* name;
        std::string message;
        int address;
        AnswerFault fault;
    };
    // Address 40 has to come back as a fault although AddressChar throws beyond 16. The direction
    // letter is outside the sum, so "*T" keeps the valid check "P". The last case lost its closing
    // "%" but kept the check "I" of the whole message, so the checksum is reported ahead of the
    // broken block.
    const Case cases[] = {
        {"good", "*F1V0H30C500%P\r\n", 1, AnswerFault::None},
        {"good without CR LF", "*F1V0H30M", 1, AnswerFault::None},
        {"direction", "*T1V0H30C500%P", 1, AnswerFault::BadDirection},
        {"address", "*F1V0H30C500%P", 2, AnswerFault::BadAddress},
        {"address out of range", "*F1V0H30C500%P", 40, AnswerFault::BadAddress},
        {"checksum", "*F1V0H30C500%Q", 1, AnswerFault::BadChecksum},
        {"short", "*F1V0H", 1, AnswerFault::Short},
        {"no star", "F1V0H30C500%P", 1, AnswerFault::Short},
        {"empty", "", 1, AnswerFault::Short},
        {"broken block", "*F1V0H30$500%L05000I", 1, AnswerFault::BadChecksum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCompacAnswer a;
        EXPECT_EQ(DecodeAnswer(c.message, c.address, a), c.fault);
    }
    TCompacAnswer a;
    // "V" less 59 is 27: bits 0 and 1 are set, bit 2 is clear and the upper bits hold 3. That
    // makes it idle and stowed with the display not zeroed. Number returns its second argument for
    // a block that is absent, as for "X".
    ASSERT_EQ(DecodeAnswer("*F1V0H30$500%L05000%I", 1, a), AnswerFault::None);
    EXPECT_EQ(a.Hose, 1);
    EXPECT_TRUE(a.Idle);
    EXPECT_TRUE(a.NozzleStowed);
    EXPECT_FALSE(a.DisplayZeroed);
    EXPECT_EQ(a.Status, '0');
    EXPECT_EQ(a.Mode, 'H');
    EXPECT_EQ(a.Auth, '3');
    EXPECT_EQ(a.Number("$", -1), 500);
    EXPECT_EQ(a.Number("L", -1), 5000);
    EXPECT_EQ(a.Number("X", -1), -1);
    // A block that breaks its rule behind a good checksum (the checksum is
    // pinned by the requests above).
    const std::string body = "1V0H30Q12";
    TCompacAnswer b;
    // "Q12" has no closing "%". With the check computed for exactly this body, the block parser is
    // the stage left to refuse it.
    EXPECT_EQ(DecodeAnswer("*F" + body + Checksum(body), 1, b), AnswerFault::BadBlocks);
}

TEST(CompacCodec, PriceFormats)
{
    // The ending of the block counts down: 00 is three decimals and 03 is none. An unknown ending,
    // a short block or an empty one falls back to two.
    const std::pair<const char*, int> cases[] = {
        {"1234567800", 3}, {"1234567801", 2}, {"1234567802", 1}, {"1234567803", 0},
        {"1234567807", 2}, {"12345678", 2},   {"", 2},           {"12345678xx", 2},
    };
    for (const auto& [block, decimals] : cases) EXPECT_EQ(PriceDecimalsFromFormat(block), decimals) << block;
}

TEST(CompacCodec, ReadingAMessageFromTheLine)
{
    struct Case {
        const char* name;
        std::string line;
        std::string message;
        bool any;
    };
    // The message comes back without its CR LF. The flag separates a silent line from one that
    // carried something unusable: noise and an unfinished message both give an empty string with
    // the flag set. After a stray LF or a second CR the part read so far is dropped and the next
    // star begins anew.
    const Case cases[] = {
        {"plain", "*F1V0H30M\r\n", "*F1V0H30M", true},
        {"noise before the star", "\x01xx*F1V0H30M\r\n", "*F1V0H30M", true},
        {"LF without CR starts again", "*F1V\n*F1V0H30M\r\n", "*F1V0H30M", true},
        {"a second CR starts again", "*F1V\r\r*F1V0H30M\r\n", "*F1V0H30M", true},
        {"no end", "*F1V0H30M", "", true},
        {"noise only", std::string(600, 'x'), "", true},
        {"nothing", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A port for each case, so bytes left unread by one cannot leak into the next.
        pumps::testing::ScriptPort port;
        port.Inject(c.line);
        bool any = false;
        EXPECT_EQ(ReadMessage(port, 10, 10, any), c.message);
        EXPECT_EQ(any, c.any);
    }
}

}  // namespace
}  // namespace pumps::compac

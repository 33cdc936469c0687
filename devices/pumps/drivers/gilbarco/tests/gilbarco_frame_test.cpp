// The Gilbarco two-wire bytes against hand-worked literal blocks and
// answers, and every decoder against malformed answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/drivers/gilbarco/gilbarco_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::gilbarco {
namespace {

using pumps::testing::Bytes;

std::string AsString(const Words& w)
{
    return std::string(w.begin(), w.end());
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    static const char* const kDigits = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

TEST(GilbarcoFrameTest, CommandBytes)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        int address;
        int expected;
    };
    const Case cases[] = {
        {"status to 5", kCmdStatus, 5, 0x05},
        {"data next to 10", kCmdDataNext, 10, 0x2A},
        {"running amount to 3", kCmdRunningAmount, 3, 0x63},
        {"stop to 16 keeps the low nibble", kCmdStop, 16, 0x30},
        {"totals to 15", kCmdTotals, 15, 0x5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandByte(c.command, c.address), c.expected);
    }
}

TEST(GilbarcoFrameTest, BlocksOnTheLine)
{
    struct Case {
        const char* name;
        Words words;
        std::string line;
    };
    const Case cases[] = {
        {"price level 2 selection", PriceLevelBlock(5), Bytes({0xFF, 0xEC, 0xF5, 0xFB, 0xE5, 0xF0})},
        {"price level 1 selection", PriceLevelBlock(4), Bytes({0xFF, 0xEC, 0xF4, 0xFB, 0xE6, 0xF0})},
        {"lifted-nozzle query", LiftedNozzleQuery(),
         Bytes({0xFF, 0xE9, 0xFE, 0xE0, 0xE1, 0xE0, 0xFB, 0xEE, 0xF0})},
        // 12.34 on grade 1, level 2: digits least significant first.
        {"price 1234 grade 1 level 2", PriceBlock(2, 1, 1234),
         Bytes({0xFF, 0xE5, 0xF5, 0xF6, 0xE0, 0xF7, 0xE4, 0xE3, 0xE2, 0xE1, 0xFB, 0xE5, 0xF0})},
        {"price 5000 grade 3 level 1", PriceBlock(1, 3, 5000),
         Bytes({0xFF, 0xE5, 0xF4, 0xF6, 0xE2, 0xF7, 0xE0, 0xE0, 0xE0, 0xE5, 0xFB, 0xE9, 0xF0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(FrameBlock(c.words)), Hex(c.line));
    }
}

TEST(GilbarcoFrameTest, PresetBlocks)
{
    struct Case {
        const char* name;
        PresetRequest request;
        std::string words;
    };
    PresetRequest money1;
    money1.byMoney = true;
    money1.amount = 50000;
    PresetRequest money1six = money1;
    money1six.sixDigits = true;
    money1six.amount = 123456;
    PresetRequest volume1;
    volume1.amount = 200;
    PresetRequest volume1n3 = volume1;
    volume1n3.nozzle = 3;
    PresetRequest volume1nn = volume1;
    volume1nn.noGrade = true;
    PresetRequest money2;
    money2.version = 2;
    money2.byMoney = true;
    money2.amount = 50000;
    PresetRequest volume2 = volume1;
    volume2.version = 2;
    volume2.level = 4;
    volume2.grade = true;
    volume2.nozzle = 2;
    PresetRequest money2alt = money2;
    money2alt.grade = true;
    money2alt.alt = true;
    money2alt.ownNozzle = 6;
    money2alt.level = 5;
    const Case cases[] = {
        {"version 1 money, five digits", money1, Bytes({0xE6, 0xF2, 0xF8, 0xE0, 0xE0, 0xE0, 0xE0, 0xE5})},
        {"version 1 money, six digits", money1six, Bytes({0xE5, 0xF2, 0xF8, 0xE6, 0xE5, 0xE4, 0xE3, 0xE2, 0xE1})},
        {"version 1 volume, nozzle 1", volume1,
         Bytes({0xE2, 0xF1, 0xF4, 0xF6, 0xE1, 0xE3, 0xF8, 0xE0, 0xE0, 0xE2, 0xE0, 0xE0})},
        {"version 1 volume, nozzle 3 skips a grade word", volume1n3,
         Bytes({0xE2, 0xF1, 0xF4, 0xF6, 0xE4, 0xE3, 0xF8, 0xE0, 0xE0, 0xE2, 0xE0, 0xE0})},
        {"version 1 volume without grade", volume1nn, Bytes({0xE2, 0xF1, 0xF4, 0xE3, 0xF8, 0xE0, 0xE0, 0xE2, 0xE0, 0xE0})},
        {"version 2 money: first word counts eight words", money2,
         Bytes({0xE6, 0xF2, 0xF8, 0xE0, 0xE0, 0xE0, 0xE0, 0xE5})},
        {"version 2 volume with level and grade", volume2,
         Bytes({0xE3, 0xF1, 0xF4, 0xF6, 0xE1, 0xF8, 0xE0, 0xE0, 0xE2, 0xE0, 0xE0})},
        {"version 2 money with the alt mask of nozzle 6", money2alt,
         Bytes({0xE2, 0xF2, 0xF5, 0xF6, 0xE0, 0xE2, 0xF8, 0xE0, 0xE0, 0xE0, 0xE0, 0xE5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(AsString(PresetBlock(c.request))), Hex(c.words));
    }
}

TEST(GilbarcoFrameTest, NumbersAndRounding)
{
    struct Case {
        const char* name;
        std::int64_t in;
        std::int64_t tens;
    };
    const Case cases[] = {
        {"8642 down", 8642, 8640}, {"8645 up", 8645, 8650}, {"zero", 0, 0}, {"9 up", 9, 10}, {"4 down", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoundToTens(c.in), c.tens);
    }
    const std::string running = Bytes({0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE0});
    EXPECT_EQ(DigitsValue(reinterpret_cast<const std::uint8_t*>(running.data()), 6), 43210);
    const std::string bad = Bytes({0xE0, 0xE1, 0xEA, 0xE3, 0xE4, 0xE0});
    EXPECT_FALSE(DigitsValue(reinterpret_cast<const std::uint8_t*>(bad.data()), 6).has_value());
    EXPECT_TRUE(FitsDigits(9999, 4));
    EXPECT_FALSE(FitsDigits(10000, 4));
    EXPECT_FALSE(FitsDigits(-1, 4));
}

// A transaction answer of nozzle 2 with 12 345 ml.
std::string Transaction()
{
    std::string t(kTransactionLength, static_cast<char>(0xE0));
    t[9] = static_cast<char>(0xE1);
    const int digits[] = {5, 4, 3, 2, 1, 0};
    for (int i = 0; i < 6; ++i) t[static_cast<size_t>(17 + i)] = static_cast<char>(0xE0 | digits[i]);
    t[31] = static_cast<char>(CheckWord(reinterpret_cast<const std::uint8_t*>(t.data()), 31));
    return t;
}

TEST(GilbarcoFrameTest, TransactionAnswers)
{
    struct Case {
        const char* name;
        std::string bytes;
        AnswerError error;
    };
    std::string badCheck = Transaction();
    badCheck[31] = static_cast<char>(badCheck[31] ^ 0x01);
    std::string nonDigit = Transaction();
    nonDigit[18] = static_cast<char>(0xEC);
    nonDigit[31] = static_cast<char>(CheckWord(reinterpret_cast<const std::uint8_t*>(nonDigit.data()), 31));
    std::string lastByteIgnored = Transaction();
    lastByteIgnored[32] = static_cast<char>(0x55);
    const Case cases[] = {
        {"good", Transaction(), AnswerError::None},
        {"byte 32 is not tested", lastByteIgnored, AnswerError::None},
        {"wrong check word", badCheck, AnswerError::Check},
        {"a volume nibble that is no digit", nonDigit, AnswerError::BadData},
        {"short", Transaction().substr(0, 20), AnswerError::BadData},
        {"empty", std::string(), AnswerError::BadData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionData data;
        EXPECT_EQ(DecodeTransaction(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), data), c.error);
        if (c.error == AnswerError::None) {
            EXPECT_EQ(data.nozzle, 2);
            EXPECT_EQ(data.volume, 12350);
        }
    }
}

// A totals answer of the grades (code, total in 0.01 l).
std::string Totals(const std::vector<std::pair<int, std::int64_t>>& grades)
{
    std::string t(1, static_cast<char>(0xFF));
    for (const auto& [code, total] : grades) {
        std::string block(kTotalsBlockLength, static_cast<char>(0xE0));
        block[1] = static_cast<char>(0xE0 | code);
        std::int64_t v = total;
        for (int i = 0; i < 8; ++i) {
            block[static_cast<size_t>(3 + i)] = static_cast<char>(0xE0 | (v % 10));
            v /= 10;
        }
        t += block;
    }
    t += static_cast<char>(0xFB);
    t += static_cast<char>(CheckWord(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
    t += static_cast<char>(0xE0);
    return t;
}

TEST(GilbarcoFrameTest, TotalsAnswers)
{
    struct Case {
        const char* name;
        std::string bytes;
        TotalsDecoder::Step last;
        size_t used;
        size_t grades;
    };
    const std::string two = Totals({{0, 12345678}, {1, 42}});
    std::string badCheck = two;
    badCheck[62] = static_cast<char>(badCheck[62] ^ 0x01);
    std::string badStart = two;
    badStart[0] = static_cast<char>(0xFE);
    std::string nonDigit = two;
    nonDigit[5] = static_cast<char>(0xEF);
    std::vector<std::pair<int, std::int64_t>> many;
    for (int i = 0; i < 17; ++i) many.push_back({i & 0x0F, i});
    const Case cases[] = {
        {"two grades are 64 bytes", two, TotalsDecoder::Step::Done, 64, 2},
        {"no grade", Totals({}), TotalsDecoder::Step::Done, 4, 0},
        {"wrong check word", badCheck, TotalsDecoder::Step::BadCheck, 64, 2},
        {"no leading FF", badStart, TotalsDecoder::Step::BadStart, 1, 0},
        {"a total nibble that is no digit", nonDigit, TotalsDecoder::Step::BadData, 31, 0},
        {"more blocks than grade codes", Totals(many), TotalsDecoder::Step::BadData, 1 + 16 * 30 + 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TotalsDecoder d;
        TotalsDecoder::Step step = TotalsDecoder::Step::More;
        size_t used = 0;
        for (char b : c.bytes) {
            ++used;
            step = d.Feed(static_cast<std::uint8_t>(b));
            if (step != TotalsDecoder::Step::More) break;
        }
        EXPECT_EQ(step, c.last);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(d.Grades().size(), c.grades);
    }
    TotalsDecoder d;
    for (char b : two) d.Feed(static_cast<std::uint8_t>(b));
    ASSERT_EQ(d.Grades().size(), 2u);
    EXPECT_EQ(d.Grades()[0].code, 0);
    EXPECT_EQ(d.Grades()[0].volume, 123456780);
    EXPECT_EQ(d.Grades()[1].code, 1);
    EXPECT_EQ(d.Grades()[1].volume, 420);
}

TEST(GilbarcoFrameTest, LiftedNozzleAnswer)
{
    std::string a(kLiftedAnswerLength, static_cast<char>(0xE0));
    a[14] = static_cast<char>(0xE3);
    EXPECT_EQ(LiftedNozzleOf(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()), 3);
    EXPECT_EQ(LiftedNozzleOf(reinterpret_cast<const std::uint8_t*>(a.data()), 14), 0);
}

}  // namespace
}  // namespace pumps::gilbarco

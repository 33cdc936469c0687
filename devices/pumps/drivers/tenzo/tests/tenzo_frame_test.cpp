// Tenzo scale bytes pinned: the Modbus CRC low byte first, the log read
// with FF FF, the 16-bit price, unit steps, phases, and malformed answers.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/tenzo/tenzo_frame.h"

namespace pumps::tenzo {
namespace {

TEST(TenzoFrameTest, RequestsCarryTheirBytes)
{
    // The last two bytes are the CRC, low byte first: for 01 20 it is 0xF801, sent as 01 F8.
    EXPECT_EQ(EncodeRequest(1, kCmdStatus), (Bytes{0x01, 0x20, 0x01, 0xF8}));
    EXPECT_EQ(EncodeRequest(2, kCmdStatus), (Bytes{0x02, 0x20, 0x01, 0x08}));
    EXPECT_EQ(EncodeRequest(1, kCmdScales), (Bytes{0x01, 0x42, 0x80, 0x11}));
    // The log read always goes with FF FF.
    EXPECT_EQ(LogReadRequest(1), (Bytes{0x01, 0x1E, 0xFF, 0xFF, 0x60, 0x6E}));
    Bytes price;
    // The price goes high byte first, unlike the CRC: 5000 is 0x1388, sent as 13 88. Two bytes
    // hold at most 65535, so 65536 and a negative price are refused rather than truncated.
    ASSERT_TRUE(PriceRequest(1, 5000, price));
    EXPECT_EQ(price, (Bytes{0x01, 0x24, 0x13, 0x88, 0x4C, 0x85}));
    ASSERT_TRUE(PriceRequest(1, 65535, price));
    EXPECT_FALSE(PriceRequest(1, 65536, price));
    EXPECT_FALSE(PriceRequest(1, -1, price));
    // The customary check input for CRC algorithms, nine characters without a terminating zero;
    // 0x4B37 is the known CRC-16/Modbus result.
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc(check, sizeof check), 0x4B37);
}

TEST(TenzoFrameTest, UnitStepsAndPhases)
{
    // Steps go 1, 2, 5 within each power of ten, so unit 18 is 10^6 and unit 20 is 5 * 10^6. The
    // codes 21 and -1 give 0.
    const struct {
        int unit;
        std::int64_t step;
    } steps[] = {{0, 1}, {1, 2}, {2, 5}, {3, 10}, {4, 20}, {5, 50}, {18, 1000000}, {20, 5000000}, {21, 0}, {-1, 0}};
    for (const auto& s : steps) EXPECT_EQ(UnitStep(s.unit), s.step) << s.unit;
    TScalesRecord r;
    r.unit = 4;
    r.weight = 150;
    // Unit 4 has a step of 20, so a raw weight of 150 is 3000.
    EXPECT_EQ(r.Grams(), 3000);
    // Indexed by status code: 7 gives phase 2, 13 gives 5 and 14 gives 4. Code 15 has no entry and
    // returns the second argument.
    const int phases[] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 3, 3, 3, 3, 5, 4};
    for (int s = 0; s <= 14; ++s) EXPECT_EQ(Phase(static_cast<std::uint8_t>(s), 0), phases[s]) << s;
    EXPECT_EQ(Phase(15, 3), 3);
    EXPECT_EQ(StatusText(11), "Налив");
    EXPECT_EQ(StatusText(20), "статус ?, код 20");
    EXPECT_EQ(ErrorText(6), "превышение веса струбцины");
    EXPECT_EQ(ErrorText(11), "Ошибка 11");
    EXPECT_EQ(ErrorAnswerText(518), "Устройство занято");
    EXPECT_EQ(ErrorAnswerText(519), "Нет данных");
    EXPECT_EQ(ErrorAnswerText(520), "Ошибка 8");
}

// Frames are sealed with the same Crc the decoder is tested with, so a wrong checksum routine
// would only show in the literal bytes of RequestsCarryTheirBytes.
Bytes WithCrc(Bytes f)
{
    const std::uint16_t c = Crc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(c & 0xFF));
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    return f;
}

TEST(TenzoFrameTest, MalformedAnswersAreRefused)
{
    const Bytes status = WithCrc({1, 32, 11, 0, 1});
    Bytes badCrc = status;
    // One flipped bit keeps the length right, so the refusal can only come from the CRC.
    badCrc.back() ^= 1;
    const struct {
        const char* what;
        Bytes bytes;
        TAnswerResult result;
        size_t dataSize;
    } cases[] = {
        {"status", status, TAnswerResult::Ok, 3},
        {"error answer", WithCrc({1, 0xA0, 6}), TAnswerResult::Ok, 1},
        {"version text", WithCrc({1, 1, 'v', '1', 0}), TAnswerResult::Ok, 3},
        {"empty", {}, TAnswerResult::Short, 0},
        {"address only", {1}, TAnswerResult::Short, 0},
        {"another scale", WithCrc({2, 32, 11, 0, 1}), TAnswerResult::ForeignAddress, 0},
        {"status cut", Bytes(status.begin(), status.end() - 1), TAnswerResult::Short, 0},
        {"status without data", WithCrc({1, 32}), TAnswerResult::Short, 0},
        {"bad CRC", badCrc, TAnswerResult::BadCrc, 0},
        {"text without its zero", {1, 1, 'v', '1'}, TAnswerResult::NoTextEnd, 0},
        {"log record cut", WithCrc(Bytes{1, 30, 0, 0, 0}), TAnswerResult::Short, 0},
    };
    for (const auto& c : cases) {
        TTenzoAnswer a;
        const std::vector<std::uint8_t> exact = c.bytes;
        EXPECT_EQ(DecodeAnswer(exact.data(), static_cast<int>(exact.size()), 1, 32, a), c.result) << c.what;
        // A refused answer must leave no data behind.
        EXPECT_EQ(a.data.size(), c.dataSize) << c.what;
    }
    TStatusRecord s;
    // One byte fewer than the three data bytes of the good status answer above.
    EXPECT_FALSE(ReadStatus({1, 2}, s));
    TScalesRecord r;
    EXPECT_FALSE(ReadScales({4, 0, 1, 1, 0, 150, 0}, r));
    std::uint16_t result = 0;
    EXPECT_FALSE(ReadLogResult(Bytes(13, 0), result));
}

}  // namespace
}  // namespace pumps::tenzo

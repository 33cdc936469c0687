// GASCOMM message bytes: pinned encodings of every message sent, the
// reports decoded from answers, and answers refused for their form.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/aspo/aspo_frame.h"

namespace pumps::aspo {
namespace {

// The code and the two data bytes alone; the start byte and the CR are added by Encode and tested
// separately.
std::string Hex(const TAspoMessage& m)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", m.code, m.b2, m.b3);
    return text;
}

TEST(AspoFrameTest, MessagesCarryTheirBytes)
{
    struct Case {
        const char* what;
        TAspoMessage message;
        const char* bytes;
    };
    // Numbers travel as decimal digits in hex form. A leading digit that finds no room goes into
    // the low nibble of the code: price 12345 for nozzle 2 is 61 23 45, and 123450 ml, or 123.45
    // l, is E1 23 45.
    const Case cases[] = {
        {"price 45.50 nozzle 1", PriceMessage(1, 4550), "20 45 50"},
        {"price 123.45 nozzle 2", PriceMessage(2, 12345), "61 23 45"},
        {"price nozzle 3", PriceMessage(3, 999), "90 09 99"},
        {"price nozzle 4", PriceMessage(4, 100), "10 01 00"},
        {"price nozzle 5", PriceMessage(5, 99999), "A9 99 99"},
        {"money first", MoneyPreset(123456)[0], "7C 12 34"},
        {"money second", MoneyPreset(123456)[1], "FC 34 56"},
        {"volume first", VolumePreset(25000)[0], "7B 00 00"},
        {"volume second", VolumePreset(25000)[1], "E0 25 00"},
        {"volume above 100 l first", VolumePreset(123450)[0], "7B 01 00"},
        {"volume above 100 l second", VolumePreset(123450)[1], "E1 23 45"},
        {"unlimited", UnlimitedPreset(), "E9 99 99"},
        {"counter first", CounterSet(1, 12345678)[0], "B1 12 34"},
        {"counter second", CounterSet(1, 12345678)[1], "B2 56 78"},
        {"counter nozzle 3 first", CounterSet(3, 5)[0], "B5 00 00"},
        {"counter nozzle 3 second", CounterSet(3, 5)[1], "B6 00 05"},
        {"counter request", CounterRequest(2), "5B 20 00"},
        {"decimals query", DecimalsQuery(), "51 0C 00"},
        {"decimals set", DecimalsSet(0x22), "51 0C 22"},
        {"enabled", EnabledNozzles(0x05), "51 59 05"},
        {"reset", ResetMessage(), "45 00 00"},
        {"authorise", AuthoriseMessage(), "59 00 00"},
        {"idle", IdleMessage(), "00 00 00"},
    };
    // The left side is a std::string, so the texts are compared and not the pointers.
    for (const Case& c : cases) EXPECT_EQ(Hex(c.message), c.bytes) << c.what;
}

TEST(AspoFrameTest, EncodeFramesTheMessage)
{
    // The length is spelled out because the idle message below holds zero bytes, and both are
    // written the same way.
    EXPECT_EQ(Encode(kStartRS, PriceMessage(1, 4550)), std::string("\x1E\x20\x45\x50\x0D", 5));
    EXPECT_EQ(Encode(kStartGS, IdleMessage()), std::string("\x1D\x00\x00\x00\x0D", 5));
}

TEST(AspoFrameTest, ValuesBeyondTheirFieldsAreRefused)
{
    struct Case {
        const char* what;
        // The call is kept in a function so that it runs inside EXPECT_THROW and not while the
        // table is built.
        std::function<void()> build;
    };
    // Each value lies just beyond its field. 160000 money units would need 16 in a nibble, and
    // 100000 as a price has a sixth digit.
    const Case cases[] = {
        {"price of six digits", [] { PriceMessage(1, 100000); }},
        {"negative price", [] { PriceMessage(1, -1); }},
        {"nozzle 6 price", [] { PriceMessage(6, 100); }},
        {"nozzle 0 price", [] { PriceMessage(0, 100); }},
        {"dose above 999.99 l", [] { VolumePreset(1000000); }},
        {"money above the code's nibble", [] { MoneyPreset(160000); }},
        {"counter of nine digits", [] { CounterSet(1, 100000000); }},
        {"counter of nozzle 6", [] { CounterRequest(6); }},
    };
    for (const Case& c : cases) EXPECT_THROW(c.build(), core::EDriverError) << c.what;
    // The limits themselves are still accepted, so the checks refuse nothing that fits.
    EXPECT_NO_THROW(MoneyPreset(kMaxMoneyUnits));
    EXPECT_NO_THROW(VolumePreset(kMaxDoseMl));
}

TEST(AspoFrameTest, DecimalsCodesAndPriceScale)
{
    // The scale brings a price to hundredths: without decimals 45 becomes 4500, with one decimal
    // 455 becomes 4550. Unknown counts of decimals have the code -1.
    const struct {
        int decimals;
        int code;
        std::int64_t scale;
    } cases[] = {{0, 0x02, 100}, {1, 0x12, 10}, {2, 0x22, 1}, {3, 0x33, 1}, {4, -1, 1}, {-1, -1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalsCode(c.decimals), c.code) << c.decimals;
        // For the rows without a code the scale is a filler and is not compared.
        if (c.code >= 0) {
            EXPECT_EQ(PriceScale(c.decimals), c.scale) << c.decimals;
        }
    }
}

TEST(AspoFrameTest, ReportsFromAnswerParts)
{
    // The hundreds of litres stand in both parts, as 01 in the first and as the low nibble of E1
    // in the second; 23 45 adds 23.45 l.
    EXPECT_EQ(ReportedVolume({0x7B, 0x01, 0}, {0xE1, 0x23, 0x45}), 123450);
    EXPECT_EQ(ReportedVolume({0x7B, 0x00, 0}, {0xE0, 0x02, 0x70}), 2700);
    // The middle digits 34 are sent twice and must be counted once.
    EXPECT_EQ(ReportedAmount({0x7C, 0x12, 0x34}, {0xFC, 0x34, 0x56}), 123456);
    EXPECT_EQ(ReportedCounter({0xB1, 0x12, 0x34}, {0xB2, 0x56, 0x78}), 12345678000LL);
    EXPECT_EQ(VolumeOfAmount(10000, 5000), 2000);
    EXPECT_EQ(VolumeOfAmount(4550, 4550), 1000);
    // 1.00 at 3.00 a litre is 333.3 ml, to 10 ml 330.
    EXPECT_EQ(VolumeOfAmount(100, 300), 330);
    // A price of zero gives no volume instead of a division by zero.
    EXPECT_EQ(VolumeOfAmount(100, 0), 0);
    // The last two names belong to no nozzle and give 0.
    const struct {
        const char* b;
        int nozzle;
    } names[] = {{"92", 1}, {"96", 2}, {"99", 3}, {"04", 4}, {"05", 5}, {"95", 0}, {"00", 0}};
    for (const auto& n : names)
        EXPECT_EQ(SelectedNozzle({kCodeSelected, static_cast<std::uint8_t>(n.b[0]), static_cast<std::uint8_t>(n.b[1])}), n.nozzle) << n.b;
    // First parts have the odd codes B1 to B9 and second parts the even codes B2 to BA, a pair for
    // each nozzle, so B9 and BA belong to nozzle 5. A code of the other kind gives 0, and so does
    // BC, which would be a sixth nozzle.
    EXPECT_EQ(CounterFirstNozzle(0xB1), 1);
    EXPECT_EQ(CounterFirstNozzle(0xB9), 5);
    EXPECT_EQ(CounterFirstNozzle(0xB2), 0);
    EXPECT_EQ(CounterSecondNozzle(0xBA), 5);
    EXPECT_EQ(CounterSecondNozzle(0xB3), 0);
    EXPECT_EQ(CounterSecondNozzle(0xBC), 0);
}

TEST(AspoFrameTest, MalformedAnswersAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"short", std::string("\x1E\x07\x00\x00", 4)},
        {"long", std::string("\x1E\x07\x00\x00\x0D\x0D", 6)},
        {"GS start", std::string("\x1D\x07\x00\x00\x0D", 5)},
        {"no start", std::string("\x00\x07\x00\x00\x0D", 5)},
        {"no CR", std::string("\x1E\x07\x00\x00\x0A", 5)},
        {"volume with a bad digit", std::string("\x1E\xE0\x2A\x00\x0D", 5)},
        {"amount with a bad digit", std::string("\x1E\xF0\x00\xF0\x0D", 5)},
        {"first volume part bad digit", std::string("\x1E\x7B\xA0\x00\x0D", 5)},
        {"counter part bad digit", std::string("\x1E\xB2\x00\x0B\x0D", 5)},
    };
    for (const Case& c : cases) {
        // Filled with values that none of the cases contains, so that even a partial write by a
        // refused decode would show.
        TAspoMessage m{0x11, 0x22, 0x33};
        EXPECT_FALSE(DecodeAnswer(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()), m)) << c.what;
        EXPECT_EQ(m, (TAspoMessage{0x11, 0x22, 0x33})) << c.what << ": left untouched";
    }
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, DD92 would be read as one escape.
    const std::string good("\x1E\xDD" "92\x0D", 5);
    TAspoMessage m;
    ASSERT_TRUE(DecodeAnswer(reinterpret_cast<const std::uint8_t*>(good.data()), 5, m));
    EXPECT_EQ(SelectedNozzle(m), 1);
}

TEST(AspoFrameTest, LogLineNamesTheStartByte)
{
    // The flag selects the arrow, >> for true and << for false. The start byte is shown by name
    // and the remaining bytes in hex, the CR included.
    EXPECT_EQ(MessageLog(3, true, Encode(kStartRS, PriceMessage(1, 4550))), "3: >> RS 20 45 50 0D");
    EXPECT_EQ(MessageLog(3, false, Encode(kStartGS, IdleMessage())), "3: << GS 00 00 00 0D");
}

}  // namespace
}  // namespace pumps::aspo

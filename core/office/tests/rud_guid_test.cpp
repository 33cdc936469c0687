// Station-unique identifiers: literal layouts, the check byte, rotations,
// text forms and the wait for a new clock unit on a clock the test moves.
#include "core/office/rud_guid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/checksums/crc8.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace core;

// A clock that stands still for a given number of readings, then moves one
// 0.6 ms unit; counts how often it was read.
struct SteppingClock {
    std::int64_t now;
    int readsPerUnit;
    std::atomic<int> reads{0};
    std::int64_t Read()
    {
        const int n = reads++;
        return now + static_cast<std::int64_t>(n / readsPerUnit) * 6000;
    }
};

class RudGuidTest : public ::testing::Test {
protected:
    void TearDown() override { ReplaceRudGuidClock({}); }
};

// 2002-01-01 00:00 UTC as a file time.
constexpr std::int64_t kBaseFileTime = (1009843200LL + 11644473600LL) * 10000000LL;

TEST_F(RudGuidTest, LayoutOfTimeStationAndCheckByte)
{
    EXPECT_EQ(RudGuidBaseCount() * 6000, kBaseFileTime);
    const std::int64_t count = 0x0102030405;
    ReplaceRudGuidClock([&] { return kBaseFileTime + count * 6000 + 5999; });
    const TRudGuid guid = GenRudGuid(12);
    const std::uint8_t head[7] = {0x05, 0x04, 0x03, 0x02, 0x01, 0x0C, 0x00};
    EXPECT_EQ(guid & 0x00FFFFFFFFFFFFFFull, 0x00000C0102030405ull);
    EXPECT_EQ(guid >> 56, UpdateCRC8(0xFE, head, 7));
    EXPECT_TRUE(IsValidRudGuid(12, guid));
}

TEST_F(RudGuidTest, CountKeepsItsLow40BitsAfterTheWrap)
{
    // 2026-12-19 is past the wrap of 2022-11-27.
    const std::int64_t unix = 1797638400;
    const std::int64_t fileTime = (unix + 11644473600LL) * 10000000LL;
    ReplaceRudGuidClock([&] { return fileTime; });
    const TRudGuid guid = GenRudGuid(7);
    const std::uint64_t full = static_cast<std::uint64_t>(fileTime / 6000 - RudGuidBaseCount());
    EXPECT_GT(full, (std::uint64_t{1} << 40));
    EXPECT_EQ(guid & ((std::uint64_t{1} << 40) - 1), full & ((std::uint64_t{1} << 40) - 1));
    EXPECT_EQ((guid >> 40) & 0xFFFF, 7u);
}

TEST_F(RudGuidTest, SecondIdentifierWaitsForTheClockToMove)
{
    SteppingClock clock{kBaseFileTime + 1000LL * 6000, 4};
    ReplaceRudGuidClock([&] { return clock.Read(); });
    const TRudGuid first = GenRudGuid(3);
    const TRudGuid second = GenRudGuid(3);
    EXPECT_NE(first, second);
    EXPECT_EQ(first & 0xFFFFFFFFFF, 1000u);
    EXPECT_EQ(second & 0xFFFFFFFFFF, 1001u);
    // The second one read the standing clock until it moved.
    EXPECT_EQ(clock.reads.load(), 5);
}

TEST_F(RudGuidTest, ThreadsNeverShareAnIdentifier)
{
    SteppingClock clock{kBaseFileTime, 2};
    ReplaceRudGuidClock([&] { return clock.Read(); });
    std::vector<TRudGuid> made[2];
    std::thread other([&] { for (int i = 0; i < 50; ++i) made[1].push_back(GenRudGuid(5)); });
    for (int i = 0; i < 50; ++i) made[0].push_back(GenRudGuid(5));
    other.join();
    std::set<TRudGuid> all(made[0].begin(), made[0].end());
    all.insert(made[1].begin(), made[1].end());
    EXPECT_EQ(all.size(), 100u);
}

TEST_F(RudGuidTest, ValidityByStationAndRotation)
{
    ReplaceRudGuidClock([] { return kBaseFileTime + 0x123456789LL * 6000; });
    const TRudGuid guid = GenRudGuid(12);
    auto rotl = [](TRudGuid v, int bits) { return bits == 0 ? v : (v << bits) | (v >> (64 - bits)); };
    struct Case {
        const char* name;
        std::uint16_t station;
        TRudGuid value;
        bool valid;
    } cases[] = {
        {"own station", 12, guid, true},
        {"station 13 refuses station 12's identifier", 13, guid, false},
        {"rotated by three bytes", 12, rotl(guid, 24), true},
        {"rotated by seven bytes", 12, rotl(guid, 56), true},
        {"check byte damaged", 12, guid ^ (TRudGuid{1} << 60), false},
        {"time bit damaged", 12, guid ^ 1, false},
        {"zero", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidRudGuid(c.station, c.value), c.valid);
    }
}

TEST(RudGuidText, ToAndFromText)
{
    EXPECT_EQ(RudGuidToString(165), "00000000000000A5");
    EXPECT_EQ(RudGuidToString(0xFEDCBA9876543210ull), "FEDCBA9876543210");
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        TRudGuid value;
    } cases[] = {
        {"sixteen digits", "FEDCBA9876543210", true, 0xFEDCBA9876543210ull},
        {"lower case", "00000000000000a5", true, 165},
        {"short text", "A5", true, 165},
        {"letter G", "00000000000000G5", false, 0},
        {"empty", "", false, 0},
        {"seventeen significant digits", "1FEDCBA9876543210", false, 0},
        {"sign inside", "-5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRudGuid value = 99;
        EXPECT_EQ(StringToRudGuid(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
        if (c.ok)
            EXPECT_EQ(StringToRudGuid(c.text), c.value);
        else
            EXPECT_THROW(StringToRudGuid(c.text), rtl::EConvertError);
    }
}

}  // namespace

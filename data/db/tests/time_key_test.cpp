/*
 * Pins the decimal layout of time keys, the years they accept and the Russian text made from them.
 * The first test encodes one moment, decodes it and converts it to a date and back, then tries
 * both ends of the year range. The second runs a table of periodic and dated keys through the text
 * conversion.
 */
#include "data/db/time_key.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace data {
namespace {

rtl::TDateTime At(int y, int mo, int d, int h, int mi, int s = 0)
{
    return rtl::EncodeDateTime(y, mo, d, h, mi, s, 0);
}

TEST(TimeKey, EncodingAndItsLimits)
{
    const std::int32_t key = EncodeTimeKey(2025, 3, 3, 14, 5);
    EXPECT_EQ(static_cast<std::uint32_t>(key), 2603031405u) << "year part 26, month 3, day 3, 14:05";
    EXPECT_LT(key, 0) << "stored as a negative 32-bit value";
    const TTimeKeyParts p = DecodeTimeKey(key);
    EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute}), (std::vector<int>{2025, 3, 3, 14, 5}));
    EXPECT_NEAR(TimeKeyToDateTime(key, rtl::TDateTime()).Value(), At(2025, 3, 3, 14, 5).Value(), 1e-9)
        << "the minute is kept";
    // Periodic keys have no year part: 13 * 1000000 + 1 * 10000 + 10 * 100 = 13011000.
    EXPECT_EQ(PeriodicTimeKey(13, 1, 10, 0), 13011000);
    EXPECT_EQ(EncodeTimeKey(2000, 1, 1, 0, 0), 101010000);
    // The largest key, 4212312359, still fits below 4294967295; a year part of 43 would not.
    EXPECT_EQ(static_cast<std::uint32_t>(EncodeTimeKey(2041, 12, 31, 23, 59)), 4212312359u);
    // Year 0 is left out because it is accepted and marks a periodic key.
    for (int year : {1999, 2042, -1}) {
        SCOPED_TRACE(year);
        try {
            EncodeTimeKey(year, 1, 1, 0, 0);
            ADD_FAILURE() << "accepted";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), "Год должен быть от 2000 до 2041");
        }
    }
    EXPECT_EQ(DateTimeToTimeKey(At(2025, 3, 3, 14, 5, 59)), key) << "seconds are dropped";
    EXPECT_EQ(DateTimeToTimeKey(At(2025, 3, 3, 0, 0)), EncodeTimeKey(2025, 3, 3, 0, 0));
}

TEST(TimeKey, Texts)
{
    // Rows at 0:00 expect no time in the text, and minutes below ten keep their leading zero, as
    // in 21:05.
    const struct {
        std::int32_t key;
        const char* text;
    } cases[] = {
        {15000000, "каждый день"},
        {PeriodicTimeKey(13, 5, 8, 30), "каждый месяц 5-го числа 8:30"},
        {PeriodicTimeKey(14, 0, 0, 0), "каждый квартал 1-го числа"},
        {PeriodicTimeKey(16, 3, 9, 0), "каждую среду 9:00"},
        {PeriodicTimeKey(16, 7, 21, 5), "каждое воскресенье 21:05"},
        {17000000, "каждый последний день месяца"},
        {PeriodicTimeKey(2, 10, 0, 0), "каждый Февраль 10-го числа"},
        {EncodeTimeKey(2025, 3, 3, 0, 0), "03 мар 2025"},
        {EncodeTimeKey(2025, 3, 3, 14, 5), "03 мар 2025 14:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeKeyToText(c.key), c.text);
    }
}

}  // namespace
}  // namespace data

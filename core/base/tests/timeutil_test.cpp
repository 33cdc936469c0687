// Millisecond counts, durations, zone conversions, the clock setter and ISO
// 8601 texts. Results are compared as "yyyy-mm-dd hh:nn:ss.zzz" texts so
// that a failure shows the date rather than a day count.
#include "core/base/time/timeutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/os/clock.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/tests/tz_guard.h"

namespace core::timeutil {
namespace {

using rtl::EncodeDate;
using rtl::EncodeDateTime;

using rtl::testing::ScopedTz;

// Compares conversions with fixed instants, often in both directions so that lost milliseconds
// show up. Values before 1899-12-30 recur because a negative TDateTime keeps its time of day as a
// positive fraction: -1.25 is 1899-12-29 06:00. Tests that depend on local time set a zone first,
// in the POSIX form whose sign is opposite to ISO 8601, so MSK-3 is +03:00. The clock-setting test
// puts its own setter in place, so the real clock is not touched.
std::string Text(TDateTime t) { return rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t); }

// Five hours behind UTC in winter and four in summer, changing on the second Sunday of March and
// the first Sunday of November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

TEST(TimeUtil, MillisAD)
{
    struct Row {
        const char* name;
        TDateTime t;
        std::int64_t millis;
    } rows[] = {
        {"origin 1899-12-30", TDateTime(0), 59926521600000},
        {"first day of the calendar", EncodeDate(1, 1, 1), 86400000},
        {"1899-12-29 06:00 (negative value)", TDateTime(-1.25), 693593LL * 86400000 + 21600000},
        {"2024-03-05 10:00:00.500", EncodeDateTime(2024, 3, 5, 10, 0, 0, 500),
         (693594LL + 45356) * 86400000 + 36000500},
        {"leap day 2024 23:59:59.999", EncodeDateTime(2024, 2, 29, 23, 59, 59, 999),
         (693594LL + 45351) * 86400000 + 86399999},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MillisAD(row.t), row.millis);
        // Compared exactly, not within a tolerance: a count converted back must give the very same
        // TDateTime.
        EXPECT_EQ(DateTimeFromMillisAD(row.millis), row.t);
    }
    try {
        DateTimeFromMillisAD(-1);
        FAIL() << "no exception";
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "invalid millis AD");
    }
}

TEST(TimeUtil, Durations)
{
    struct Row {
        const char* name;
        TDateTime a, b;
        std::int64_t millis;
        std::int32_t seconds;
        // Kept apart from seconds because the two round differently. From 10:00:00.900 to
        // 10:00:01.100 is 200 ms, so 0 full seconds, but TimeDiffSeconds drops the milliseconds of
        // both times first and gives 1.
        std::int32_t diffSeconds;
    } rows[] = {
        {"90.9 s later", EncodeDateTime(2024, 3, 5, 10, 1, 30, 900), EncodeDateTime(2024, 3, 5, 10, 0, 0, 0),
         90900, 90, 90},
        {"90.9 s earlier", EncodeDateTime(2024, 3, 5, 10, 0, 0, 0), EncodeDateTime(2024, 3, 5, 10, 1, 30, 900),
         -90900, -90, -90},
        {"0.2 s across a second boundary", EncodeDateTime(2024, 3, 5, 10, 0, 1, 100),
         EncodeDateTime(2024, 3, 5, 10, 0, 0, 900), 200, 0, 1},
        {"across midnight before the origin", TDateTime(-1.25), TDateTime(-2.75), 43200000, 43200, 43200},
        {"across a leap day", EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 28), 2 * 86400000LL, 172800, 172800},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MillisecondDuration(row.a, row.b), row.millis);
        EXPECT_EQ(LongDuration(row.a, row.b), row.seconds);
        EXPECT_EQ(Duration(row.a, row.b), row.seconds);
        EXPECT_EQ(AbsMillisecondDuration(row.a, row.b), std::llabs(row.millis));
        EXPECT_EQ(AbsLongDuration(row.a, row.b), std::llabs(row.seconds));
        EXPECT_EQ(AbsDuration(row.a, row.b), std::abs(row.seconds));
        EXPECT_EQ(TimeDiffSeconds(row.a, row.b), row.diffSeconds);
    }
    // The 32-bit forms saturate instead of wrapping.
    const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    // About 315 billion seconds, far past 32 bits. The 64-bit form returns it exactly, while the
    // calls below stop at the limits.
    EXPECT_EQ(LongDuration(last, first), 3652058LL * 86400);
    EXPECT_EQ(Duration(last, first), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Duration(first, last), std::numeric_limits<std::int32_t>::min());
    // The absolute value has to be limited as well, since negating the 32-bit minimum does not fit
    // in 32 bits.
    EXPECT_EQ(AbsDuration(first, last), std::numeric_limits<std::int32_t>::max());
}

TEST(TimeUtil, SecondCounts)
{
    struct Row {
        const char* name;
        TDateTime t;
        // The count is unsigned and starts at 1899-12-30, so it reaches 4294967295 on 2036-02-05
        // at 06:28:15. Milliseconds are cut, not rounded: 1.999 s gives 1.
        std::uint32_t seconds;
        const char* back;  // SecondsAsDateTime of the count
    } rows[] = {
        {"origin", TDateTime(0), 0, "1899-12-30 00:00:00.000"},
        {"1.999 s after the origin", EncodeDateTime(1899, 12, 30, 0, 0, 1, 999), 1, "1899-12-30 00:00:01.000"},
        {"2024-03-05", EncodeDate(2024, 3, 5), 45356u * 86400, "2024-03-05 00:00:00.000"},
        {"last second of the count", EncodeDateTime(2036, 2, 5, 6, 28, 15, 0), 4294967295u,
         "2036-02-05 06:28:15.000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DateTimeAsSeconds(row.t), row.seconds);
        EXPECT_EQ(Text(SecondsAsDateTime(row.seconds)), row.back);
    }
    // One millisecond before the origin must raise rather than be cut to 0, and one second past
    // the largest count must raise rather than wrap to 0.
    const struct {
        const char* name;
        TDateTime t;
    } failures[] = {
        {"1899-12-29", EncodeDate(1899, 12, 29)},
        {"one millisecond before the origin", EncodeDateTime(1899, 12, 29, 23, 59, 59, 999)},
        {"past the 32-bit count", EncodeDateTime(2036, 2, 5, 6, 28, 16, 0)},
    };
    for (const auto& row : failures) {
        SCOPED_TRACE(row.name);
        try {
            DateTimeAsSeconds(row.t);
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no exception";
        } catch (const rtl::EConvertError& e) {
            EXPECT_STREQ(e.what(), "DateTimeAsSeconds failure");
        }
    }
}

TEST(TimeUtil, IncAndDecAreExactToTheMillisecond)
{
    const TDateTime t = EncodeDateTime(2024, 2, 28, 23, 59, 30, 250);
    // The 90 seconds cross midnight into 29 February and keep the .250.
    EXPECT_EQ(Text(IncDateTime(90, t)), "2024-02-29 00:01:00.250");
    EXPECT_EQ(Text(DecDateTime(90, IncDateTime(90, t))), Text(t));
    EXPECT_EQ(MillisAD(IncDateTime(1, t)) - MillisAD(t), 1000);
    EXPECT_EQ(Text(IncDateTime(2147483647, TDateTime(0))), "1968-01-18 03:14:07.000");
    // One day before 1899-12-29 06:00 keeps the time of day, though the raw value goes from -1.25
    // to -2.25.
    EXPECT_EQ(Text(DecDateTime(86400, TDateTime(-1.25))), "1899-12-28 06:00:00.000");
    // A negative count is refused in both functions and does not turn one into the other. The
    // 32-bit minimum is tried because it has no positive counterpart.
    EXPECT_THROW(IncDateTime(-1, t), rtl::ERangeError);
    EXPECT_THROW(DecDateTime(std::numeric_limits<std::int32_t>::min(), t), rtl::ERangeError);
    // Past the start of the millisecond count.
    EXPECT_THROW(DecDateTime(86401, EncodeDate(1, 1, 1)), rtl::EConvertError);
    EXPECT_EQ(MonthID(EncodeDate(2024, 3, 5)), 2024 * 12 + 3);
    // The month comes from the calendar date, December 1899, also for a negative value.
    EXPECT_EQ(MonthID(TDateTime(-1.25)), 1899 * 12 + 12);
}

TEST(TimeUtil, ZoneOffsetIsTheStandardBias)
{
    struct Row {
        const char* name;
        const char* tz;
        // The bias is UTC minus local time, so zones east of Greenwich are negative: Moscow is
        // -180 minutes. New York stays at 300 minutes whatever the season.
        std::int64_t millis;
    } rows[] = {
        {"Moscow", "MSK-3", -180 * 60000LL},
        {"UTC", "UTC0", 0},
        {"India", "IST-5:30", -330 * 60000LL},
        {"New York, daylight part left out", kNewYork, 300 * 60000LL},
        {"Moscow from the zone database", "Europe/Moscow", -180 * 60000LL},
        {"Berlin from the zone database", "Europe/Berlin", -60 * 60000LL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The guard is a named object so that it lives until the end of the row; an unnamed one
        // would be gone before the offset is read.
        ScopedTz tz(row.tz);
        EXPECT_EQ(TzOffsetMillis(), row.millis);
    }
}

TEST(TimeUtil, UtcAndLocal)
{
    struct Row {
        const char* name;
        const char* tz;
        TDateTime utc;
        const char* local;
    } rows[] = {
        {"Moscow", "MSK-3", EncodeDateTime(2024, 3, 5, 7, 0, 0, 250), "2024-03-05 10:00:00.250"},
        {"Moscow across midnight", "MSK-3", EncodeDateTime(2024, 2, 28, 22, 30, 0, 999), "2024-02-29 01:30:00.999"},
        {"Moscow before the origin", "MSK-3", TDateTime(-1.25), "1899-12-29 09:00:00.000"},
        {"UTC", "UTC0", EncodeDateTime(2024, 3, 5, 7, 0, 0, 1), "2024-03-05 07:00:00.001"},
        {"New York winter", kNewYork, EncodeDateTime(2024, 1, 15, 12, 0, 0, 0), "2024-01-15 07:00:00.000"},
        {"New York summer", kNewYork, EncodeDateTime(2024, 7, 15, 12, 0, 0, 0), "2024-07-15 08:00:00.000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedTz tz(row.tz);
        const TDateTime local = UtcToLocal(row.utc);
        EXPECT_EQ(Text(local), row.local);
        // The way back works because no row falls into the hour skipped or repeated at a clock
        // change, where a local time does not name exactly one instant.
        EXPECT_EQ(Text(LocalToUTC(local)), Text(row.utc));
    }
}

TEST(TimeUtil, FileTimesAreUnixTimespecs)
{
    ScopedTz tz("MSK-3");
    timespec ft{};
    ASSERT_TRUE(UtcDateTimeToFiletime(ft, EncodeDateTime(2024, 3, 5, 10, 0, 0, 250)));
    EXPECT_EQ(ft.tv_sec, 1709632800);
    EXPECT_EQ(ft.tv_nsec, 250000000);

    timespec local{};
    // 13:00 in Moscow is 10:00 UTC, so both functions must produce the same timespec.
    ASSERT_TRUE(LocalDateTimeToFiletime(local, EncodeDateTime(2024, 3, 5, 13, 0, 0, 250)));
    EXPECT_EQ(local.tv_sec, 1709632800);
    EXPECT_EQ(local.tv_nsec, 250000000);

    timespec beforeEpoch{};
    ASSERT_TRUE(UtcDateTimeToFiletime(beforeEpoch, EncodeDateTime(1969, 12, 31, 23, 59, 59, 500)));
    // Half a second before the epoch is -1 second plus 500000000 ns. The nanoseconds stay
    // non-negative, so the seconds are rounded down and not toward zero.
    EXPECT_EQ(beforeEpoch.tv_sec, -1);
    EXPECT_EQ(beforeEpoch.tv_nsec, 500000000);

    timespec stamp{};
    stamp.tv_sec = 1709632800;
    // 250.999999 ms must show as .250: the part below a millisecond is cut, and rounding would
    // give .251.
    stamp.tv_nsec = 250999999;
    EXPECT_EQ(Text(FileTimeToLocalDateTime(stamp)), "2024-03-05 13:00:00.250");

    timespec untouched{};
    // Values without a calendar date are reported by false, not by an exception.
    EXPECT_FALSE(UtcDateTimeToFiletime(untouched, TDateTime(std::nan(""))));
    EXPECT_FALSE(UtcDateTimeToFiletime(untouched, TDateTime(3000000)));  // past 9999
}

TEST(TimeUtil, FormatDateTimeWithZone)
{
    struct Row {
        const char* name;
        const char* tz;
        // Pattern 1 writes milliseconds and pattern 0 leaves them out; any other number tried
        // below raises ERangeError.
        int pattern;
        TDateTime t;
        const char* expected;
    } rows[] = {
        {"bias -180, pattern 1", "MSK-3", 1, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0),
         "2024-03-05T10:00:00.000+03:00"},
        {"bias -180, pattern 0", "MSK-3", 0, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0),
         "2024-03-05T10:00:00+03:00"},
        {"bias 0, pattern 1", "UTC0", 1, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0),
         "2024-03-05T10:00:00.000+00:00"},
        {"bias 0, pattern 0", "UTC0", 0, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0), "2024-03-05T10:00:00+00:00"},
        {"milliseconds", "MSK-3", 1, EncodeDateTime(2024, 12, 31, 23, 59, 59, 7),
         "2024-12-31T23:59:59.007+03:00"},
        {"half-hour zone", "IST-5:30", 0, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0), "2024-03-05T10:00:00+05:30"},
        {"negative half-hour zone", "NST3:30", 0, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0),
         "2024-03-05T10:00:00-03:30"},
        {"west of UTC in winter", kNewYork, 0, EncodeDateTime(2024, 1, 15, 10, 0, 0, 0), "2024-01-15T10:00:00-05:00"},
        // The offset in force at t, so the text names the same instant.
        {"west of UTC in summer", kNewYork, 0, EncodeDateTime(2024, 7, 15, 10, 0, 0, 0), "2024-07-15T10:00:00-04:00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedTz tz(row.tz);
        std::string out;
        FormatDateTimeWithZone(row.pattern, out, row.t);
        EXPECT_EQ(out, row.expected);
        EXPECT_EQ(FormatDateTimeWithZone(row.pattern, row.t), row.expected);
        // Written and read back, the text gives the same instant.
        EXPECT_EQ(Text(IsoToUtcDateTime(out)), Text(LocalToUTC(row.t)));
    }
    EXPECT_THROW(FormatDateTimeWithZone(2, TDateTime(0)), rtl::ERangeError);
    EXPECT_THROW(FormatDateTimeWithZone(-1, TDateTime(0)), rtl::ERangeError);
}

TEST(TimeUtil, IsoToUtcDateTime)
{
    ScopedTz tz("MSK-3");  // for the texts without an offset
    struct Row {
        const char* name;
        const char* text;
        const char* utc;
    } rows[] = {
        {"+03:00", "2024-03-05T10:00:00+03:00", "2024-03-05 07:00:00.000"},
        {"-05:00", "2024-03-05T10:00:00-05:00", "2024-03-05 15:00:00.000"},
        {"Z", "2024-03-05T10:00:00Z", "2024-03-05 10:00:00.000"},
        {"basic form with one fraction digit", "20240305T100000.5Z", "2024-03-05 10:00:00.500"},
        {"two fraction digits", "2024-03-05T10:00:00.25Z", "2024-03-05 10:00:00.250"},
        {"three fraction digits", "2024-03-05T10:00:00.007Z", "2024-03-05 10:00:00.007"},
        {"extra fraction digits passed over", "2024-03-05T10:00:00.123456Z", "2024-03-05 10:00:00.123"},
        {"point without digits", "2024-03-05T10:00:00.Z", "2024-03-05 10:00:00.000"},
        {"hour only", "2024-03-05T10Z", "2024-03-05 10:00:00.000"},
        {"no seconds", "2024-03-05T10:30Z", "2024-03-05 10:30:00.000"},
        {"no day is the first", "2024-03T10:00Z", "2024-03-01 10:00:00.000"},
        {"blank instead of T", "2024-03-05 10:00:00Z", "2024-03-05 10:00:00.000"},
        {"offset without colon", "2024-03-05T10:00:00+0530", "2024-03-05 04:30:00.000"},
        {"offset hours only", "2024-03-05T10:00:00+03", "2024-03-05 07:00:00.000"},
        {"offset into the previous day", "2024-03-05T01:00:00+03:00", "2024-03-04 22:00:00.000"},
        {"offset back onto a leap day", "2024-03-01T01:00:00+03:00", "2024-02-29 22:00:00.000"},
        {"offset into the next year", "2024-12-31T22:00:00-05:00", "2025-01-01 03:00:00.000"},
        {"no offset is local time", "2024-03-05T10:00:00", "2024-03-05 07:00:00.000"},
        {"no offset, hour only", "2024-03-05T10", "2024-03-05 07:00:00.000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Text(IsoToUtcDateTime(row.text)), row.utc);
    }
    // Shifting works on whole milliseconds, so the result is the very value
    // encoded directly.
    EXPECT_EQ(IsoToUtcDateTime("2024-03-05T10:00:00.250+03:00"), EncodeDateTime(2024, 3, 5, 7, 0, 0, 250));
    // IsoToLocalDateTime adds the three hours to a text with Z, while a text without an offset is
    // already local and comes back unchanged.
    EXPECT_EQ(IsoToLocalDateTime("2024-03-05T10:00:00Z"), EncodeDateTime(2024, 3, 5, 13, 0, 0, 0));
    EXPECT_EQ(Text(IsoToLocalDateTime("2024-03-05T10:00:00")), "2024-03-05 10:00:00.000");
}

TEST(TimeUtil, IsoMalformedTexts)
{
    // A time with at least the hour is required, although the day may be left out. Fields have a
    // fixed width, and out-of-range values such as hour 24 or 30 February raise instead of rolling
    // over.
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"date without time", "2024-03-05"},
        {"date and T without hour", "2024-03-05T"},
        {"empty", ""},
        {"year only", "2024"},
        {"year and month only", "2024-03"},
        {"two-digit year", "24-03-05T10:00Z"},
        {"one-digit month", "2024-3-05T10:00Z"},
        {"letter in the hour", "2024-03-05T1a:00Z"},
        {"one-digit minutes", "2024-03-05T10:5Z"},
        {"30 February", "2024-02-30T10:00Z"},
        {"hour 24", "2024-03-05T24:00Z"},
        {"minute 60", "2024-03-05T10:60Z"},
        {"one-digit offset", "2024-03-05T10:00:00+3"},
        {"one-digit offset minutes", "2024-03-05T10:00:00+03:0"},
        {"sign without offset", "2024-03-05T10:00:00+"},
        {"letters", "not a date"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(IsoToUtcDateTime(row.text), rtl::EConvertError);
    }
}

TEST(TimeUtil, SetLocalDateTimeGoesThroughTheWallClockSetter)
{
    ScopedTz tz("MSK-3");
    // Empty until the setter is called, which tells a call that was refused earlier from one that
    // reached the clock.
    std::optional<timespec> seen;
    bool succeed = true;
    // The lambda refers to seen and succeed, so changing succeed later alters the next call. The
    // returned setter is kept to be put back at the end.
    os::WallClockSetter previous = os::ReplaceWallClockSetter([&](const timespec& utc) {
        seen = utc;
        if (!succeed) os::SetLastError(EPERM);
        return succeed;
    });

    EXPECT_TRUE(SetLocalDateTime(EncodeDateTime(2024, 3, 5, 10, 0, 0, 700)));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->tv_sec, 1709622000);  // 07:00 UTC, milliseconds dropped
    EXPECT_EQ(seen->tv_nsec, 0);

    succeed = false;
    EXPECT_FALSE(SetLocalDateTime(EncodeDateTime(2024, 3, 5, 10, 0, 0, 0)));
    // The setter's error code must still be there for the caller after SetLocalDateTime returns.
    EXPECT_EQ(os::GetLastError(), EPERM);

    // Cleared because the earlier calls filled it. A NaN must be turned down with EINVAL before
    // the setter is reached.
    seen.reset();
    EXPECT_FALSE(SetLocalDateTime(TDateTime(std::nan(""))));
    EXPECT_FALSE(seen);
    EXPECT_EQ(os::GetLastError(), EINVAL);

    os::ReplaceWallClockSetter(previous);
}

TEST(TimeUtil, NowUtcAgreesWithTheSystemClock)
{
    // With the zone three hours from UTC, local time returned by mistake would fall outside the
    // limits.
    ScopedTz tz("MSK-3");
    // The clock NowUTC reads: std::time() reads the coarse clock, which may
    // still show the previous second just after NowUTC saw the next one.
    const auto seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::int64_t>(now.tv_sec);
    };
    // The clock is read on both sides of NowUTC, so the test holds even when the second changes in
    // between.
    const std::int64_t before = seconds();
    const TDateTime utc = NowUTC();
    const std::int64_t after = seconds();
    EXPECT_GE(rtl::DateTimeToUnix(utc), before);
    EXPECT_LE(rtl::DateTimeToUnix(utc), after);
}

}  // namespace
}  // namespace core::timeutil

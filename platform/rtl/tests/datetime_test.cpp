// Civil-date arithmetic: day numbers checked against a proleptic Gregorian
// calendar worked out independently (Python's datetime), Delphi's rules for
// negative values, rounding to the millisecond, Unix/time_t/Firebird forms.
#include "platform/rtl/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/tests/tz_guard.h"

namespace rtl {
namespace {

using testing::ScopedTz;

// One day in three forms that must agree. The Firebird day number is the TDateTime day plus 15018,
// so the Unix epoch is 25569 in one and 40587 in the other.
struct DateRow {
    const char* name;
    int year, month, day;
    double days;      // days since 1899-12-30
    int dayOfWeek;    // 1 = Sunday
    std::int32_t iscDate;
};

// The century rows pin the leap rule: 1900-01-01 is day 2, and 31 days of January plus 28 of
// February put 1900-03-01 at 61. A leap day in 1900 would make it 62.
const DateRow kDates[] = {
    {"first day of the calendar", 1, 1, 1, -693593, 2, -678575},
    {"leap day of 1600 (divisible by 400)", 1600, 2, 29, -109512, 3, -94494},
    {"day after the 1600 leap day", 1600, 3, 1, -109511, 4, -94493},
    {"day before the origin", 1899, 12, 29, -1, 6, 15017},
    {"origin", 1899, 12, 30, 0, 7, 15018},
    {"1900-01-01", 1900, 1, 1, 2, 2, 15020},
    {"1900-03-01 (1900 has no leap day)", 1900, 3, 1, 61, 5, 15079},
    {"Unix epoch", 1970, 1, 1, 25569, 5, 40587},
    {"leap day of 2000", 2000, 2, 29, 36585, 3, 51603},
    {"leap day of 2024", 2024, 2, 29, 45351, 5, 60369},
    {"2024-03-05", 2024, 3, 5, 45356, 3, 60374},
    {"2100-03-01 (2100 has no leap day)", 2100, 3, 1, 73110, 2, 88128},
    {"last day of the calendar", 9999, 12, 31, 2958465, 6, 2973483},
};

TEST(DateTime, EncodeDateMatchesTheCalendar)
{
    for (const DateRow& row : kDates) {
        SCOPED_TRACE(row.name);
        const TDateTime t = EncodeDate(row.year, row.month, row.day);
        // Exact comparison is sound here because whole day numbers of this size have an exact
        // double form.
        EXPECT_EQ(t.Value(), row.days);
        const DateParts d = DecodeDate(t);
        EXPECT_EQ(d.year, row.year);
        EXPECT_EQ(d.month, row.month);
        EXPECT_EQ(d.day, row.day);
        EXPECT_EQ(DayOfWeek(t), row.dayOfWeek);
        EXPECT_EQ(ToFirebirdTimestamp(t).date, row.iscDate);
        EXPECT_EQ(FromFirebirdTimestamp(FirebirdTimestamp{row.iscDate, 0}), t);
    }
}

TEST(DateTime, EncodeDecodeRoundTripsEveryDayOfLeapAndCommonYears)
{
    for (int year : {1, 1600, 1899, 1900, 1999, 2000, 2023, 2024, 2100, 9999}) {
        // The day number is computed once for 1 January and then counted up by hand, so a gap or a
        // repeat at a month end shows at once, such as 28 February 1900 followed by 1 March.
        double expected = EncodeDate(year, 1, 1).Value();
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysInMonth(year, month); ++day) {
                SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month) + "-" +
                             std::to_string(day));
                const TDateTime t = EncodeDate(year, month, day);
                // ASSERT ends the test at the first mismatch; with EXPECT one slip would be
                // reported again for each later day of the year.
                ASSERT_EQ(t.Value(), expected);  // consecutive days are one apart
                const DateParts d = DecodeDate(t);
                ASSERT_EQ(d.year, year);
                ASSERT_EQ(d.month, month);
                ASSERT_EQ(d.day, day);
                expected += 1;
            }
        }
    }
}

TEST(DateTime, LeapYears)
{
    struct Row {
        int year;
        bool leap;
        int february;
    } rows[] = {{1600, true, 29}, {1700, false, 28}, {1900, false, 28}, {2000, true, 29},
                {2023, false, 28}, {2024, true, 29}, {2100, false, 28}, {2400, true, 29}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.year);
        EXPECT_EQ(IsLeapYear(row.year), row.leap);
        EXPECT_EQ(DaysInMonth(row.year, 2), row.february);
    }
    // A month out of range yields 0 days instead of raising.
    EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(DateTime, InvalidDatesAndTimesAreRejected)
{
    // Each row spoils one half and leaves the other valid: the bad dates carry midnight, the bad
    // times carry 1 January 2024.
    struct Row {
        const char* name;
        int y, m, d, h, n, s, ms;
    } rows[] = {
        {"29 February of a common year", 2023, 2, 29, 0, 0, 0, 0},
        {"29 February 1900", 1900, 2, 29, 0, 0, 0, 0},
        {"29 February 2100", 2100, 2, 29, 0, 0, 0, 0},
        {"31 April", 2024, 4, 31, 0, 0, 0, 0},
        {"day 0", 2024, 1, 0, 0, 0, 0, 0},
        {"month 0", 2024, 0, 1, 0, 0, 0, 0},
        {"month 13", 2024, 13, 1, 0, 0, 0, 0},
        {"year 0", 0, 1, 1, 0, 0, 0, 0},
        {"year 10000", 10000, 1, 1, 0, 0, 0, 0},
        {"hour 24", 2024, 1, 1, 24, 0, 0, 0},
        {"minute 60", 2024, 1, 1, 0, 60, 0, 0},
        {"second 60", 2024, 1, 1, 0, 0, 60, 0},
        {"millisecond 1000", 2024, 1, 1, 0, 0, 0, 1000},
        {"negative hour", 2024, 1, 1, -1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TDateTime date, time;
        const bool dateOk = TryEncodeDate(row.y, row.m, row.d, date);
        const bool timeOk = TryEncodeTime(row.h, row.n, row.s, row.ms, time);
        // One failing half is enough, since the row does not say which one is wrong. The combined
        // call below must then raise as a whole.
        EXPECT_FALSE(dateOk && timeOk);
        EXPECT_THROW(EncodeDateTime(row.y, row.m, row.d, row.h, row.n, row.s, row.ms),
                     EConvertError);
    }
    try {
        EncodeDate(2023, 2, 29);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
}

// value is written out by hand beside the fields it stands for, so encoding and decoding are each
// checked against it. 10:00:00.500 is 36000500 ms, hence the fraction 36000500 / 86400000.
struct DateTimeRow {
    const char* name;
    double value;
    int year, month, day, hour, minute, second, msec;
};

// Before the origin the fraction still runs forwards from the day's start.
const DateTimeRow kDateTimes[] = {
    {"origin midnight", 0, 1899, 12, 30, 0, 0, 0, 0},
    {"origin 06:00", 0.25, 1899, 12, 30, 6, 0, 0, 0},
    {"-1.25 is 1899-12-29 06:00", -1.25, 1899, 12, 29, 6, 0, 0, 0},
    {"-1.75 is 1899-12-29 18:00", -1.75, 1899, 12, 29, 18, 0, 0, 0},
    {"-2.5 is 1899-12-28 12:00", -2.5, 1899, 12, 28, 12, 0, 0, 0},
    {"leap day 1600 at 18:00", -109512.75, 1600, 2, 29, 18, 0, 0, 0},
    {"leap day 2024 at 12:00", 45351.5, 2024, 2, 29, 12, 0, 0, 0},
    {"2024-03-05 10:00:00.500", 45356 + (36000500.0 / 86400000.0), 2024, 3, 5, 10, 0, 0, 500},
    {"last millisecond of 9999", 2958465 + 86399999.0 / 86400000.0, 9999, 12, 31, 23, 59, 59, 999},
};

TEST(DateTime, EncodeDecodeDateTimesIncludingNegativeValues)
{
    for (const DateTimeRow& row : kDateTimes) {
        SCOPED_TRACE(row.name);
        const TDateTime t = EncodeDateTime(row.year, row.month, row.day, row.hour, row.minute,
                                           row.second, row.msec);
        // 1e-9 of a day is about 0.09 ms: wide enough for rounding noise in the fraction, yet far
        // below one millisecond, which is about 1.16e-8.
        EXPECT_NEAR(t.Value(), row.value, 1e-9);
        // Decoding starts from row.value and not from t, so a mistake in EncodeDateTime cannot be
        // cancelled by a matching one in the decoders.
        const DateParts d = DecodeDate(TDateTime(row.value));
        const TimeParts tp = DecodeTime(TDateTime(row.value));
        EXPECT_EQ(d.year, row.year);
        EXPECT_EQ(d.month, row.month);
        EXPECT_EQ(d.day, row.day);
        EXPECT_EQ(tp.hour, row.hour);
        EXPECT_EQ(tp.minute, row.minute);
        EXPECT_EQ(tp.second, row.second);
        EXPECT_EQ(tp.msec, row.msec);
        // The time stamp keeps the time of day non-negative.
        const TimeStamp ts = DateTimeToTimeStamp(t);
        EXPECT_GE(ts.time, 0);
        EXPECT_EQ(TimeStampToDateTime(ts), t);
    }
}

TEST(DateTime, DecodeRoundsToTheMillisecond)
{
    // The expected days are those of December 1899. Rounding works on the signed millisecond count
    // before day and time are split: 86399999.7 becomes 86400000, a full day, which gives the 31st
    // at 00:00. In the last row -172799999.7 becomes -172800000, exactly -2 days, which is the
    // 28th at 00:00.
    struct Row {
        const char* name;
        double value;
        int day, hour, minute, second, msec;
    } rows[] = {
        {"0.4 ms rounds down", 0.4 / 86400000.0, 30, 0, 0, 0, 0},
        {"0.6 ms rounds up", 0.6 / 86400000.0, 30, 0, 0, 0, 1},
        {"just before midnight rolls to the next day", 1 - 0.3 / 86400000.0, 31, 0, 0, 0, 0},
        {"negative value rolls forward too", -1 - 86399999.7 / 86400000.0, 28, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both decoders must round alike. If DecodeDate cut the fraction off while DecodeTime
        // rounded it, a value just before midnight would come out as 00:00 on the wrong day.
        const DateParts d = DecodeDate(TDateTime(row.value));
        const TimeParts tp = DecodeTime(TDateTime(row.value));
        EXPECT_EQ(d.day, row.day);
        EXPECT_EQ(tp.hour, row.hour);
        EXPECT_EQ(tp.minute, row.minute);
        EXPECT_EQ(tp.second, row.second);
        EXPECT_EQ(tp.msec, row.msec);
    }
}

TEST(DateTime, DateOfAndTimeOfSplitNegativeValuesByTheDayStart)
{
    // The parts of a negative value do not add up to it: -1 + 0.25 is -0.75, not -1.25. The time
    // has to be subtracted from a negative day to get the value back.
    EXPECT_EQ(DateOf(TDateTime(-1.25)).Value(), -1.0);
    EXPECT_EQ(TimeOf(TDateTime(-1.25)).Value(), 0.25);
    EXPECT_EQ(DateOf(TDateTime(45356.75)).Value(), 45356.0);
    EXPECT_EQ(TimeOf(TDateTime(45356.75)).Value(), 0.75);
}

TEST(DateTime, ValuesOutsideTheCalendarRaise)
{
    // The calendar runs from day -693593 to day 2958465, so these two values lie one day outside
    // either end.
    EXPECT_THROW(DecodeDate(TDateTime(-693594)), EConvertError);  // 0000-12-31
    EXPECT_THROW(DecodeDate(TDateTime(2958466)), EConvertError);  // 10000-01-01
    EXPECT_THROW(DecodeDate(TDateTime(std::nan(""))), EConvertError);
    // 1e300 fits no integer type, and converting it to one is undefined in C++, so the range has
    // to be checked on the double.
    EXPECT_THROW(DecodeTime(TDateTime(1e300)), EConvertError);
}

TEST(DateTime, UnixConversions)
{
    // Day 25569 is the epoch, so -2209161600 (25569 * 86400) is the TDateTime origin. One hour
    // earlier is 23:00 on the day before, stored as -1 - 23/24, about -1.958, and not as -1/24.
    struct Row {
        const char* name;
        std::int64_t unix;
        int year, month, day, hour, minute, second;
    } rows[] = {
        {"epoch", 0, 1970, 1, 1, 0, 0, 0},
        {"one billion seconds", 1000000000, 2001, 9, 9, 1, 46, 40},
        {"32-bit limit", 2147483647, 2038, 1, 19, 3, 14, 7},
        {"one second before the epoch", -1, 1969, 12, 31, 23, 59, 59},
        {"before the origin of TDateTime", -2209161600 - 3600, 1899, 12, 29, 23, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TDateTime t = UnixToDateTime(row.unix);
        const TDateTime expected =
            EncodeDateTime(row.year, row.month, row.day, row.hour, row.minute, row.second, 0);
        EXPECT_NEAR(t.Value(), expected.Value(), 1e-9);
        // The way back starts from the encoded date, not from t, so it does not depend on
        // UnixToDateTime being right.
        EXPECT_EQ(DateTimeToUnix(expected), row.unix);
    }
}

TEST(DateTime, TimeTFollowsTheZoneRules)
{
    // In POSIX zone strings the offset is what must be added to local time to reach UTC, so MSK-3
    // lies three hours ahead of UTC. The New York rule spells out its switches, the second Sunday
    // in March and the first in November. Both New York rows are 12:00 UTC, which reads 7:00 in
    // winter and 8:00 in summer.
    struct Row {
        const char* name;
        const char* tz;
        std::time_t t;
        int year, month, day, hour, minute;
    } rows[] = {
        {"UTC", "UTC0", 0, 1970, 1, 1, 0, 0},
        {"Moscow", "MSK-3", 0, 1970, 1, 1, 3, 0},
        {"New York standard time", "EST5EDT,M3.2.0,M11.1.0", 1704110400, 2024, 1, 1, 7, 0},
        {"New York daylight time", "EST5EDT,M3.2.0,M11.1.0", 1719835200, 2024, 7, 1, 8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The zone must be set before either conversion runs, and the guard lives for one row so
        // that the next row starts with its own.
        ScopedTz tz(row.tz);
        const TDateTime local = EncodeDateTime(row.year, row.month, row.day, row.hour, row.minute, 0, 0);
        EXPECT_EQ(LocalFromTimeT(row.t), local);
        EXPECT_EQ(LocalToTimeT(local), row.t);
    }
}

TEST(DateTime, BrokenDownFields)
{
    const TDateTime t = EncodeDateTime(2024, 12, 31, 23, 59, 58, 0);
    // std::tm counts years from 1900 and both months and days of the year from 0, so 31 December
    // 2024 gives 124, 11 and 365.
    const std::tm tm = ToBrokenDown(t);
    EXPECT_EQ(tm.tm_year, 124);
    EXPECT_EQ(tm.tm_mon, 11);
    EXPECT_EQ(tm.tm_mday, 31);
    EXPECT_EQ(tm.tm_hour, 23);
    EXPECT_EQ(tm.tm_min, 59);
    EXPECT_EQ(tm.tm_sec, 58);
    EXPECT_EQ(tm.tm_wday, 2);    // Tuesday
    EXPECT_EQ(tm.tm_yday, 365);  // leap year
    EXPECT_EQ(FromBrokenDown(tm), t);

    std::tm leapSecond = tm;
    // std::tm allows 60 for a leap second but TDateTime has no place for it, so it is held at 59
    // and does not roll into the next year.
    leapSecond.tm_sec = 60;
    EXPECT_EQ(FromBrokenDown(leapSecond), EncodeDateTime(2024, 12, 31, 23, 59, 59, 0));
    std::tm bad = tm;
    // mktime would quietly turn this into 2 March; FromBrokenDown has to refuse it.
    bad.tm_mon = 1;  // 31 February
    EXPECT_THROW(FromBrokenDown(bad), EConvertError);
}

TEST(DateTime, FirebirdTimeOfDay)
{
    const TDateTime t = EncodeDateTime(2024, 3, 5, 12, 30, 15, 250);
    const FirebirdTimestamp fb = ToFirebirdTimestamp(t);
    EXPECT_EQ(fb.date, 60374);
    // Firebird counts the time in ten-thousandths of a second: 12:30:15 is 45015 s, or 450150000
    // units, and 250 ms add 2500.
    EXPECT_EQ(fb.time, ((12u * 60 + 30) * 60 + 15) * 10000 + 2500);
    EXPECT_EQ(FromFirebirdTimestamp(fb), t);
    // Before the origin: the time of day still counts from midnight.
    const FirebirdTimestamp before = ToFirebirdTimestamp(TDateTime(-1.25));
    EXPECT_EQ(before.date, 15017);
    EXPECT_EQ(before.time, 6u * 3600 * 10000);
    EXPECT_EQ(FromFirebirdTimestamp(before).Value(), -1.25);
    // 864000000 units are exactly 24 hours, one more than the last valid time of day.
    EXPECT_THROW(FromFirebirdTimestamp(FirebirdTimestamp{15018, 864000000u}), EConvertError);
}

TEST(DateTime, WallClockAgreesWithTheSystem)
{
    // A fixed offset without daylight time makes the expected difference below 3 hours on any
    // date.
    ScopedTz tz("MSK-3");
    const std::time_t before = std::time(nullptr);
    const TDateTime utc = NowUtcDateTime();
    const TDateTime local = Now();
    const std::time_t after = std::time(nullptr);
    // time() reads a coarse clock and truncates, while the date-time keeps
    // milliseconds rounded to the nearest: allow one second either way.
    EXPECT_GE(DateTimeToUnix(utc), before - 1);
    EXPECT_LE(DateTimeToUnix(utc), after + 1);
    // The difference is in days, so times 24 gives hours. The two clocks are read one after the
    // other, hence the tolerance of one second.
    EXPECT_NEAR((local - utc) * 24, 3.0, 1.0 / 3600);
    const TDateTime today = Today();
    EXPECT_EQ(TimeOf(today).Value(), 0.0);
    // There is no lower bound because midnight may pass between Now() and Today(), which makes the
    // difference negative.
    EXPECT_LE(local - today, 1.0 + 1.0 / 86400);
}

}  // namespace
}  // namespace rtl

// Civil-date arithmetic for TDateTime: the Delphi rules for encoding and
// decoding day counts, the wall clock, Unix and time_t conversions and the
// Firebird timestamp.
//
// g++ 12 has no chrono calendar with time zones, so day numbers go through
// the proleptic Gregorian formulas below and local time through
// localtime_r/mktime, which read TZ (callers that change TZ run tzset()).
//
// Before changing anything here know the negative-value rule: a TDateTime
// before 1899-12-30 has a negative integral part, yet its fraction still runs
// forwards from the start of that day (-1.25 is 1899-12-29 06:00, not 18:00).
// Every conversion therefore goes through TimeStamp, which keeps the day and
// the non-negative milliseconds of the day apart, exactly as Delphi's
// DateTimeToTimeStamp/TimeStampToDateTime do; do not take floor/frac of the
// double directly.
#include "platform/rtl/datetime.h"

#include <cmath>
#include <string>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Day number (0001-01-01 = 1) of 1970-01-01.
constexpr std::int64_t kUnixEpochDay = kDateDelta + 25569;
// Day numbers of 0001-01-01 and 9999-12-31: the range DecodeDate accepts.
constexpr std::int64_t kFirstDay = 1;
constexpr std::int64_t kLastDay = 3652059;
// Firebird's ISC_DATE of 1899-12-30 (its epoch is 1858-11-17).
constexpr std::int32_t kIscDateOfOrigin = 15018;

constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = FloorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateParts CivilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return DateParts{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

TDateTime FromUnixMillis(std::int64_t ms)
{
    const std::int64_t days = FloorDiv(ms, kMsPerDay);
    const std::int64_t msOfDay = ms - days * kMsPerDay;
    const std::int64_t day = days + kUnixEpochDay;
    if (day < INT32_MIN || day > INT32_MAX) throw EConvertError("Invalid argument to date encode");
    return TimeStampToDateTime(
        TimeStamp{static_cast<std::int32_t>(msOfDay), static_cast<std::int32_t>(day)});
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    const std::int64_t dayNumber = DaysFromCivil(year, month, day) + kUnixEpochDay;
    out = TDateTime(static_cast<double>(dayNumber - kDateDelta));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000)
        return false;
    const std::int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000LL + msec;
    out = TDateTime(static_cast<double>(ms) / kMsecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime t;
    if (!TryEncodeDate(year, month, day, t)) throw EConvertError("Invalid argument to date encode");
    return t;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime t;
    if (!TryEncodeTime(hour, minute, second, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const double date = EncodeDate(year, month, day).Value();
    EncodeTime(hour, minute, second, msec);  // validates
    // One division of the exact millisecond count, so that every routine
    // building a value from days and milliseconds (TimeStampToDateTime, the
    // millisecond counts in core) lands on the very same double. Before the
    // origin the time of day still counts forwards from midnight.
    TimeStamp ts;
    ts.date = static_cast<std::int32_t>(static_cast<std::int64_t>(date) + kDateDelta);
    ts.time = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    return TimeStampToDateTime(ts);
}

TimeStamp DateTimeToTimeStamp(TDateTime t)
{
    double ms = t.Value() * kMsecsPerDay;
    // 9.2e18 is the 64-bit limit; far beyond any date anyone encodes.
    if (!std::isfinite(ms) || std::fabs(ms) > 1.0e17)
        throw EConvertError("'" + std::to_string(t.Value()) + "' is not a valid timestamp");
    ms = ms < 0 ? ms - 0.5 : ms + 0.5;  // Delphi's rounding: halves away from zero
    const auto whole = static_cast<std::int64_t>(ms);
    const std::int64_t absWhole = whole < 0 ? -whole : whole;
    TimeStamp ts;
    ts.time = static_cast<std::int32_t>(absWhole % kMsPerDay);
    ts.date = static_cast<std::int32_t>(kDateDelta + whole / kMsPerDay);
    return ts;
}

TDateTime TimeStampToDateTime(TimeStamp ts)
{
    std::int64_t ms = (static_cast<std::int64_t>(ts.date) - kDateDelta) * kMsPerDay;
    ms = ms >= 0 ? ms + ts.time : ms - ts.time;
    return TDateTime(static_cast<double>(ms) / kMsecsPerDay);
}

DateParts DecodeDate(TDateTime t)
{
    const TimeStamp ts = DateTimeToTimeStamp(t);
    if (ts.date < kFirstDay || ts.date > kLastDay)
        throw EConvertError("'" + std::to_string(t.Value()) + "' is not a valid date");
    return CivilFromDays(ts.date - kUnixEpochDay);
}

TimeParts DecodeTime(TDateTime t)
{
    const std::int32_t ms = DateTimeToTimeStamp(t).time;
    return TimeParts{ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

int DayOfWeek(TDateTime t)
{
    // Day 1 (0001-01-01) was a Monday.
    const std::int64_t date = DateTimeToTimeStamp(t).date;
    return static_cast<int>(date - FloorDiv(date, 7) * 7) + 1;
}

TDateTime DateOf(TDateTime t)
{
    TimeStamp ts = DateTimeToTimeStamp(t);
    ts.time = 0;
    return TimeStampToDateTime(ts);
}

TDateTime TimeOf(TDateTime t)
{
    TimeStamp ts = DateTimeToTimeStamp(t);
    ts.date = kDateDelta;
    return TimeStampToDateTime(ts);
}

TDateTime Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    if (!localtime_r(&now.tv_sec, &tm)) return NowUtcDateTime();
    const int second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          second, static_cast<int>(now.tv_nsec / 1000000));
}

TDateTime Today() { return DateOf(Now()); }

TDateTime NowUtcDateTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FromUnixMillis(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

TDateTime UnixToDateTime(std::int64_t unixSeconds)
{
    std::int64_t ms = 0;
    if (__builtin_mul_overflow(unixSeconds, std::int64_t{1000}, &ms))
        throw EConvertError("Invalid argument to date encode");
    return FromUnixMillis(ms);
}

std::int64_t DateTimeToUnix(TDateTime utc)
{
    const TimeStamp ts = DateTimeToTimeStamp(utc);
    return (static_cast<std::int64_t>(ts.date) - kUnixEpochDay) * 86400 + ts.time / 1000;
}

TDateTime LocalFromTimeT(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        throw EConvertError("'" + std::to_string(static_cast<long long>(t)) +
                            "' is not a valid time_t");
    return FromBrokenDown(tm);
}

std::time_t LocalToTimeT(TDateTime local)
{
    std::tm tm = ToBrokenDown(local);
    tm.tm_isdst = -1;  // let the zone rules decide
    tm.tm_wday = -1;   // mktime fills it only on success; -1 is also a valid result
    const std::time_t result = mktime(&tm);
    if (result == static_cast<std::time_t>(-1) && tm.tm_wday == -1)
        throw EConvertError("'" + std::to_string(local.Value()) + "' is not a valid local time");
    return result;
}

std::tm ToBrokenDown(TDateTime t)
{
    const DateParts d = DecodeDate(t);
    const TimeParts tp = DecodeTime(t);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = tp.hour;
    tm.tm_min = tp.minute;
    tm.tm_sec = tp.second;
    tm.tm_wday = DayOfWeek(t) - 1;
    tm.tm_yday = kDaysBeforeMonth[IsLeapYear(d.year) ? 1 : 0][d.month] + d.day - 1;
    tm.tm_isdst = -1;
    return tm;
}

TDateTime FromBrokenDown(const std::tm& tm)
{
    // A leap second (tm_sec 60) has no place in a TDateTime.
    const int second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          second, 0);
}

FirebirdTimestamp ToFirebirdTimestamp(TDateTime t)
{
    const TimeStamp ts = DateTimeToTimeStamp(t);
    FirebirdTimestamp fb;
    fb.date = ts.date - kDateDelta + kIscDateOfOrigin;
    fb.time = static_cast<std::uint32_t>(ts.time) * 10;
    return fb;
}

TDateTime FromFirebirdTimestamp(FirebirdTimestamp ts)
{
    // A time of day past midnight would break the TimeStamp invariant.
    if (ts.time >= 864000000u) throw EConvertError("Invalid Firebird time of day");
    const std::int64_t day = static_cast<std::int64_t>(ts.date) - kIscDateOfOrigin + kDateDelta;
    if (day < INT32_MIN || day > INT32_MAX) throw EConvertError("Invalid Firebird date");
    return TimeStampToDateTime(
        TimeStamp{static_cast<std::int32_t>(ts.time / 10), static_cast<std::int32_t>(day)});
}

}  // namespace rtl

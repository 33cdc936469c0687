// TDateTime: days since 1899-12-30 00:00 as a double, the time of day as the
// fraction. Stored and wire formats write this double unchanged.
//
// Negative values count back from the origin with the fraction still
// meaning the time of day forwards (-1.25 is 1899-12-29 06:00), as the
// original did. Local time goes through localtime_r/mktime with TZ, so tests
// set a POSIX TZ of their own.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

namespace rtl {

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : value_(days) {}
    constexpr double Value() const { return value_; }
    constexpr auto operator<=>(const TDateTime&) const = default;
    constexpr TDateTime operator+(double days) const { return TDateTime(value_ + days); }
    constexpr TDateTime operator-(double days) const { return TDateTime(value_ - days); }
    constexpr double operator-(TDateTime other) const { return value_ - other.value_; }

private:
    double value_ = 0;
};

constexpr double kMsecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;
// Days between 0001-01-01 (day 1) and 1899-12-30.
constexpr std::int32_t kDateDelta = 693594;
// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixDateDelta = 25569.0;

struct DateParts {
    int year = 0, month = 0, day = 0;
};
struct TimeParts {
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Raise EConvertError on an invalid date or time ("Invalid argument to date
// encode", "Invalid argument to time encode"). EncodeDateTime gives the same
// double as TimeStampToDateTime of the same day and milliseconds.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
DateParts DecodeDate(TDateTime t);
TimeParts DecodeTime(TDateTime t);  // rounded to the millisecond
// 1 = Sunday ... 7 = Saturday (Delphi's DayOfWeek).
int DayOfWeek(TDateTime t);
TDateTime DateOf(TDateTime t);
TDateTime TimeOf(TDateTime t);

// Delphi's TTimeStamp: the day number (0001-01-01 is day 1) and the
// milliseconds of the day, always 0..86399999 even for negative values.
// DateTimeToTimeStamp rounds to the millisecond (halves away from zero) and
// raises EConvertError for NaN, infinities and values whose millisecond count
// would not fit 64 bits; DecodeDate and DecodeTime go through it.
struct TimeStamp {
    std::int32_t time = 0;
    std::int32_t date = 0;
};
TimeStamp DateTimeToTimeStamp(TDateTime t);
TDateTime TimeStampToDateTime(TimeStamp ts);

// The wall clock, local time and UTC.
TDateTime Now();
TDateTime Today();
TDateTime NowUtcDateTime();

// Unix seconds are UTC; the local forms go through the TZ rules.
TDateTime UnixToDateTime(std::int64_t unixSeconds);      // UTC -> UTC date-time
std::int64_t DateTimeToUnix(TDateTime utc);
TDateTime LocalFromTimeT(std::time_t t);                  // time_t -> local date-time
std::time_t LocalToTimeT(TDateTime local);                // local date-time -> time_t
// The two local forms raise EConvertError when the C library cannot convert
// (a time_t beyond the broken-down range, a date mktime rejects); both drop
// the milliseconds.
std::tm ToBrokenDown(TDateTime t);                        // fields only, no zone math
TDateTime FromBrokenDown(const std::tm& tm);

// Firebird's ISC_DATE (days since 1858-11-17) and ISC_TIME (1/10000 s).
struct FirebirdTimestamp {
    std::int32_t date = 0;
    std::uint32_t time = 0;
};
FirebirdTimestamp ToFirebirdTimestamp(TDateTime t);
TDateTime FromFirebirdTimestamp(FirebirdTimestamp ts);

}  // namespace rtl

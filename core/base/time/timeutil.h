// Conversions between date-time values, whole milliseconds, file times and
// UTC; durations; setting the computer's clock; ISO 8601 texts with a zone
// offset (the JSON, CBOR and dynamic-value coders write and read them).
//
// Date-time values are rtl::TDateTime, local time unless a name says UTC.
// MillisAD counts milliseconds from the start of 0001-01-01, so its
// differences are exact where subtracting doubles is not; every duration and
// second count here goes through it. File times are Linux timespecs (seconds
// and nanoseconds since 1970 UTC), not Windows' 100 ns counts since 1601.
// Local time follows the TZ rules through localtime_r/mktime; after changing
// TZ call tzset().
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"

namespace core::timeutil {

using rtl::TDateTime;

// Day number (0001-01-01 is day 1) times 86 400 000 plus the milliseconds of
// the day, rounded.
std::int64_t MillisAD(TDateTime t);
// Raises EConvertError "invalid millis AD" for a negative count.
TDateTime DateTimeFromMillisAD(std::int64_t millis);
// The zone's bias (UTC minus local standard time) in milliseconds; daylight
// saving is not included. Moscow (UTC+3) gives -10 800 000.
std::int64_t TzOffsetMillis();

TDateTime NowUTC();
// By the zone rules; where the C library cannot convert, by the standard
// offset alone.
TDateTime UtcToLocal(TDateTime t);
TDateTime LocalToUTC(TDateTime t);

// False when t is not a date-time at all (NaN, out of the calendar's range).
bool UtcDateTimeToFiletime(timespec& out, TDateTime t);
bool LocalDateTimeToFiletime(timespec& out, TDateTime t);
TDateTime FileTimeToLocalDateTime(const timespec& fileTime);

// Whole seconds since 1899-12-30 00:00 as the stored 32-bit count; raises
// EConvertError "DateTimeAsSeconds failure" before that origin and past the
// count's range (2036-02-05 06:28:15).
std::uint32_t DateTimeAsSeconds(TDateTime t);
TDateTime SecondsAsDateTime(std::uint32_t seconds);
// t plus / minus 0..2147483647 seconds, exact to the millisecond; a negative
// count raises ERangeError.
TDateTime IncDateTime(std::int32_t seconds, TDateTime t);
TDateTime DecDateTime(std::int32_t seconds, TDateTime t);
// year * 12 + month.
std::int32_t MonthID(TDateTime t);

// a minus b; divisions truncate toward zero; the 32-bit forms saturate at
// the int32 limits rather than wrap.
std::int64_t MillisecondDuration(TDateTime a, TDateTime b);
std::int64_t LongDuration(TDateTime a, TDateTime b);
std::int32_t Duration(TDateTime a, TDateTime b);
std::int64_t AbsMillisecondDuration(TDateTime a, TDateTime b);
std::int64_t AbsLongDuration(TDateTime a, TDateTime b);
std::int32_t AbsDuration(TDateTime a, TDateTime b);
// Whole seconds of a minus whole seconds of b.
std::int32_t TimeDiffSeconds(TDateTime a, TDateTime b);

// Sets the computer's clock to the local date-time t (milliseconds dropped)
// through os::SetWallClock; false with os::GetLastError() on failure.
bool SetLocalDateTime(TDateTime t);

// Pattern 0: yyyy-mm-ddThh:nn:ss, pattern 1 adds .zzz (the time separator is
// the settings' one), then the offset from UTC as +hh:mm or -hh:mm (+00:00
// for UTC). The offset is the one in force at t, daylight saving included,
// so the text names the same instant as t. Other indexes raise ERangeError.
void FormatDateTimeWithZone(int patternIndex, std::string& out, TDateTime t);
std::string FormatDateTimeWithZone(int patternIndex, TDateTime t);

// ISO 8601 text -> UTC. Accepts the extended and basic forms (2024-03-05T10:00:00+03:00,
// 20240305T100000.5Z), a missing day (the 1st), missing minutes and seconds,
// a fraction of any length (milliseconds kept), "Z", +hh, +hhmm or +hh:mm; a
// text without an offset is local time. Raises EConvertError on a missing or
// malformed number or a date or time that cannot be encoded.
TDateTime IsoToUtcDateTime(std::string_view text);
TDateTime IsoToLocalDateTime(std::string_view text);

}  // namespace core::timeutil

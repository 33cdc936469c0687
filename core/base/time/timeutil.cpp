// Date-time conversions, durations, clock setting and ISO 8601 texts; see
// timeutil.h for the conventions.
//
// Everything that shifts a value by whole milliseconds works on MillisAD
// counts and converts back once, so results compare equal to values encoded
// directly (10:00+03:00 gives exactly EncodeDateTime(..., 7, 0, 0, 0)).
// Changing a routine to add fractions of a day to the double would break that.
#include "core/base/time/timeutil.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/os/clock.h"
#include "platform/os/last_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"

namespace core::timeutil {

namespace {

// Moves date-time values between local time, UTC, file times, stored second counts and ISO texts.
// Most routines turn a value into a count with MillisAD, do integer arithmetic on it and come back
// through DateTimeFromMillisAD. Zone conversion hands whole seconds to the C library's rules and
// adds the milliseconds back afterwards. The parser and the file-time routines build on UtcToLocal
// and LocalToUTC, so a change there reaches them too. The only state involved is the C library's
// zone setting.
constexpr std::int64_t kMsPerDay = 86400000;
// MillisAD of 1899-12-30 00:00, the origin of the 32-bit second counts.
constexpr std::int64_t kMillisADOfOrigin = static_cast<std::int64_t>(rtl::kDateDelta) * kMsPerDay;
// MillisAD of 1970-01-01 00:00 UTC.
constexpr std::int64_t kMillisADOfUnixEpoch =
    (rtl::kDateDelta + static_cast<std::int64_t>(rtl::kUnixDateDelta)) * kMsPerDay;

// Rounds the quotient down instead of toward zero, so that the remainder is never negative for a
// positive b. For -1500 and 1000 plain division gives -1 with -500 left over; this gives -2,
// leaving 500. Times before 1970 depend on it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Saturates a 64-bit count of seconds: the int32 range covers about 68 years either way, and a
// longer span yields the limit instead of a wrapped value with the wrong sign.
std::int32_t ClampToInt32(std::int64_t v)
{
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

TDateTime ShiftByMillis(TDateTime t, std::int64_t millis)
{
    return DateTimeFromMillisAD(MillisAD(t) + millis);
}

// Seconds east of UTC in force at the local date-time t; false when the C
// library cannot place t.
bool LocalGmtOffset(TDateTime t, long& seconds)
{
    std::tm tm = rtl::ToBrokenDown(t);
    // -1 makes mktime decide itself whether daylight saving applies at that moment.
    tm.tm_isdst = -1;
    // mktime also returns -1 for the valid moment one second before 1970 UTC. It fills in the
    // weekday only on success, so a weekday still at -1 is what tells a failure apart.
    tm.tm_wday = -1;
    if (mktime(&tm) == static_cast<std::time_t>(-1) && tm.tm_wday == -1) return false;
    seconds = tm.tm_gmtoff;
    return true;
}

[[noreturn]] void RaiseIso(std::string_view text)
{
    throw rtl::EConvertError("'" + std::string(text) + "' is not a valid ISO 8601 date and time");
}

}  // namespace

std::int64_t MillisAD(TDateTime t)
{
    const rtl::TimeStamp ts = rtl::DateTimeToTimeStamp(t);
    return static_cast<std::int64_t>(ts.date) * kMsPerDay + ts.time;
}

TDateTime DateTimeFromMillisAD(std::int64_t millis)
{
    // The upper bound keeps the day number within the 32-bit field it is cast to below.
    if (millis < 0 || millis / kMsPerDay > std::numeric_limits<std::int32_t>::max())
        throw rtl::EConvertError("invalid millis AD");
    rtl::TimeStamp ts;
    ts.date = static_cast<std::int32_t>(millis / kMsPerDay);
    ts.time = static_cast<std::int32_t>(millis % kMsPerDay);
    return rtl::TimeStampToDateTime(ts);
}

std::int64_t TzOffsetMillis()
{
    // The timezone variable holds a value only after tzset has run, so it is called before each
    // read.
    tzset();
    // glibc's timezone: seconds west of UTC of the zone's standard time.
    return static_cast<std::int64_t>(timezone) * 1000;
}

TDateTime NowUTC() { return rtl::NowUtcDateTime(); }

TDateTime UtcToLocal(TDateTime t)
{
    try {
        const std::int64_t unixMillis = MillisAD(t) - kMillisADOfUnixEpoch;
        // Splits off whole seconds rounding down, because LocalFromTimeT takes no fraction. The
        // 0..999 ms left over are added to the local result, which works equally before 1970.
        const std::int64_t seconds = FloorDiv(unixMillis, 1000);
        const TDateTime local = rtl::LocalFromTimeT(static_cast<std::time_t>(seconds));
        return ShiftByMillis(local, unixMillis - seconds * 1000);
    } catch (const rtl::EConvertError&) {
        // The bias is UTC minus local, hence the subtraction: Moscow's -10 800 000 ms moves the
        // value three hours forward. LocalToUTC adds it for the same reason.
        return TDateTime(t.Value() - static_cast<double>(TzOffsetMillis()) / kMsPerDay);
    }
}

TDateTime LocalToUTC(TDateTime t)
{
    try {
        const std::int64_t millis = MillisAD(t);
        // Milliseconds within the second, set aside since a time_t cannot carry them, and put back
        // once the zone rules have been applied.
        const std::int64_t rest = millis - FloorDiv(millis, 1000) * 1000;
        const std::time_t seconds = rtl::LocalToTimeT(DateTimeFromMillisAD(millis - rest));
        return DateTimeFromMillisAD(static_cast<std::int64_t>(seconds) * 1000 + rest +
                                    kMillisADOfUnixEpoch);
    } catch (const rtl::EConvertError&) {
        return TDateTime(t.Value() + static_cast<double>(TzOffsetMillis()) / kMsPerDay);
    }
}

bool UtcDateTimeToFiletime(timespec& out, TDateTime t)
{
    try {
        rtl::DecodeDate(t);  // rejects values outside the calendar
        const std::int64_t unixMillis = MillisAD(t) - kMillisADOfUnixEpoch;
        // Rounding down keeps tv_nsec within 0..999 999 999, as a timespec requires, even before
        // 1970: -1 ms becomes second -1 plus 999 000 000 ns.
        const std::int64_t seconds = FloorDiv(unixMillis, 1000);
        out.tv_sec = static_cast<std::time_t>(seconds);
        out.tv_nsec = static_cast<long>((unixMillis - seconds * 1000) * 1000000);
        return true;
    } catch (const rtl::EConvertError&) {
        os::SetLastError(EINVAL);
        return false;
    }
}

bool LocalDateTimeToFiletime(timespec& out, TDateTime t)
{
    return UtcDateTimeToFiletime(out, LocalToUTC(t));
}

TDateTime FileTimeToLocalDateTime(const timespec& fileTime)
{
    const TDateTime utc = rtl::UnixToDateTime(fileTime.tv_sec);
    // Nanoseconds below a full millisecond are cut off, not rounded.
    return UtcToLocal(ShiftByMillis(utc, fileTime.tv_nsec / 1000000));
}

std::uint32_t DateTimeAsSeconds(TDateTime t)
{
    // The sign is tested on the milliseconds, not the seconds: half a second before the origin is
    // -500 ms, which divides to 0 seconds and would otherwise pass as the origin itself.
    const std::int64_t millis = MillisAD(t) - kMillisADOfOrigin;
    const std::int64_t seconds = millis / 1000;
    // Past 2036-02-05 06:28:15 the stored count would wrap to a date near 1900.
    if (millis < 0 || seconds > std::numeric_limits<std::uint32_t>::max())
        throw rtl::EConvertError("DateTimeAsSeconds failure");
    return static_cast<std::uint32_t>(seconds);
}

TDateTime SecondsAsDateTime(std::uint32_t seconds)
{
    return DateTimeFromMillisAD(kMillisADOfOrigin + static_cast<std::int64_t>(seconds) * 1000);
}

TDateTime IncDateTime(std::int32_t seconds, TDateTime t)
{
    if (seconds < 0) throw rtl::ERangeError("IncDateTime: negative second count");
    // Widened before multiplying, since more than 2 147 483 seconds times 1000 would overflow 32
    // bits.
    return ShiftByMillis(t, static_cast<std::int64_t>(seconds) * 1000);
}

TDateTime DecDateTime(std::int32_t seconds, TDateTime t)
{
    if (seconds < 0) throw rtl::ERangeError("DecDateTime: negative second count");
    return ShiftByMillis(t, -static_cast<std::int64_t>(seconds) * 1000);
}

std::int32_t MonthID(TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    // Neighbouring months differ by exactly 1 across the turn of the year too: December 2023 gives
    // 24288, January 2024 gives 24289. To get the year back, subtract 1 before dividing by 12.
    return d.year * 12 + d.month;
}

std::int64_t MillisecondDuration(TDateTime a, TDateTime b) { return MillisAD(a) - MillisAD(b); }
std::int64_t LongDuration(TDateTime a, TDateTime b) { return MillisecondDuration(a, b) / 1000; }
std::int32_t Duration(TDateTime a, TDateTime b) { return ClampToInt32(LongDuration(a, b)); }

std::int64_t AbsMillisecondDuration(TDateTime a, TDateTime b)
{
    const std::int64_t d = MillisecondDuration(a, b);
    return d < 0 ? -d : d;
}

std::int64_t AbsLongDuration(TDateTime a, TDateTime b) { return AbsMillisecondDuration(a, b) / 1000; }
std::int32_t AbsDuration(TDateTime a, TDateTime b) { return ClampToInt32(AbsLongDuration(a, b)); }

// Counts second boundaries crossed rather than time elapsed. From 10:00:00.900 to 10:00:01.100 it
// gives 1, where Duration sees 200 ms and gives 0.
std::int32_t TimeDiffSeconds(TDateTime a, TDateTime b)
{
    return ClampToInt32(MillisAD(a) / 1000 - MillisAD(b) / 1000);
}

bool SetLocalDateTime(TDateTime t)
{
    std::time_t seconds = 0;
    try {
        rtl::TimeStamp ts = rtl::DateTimeToTimeStamp(t);
        // Only whole seconds go on to LocalToTimeT; the zeroed timespec below likewise leaves the
        // nanoseconds at 0.
        ts.time -= ts.time % 1000;
        seconds = rtl::LocalToTimeT(rtl::TimeStampToDateTime(ts));
    } catch (const rtl::EConvertError&) {
        os::SetLastError(EINVAL);
        return false;
    }
    timespec utc{};
    utc.tv_sec = seconds;
    return os::SetWallClock(utc);
}

void FormatDateTimeWithZone(int patternIndex, std::string& out, TDateTime t)
{
    // "-" and "T" quoted, ":" left to the settings' time separator.
    static constexpr const char* kPatterns[] = {
        "yyyy\"-\"mm\"-\"dd\"T\"hh:nn:ss",
        "yyyy\"-\"mm\"-\"dd\"T\"hh:nn:ss\".\"zzz",
    };
    if (patternIndex < 0 || patternIndex > 1)
        throw rtl::ERangeError("FormatDateTimeWithZone: pattern index out of range");
    long offsetSeconds = 0;
    // TzOffsetMillis counts west of UTC as positive while the text needs east as positive, hence
    // the minus sign.
    if (!LocalGmtOffset(t, offsetSeconds)) offsetSeconds = -static_cast<long>(TzOffsetMillis() / 1000);
    const long offsetMinutes = offsetSeconds / 60;
    // The sign is printed apart from the digits, because an offset such as -30 minutes has 0 hours
    // and would lose it. For -12600 seconds the minutes are -210, and 210 splits into 3 and 30:
    // "-03:30".
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%.2ld:%.2ld", offsetMinutes < 0 ? '-' : '+', absMinutes / 60,
                  absMinutes % 60);
    out = rtl::FormatDateTime(kPatterns[patternIndex], t) + zone;
}

std::string FormatDateTimeWithZone(int patternIndex, TDateTime t)
{
    std::string out;
    FormatDateTimeWithZone(patternIndex, out, t);
    return out;
}

TDateTime IsoToUtcDateTime(std::string_view text)
{
    // Read position shared by the lambdas below: digits moves it past exactly the number of digits
    // asked for or raises, skip moves it only when the separator is there. That is how one pass
    // reads both the extended and the basic form.
    std::size_t p = 0;
    auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    auto digits = [&](std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!isDigit(p)) RaiseIso(text);
            value = value * 10 + (text[p++] - '0');
        }
        return value;
    };
    auto skip = [&](char c) {
        if (p < text.size() && text[p] == c) ++p;
    };

    const int year = digits(4);
    skip('-');
    const int month = digits(2);
    int day = 1;
    // A "T" straight after the month means that the day was left out, so "2024-03T10" is 1 March
    // at 10:00. Text that ends after the month raises in digits.
    if (p >= text.size() || text[p] != 'T') {
        skip('-');
        day = digits(2);
    }
    // The "T", or whatever character stands between date and time.
    if (p >= text.size()) RaiseIso(text);
    ++p;
    const int hour = digits(2);
    skip(':');
    int minute = 0, second = 0, msec = 0;
    if (isDigit(p)) {
        minute = digits(2);
        skip(':');
        if (isDigit(p)) {
            second = digits(2);
            if (p < text.size() && text[p] == '.') {
                ++p;
                int fractionDigits = 0;
                // All digits of the fraction are consumed so that the offset can follow, but only
                // three are kept. The value is then scaled to milliseconds: ".5" gives 500, ".25"
                // gives 250, ".1239" gives 123.
                for (; isDigit(p); ++p, ++fractionDigits)
                    if (fractionDigits < 3) msec = msec * 10 + (text[p] - '0');
                if (fractionDigits == 1) msec *= 100;
                else if (fractionDigits == 2) msec *= 10;
            }
        }
    }
    const TDateTime stated = rtl::EncodeDateTime(year, month, day, hour, minute, second, msec);
    if (p >= text.size()) return LocalToUTC(stated);

    std::int64_t offsetSeconds = 0;
    if (text[p] != 'Z') {
        const bool negative = text[p] == '-';
        ++p;
        const int offsetHours = digits(2);
        int offsetMinutes = 0;
        // p never passes the end, so the subtraction cannot wrap. After "+03" nothing is left and
        // the minutes stay 0; "+0330" leaves two characters and "+03:30" three.
        if (text.size() - p >= 2) {
            skip(':');
            offsetMinutes = digits(2);
        }
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (negative ? -1 : 1);
    }
    // An offset east of UTC is taken away, one west is added: 10:00-03:30 has -12600 seconds and
    // gives 13:30 UTC.
    return ShiftByMillis(stated, -offsetSeconds * 1000);
}

TDateTime IsoToLocalDateTime(std::string_view text) { return UtcToLocal(IsoToUtcDateTime(text)); }

}  // namespace core::timeutil

/*
 * Packs a moment or a repeating schedule into one 32-bit number whose decimal digits are year
 * part, month, day, hour and minute, two digits each. A zero year part marks a periodic key, and
 * months 13 to 17 then select the kind of period instead of a calendar month. Text, date and due
 * checks all start from DecodeTimeKey. The due check first places the key in the current period
 * through TimeKeyToDateTime, then compares that moment with the last run and the present.
 */
#include "data/db/time_key.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"

namespace data {

namespace {

std::uint32_t Unsigned(std::int32_t key) { return static_cast<std::uint32_t>(key); }

// Monday of the week of t (whole days).
double MondayOf(rtl::TDateTime t)
{
    const double day = std::floor(t.Value());
    // DayOfWeek counts from Sunday as 1, so Sunday gives (1 + 5) % 7 + 1 = 7 and Monday (2 + 5) %
    // 7 + 1 = 1.
    const int weekday = (rtl::DayOfWeek(t) + 5) % 7 + 1;  // 1 Monday .. 7 Sunday
    return day - weekday + 1;
}

}  // namespace

// Year 0 builds a periodic key. Only the year is checked here; the other parts must be within two
// digits, or they carry into the neighbouring field.
std::int32_t EncodeTimeKey(int year, int month, int day, int hour, int minute)
{
    std::uint32_t y = 0;
    if (year != 0) {
        if (year < 2000 || year > 2041)
            throw rtl::Exception("Год должен быть от 2000 до 2041");
        // 2000 becomes 1, leaving 0 free for periodic keys, and 2041 becomes 42, the last value
        // whose keys fit 32 bits.
        y = static_cast<std::uint32_t>(year - 1999);
    }
    const std::uint32_t key = y * 100000000u + static_cast<std::uint32_t>(month) * 1000000u +
                              static_cast<std::uint32_t>(day) * 10000u + static_cast<std::uint32_t>(hour) * 100u +
                              static_cast<std::uint32_t>(minute);
    // From 2021 on (year part 22) the value exceeds 2147483647 and turns negative, so keys must
    // not be ordered as signed numbers.
    return static_cast<std::int32_t>(key);
}

std::int32_t DateTimeToTimeKey(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    // Whole minutes of the day, so that 14:04:59.9999 is not read as 14:05.
    const double fraction = t.Value() - std::floor(t.Value());
    // The 1e-7 lifts a product such as 844.99999999 back to 845, which is 14:05; the cap keeps the
    // end of the day at 23:59 rather than 24:00.
    const int minutes = std::min(1439, static_cast<int>(std::floor(fraction * 1440.0 + 1e-7)));
    return EncodeTimeKey(d.year, d.month, d.day, minutes / 60, minutes % 60);
}

std::string TimeKeyToText(std::int32_t key)
{
    const TTimeKeyParts k = DecodeTimeKey(key);
    const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    std::string text;
    if (k.year == 0) {
        static const char* const weekdays[] = {"каждый понедельник", "каждый вторник", "каждую среду",
                                               "каждый четверг",     "каждую пятницу", "каждую субботу",
                                               "каждое воскресенье"};
        if (k.month >= 1 && k.month <= 12)
            text = "каждый " + fs.longMonthNames[static_cast<std::size_t>(k.month - 1)];
        else if (k.month == 13)
            text = "каждый месяц";
        else if (k.month == 14)
            text = "каждый квартал";
        else if (k.month == 15)
            text = "каждый день";
        else if (k.month == 16 && k.day >= 1 && k.day <= 7)
            text = weekdays[k.day - 1];
        else if (k.month == 17)
            text = "каждый последний день месяца";
        if (k.month >= 1 && k.month <= 14)
            text += " " + std::to_string(k.day == 0 ? 1 : k.day) + "-го числа";
    } else {
        rtl::TDateTime date;
        if (rtl::TryEncodeDate(k.year, k.month, k.day, date))
            text = rtl::FormatDateTime("dd mmm yyyy", date);
    }
    // Midnight counts as no time given, so a key at 0:00 ends with its date or period.
    if (k.hour != 0 || k.minute != 0)
        text += " " + std::to_string(k.hour) + ":" + (k.minute < 10 ? "0" : "") + std::to_string(k.minute);
    return text;
}

// Peels off two digits at a time from the right: 2603031405 yields 5, 14, 3, 3 and 26, the last
// read as 2025. The unsigned copy matters, as % on a negative key would give negative parts.
TTimeKeyParts DecodeTimeKey(std::int32_t key)
{
    std::uint32_t k = Unsigned(key);
    TTimeKeyParts p;
    p.minute = static_cast<int>(k % 100);
    k /= 100;
    p.hour = static_cast<int>(k % 100);
    k /= 100;
    p.day = static_cast<int>(k % 100);
    k /= 100;
    p.month = static_cast<int>(k % 100);
    k /= 100;
    p.year = k == 0 ? 0 : static_cast<int>(k) + 1999;
    return p;
}

// Compared unsigned, because a dated key stored as a negative number would otherwise pass as
// periodic.
bool IsPeriodicTimeKey(std::int32_t key) { return Unsigned(key) < 100000000u; }

// For a periodic key, base picks the month, quarter, week or year to place it in; a dated key
// ignores it. A key that names no valid date gives a default TDateTime.
rtl::TDateTime TimeKeyToDateTime(std::int32_t key, rtl::TDateTime base)
{
    if (base.Value() == 0)
        base = rtl::Now();
    const TTimeKeyParts k = DecodeTimeKey(key);
    rtl::TDateTime date;
    if (k.year != 0) {
        if (!rtl::TryEncodeDate(k.year, k.month, k.day, date))
            return rtl::TDateTime();
    } else {
        const rtl::DateParts b = rtl::DecodeDate(base);
        int month = b.month, day = k.day;
        switch (k.month) {
        case 13:
            break;
        case 14:
            // First month of the base's quarter: May gives (5 - 1) / 3 * 3 + 1 = 4, April.
            month = (b.month - 1) / 3 * 3 + 1;
            break;
        case 15:
            day = b.day;
            break;
        case 16:
            // Day 1 is Monday, so day 3 lands two days after it. The range of k.day is checked
            // further down, before this date is used.
            date = rtl::TDateTime(MondayOf(base) + (k.day - 1));
            break;
        case 17:
            day = rtl::DaysInMonth(b.year, b.month);
            break;
        default:
            month = k.month;
            break;
        }
        if (k.month != 16) {
            // A key from outside (the office's schedule) may name no month.
            if (month < 1 || month > 12)
                return rtl::TDateTime();
            if (day == 0)
                day = b.day;
            // A day the month lacks (the 31st in April) falls on its last day.
            day = std::min(day, rtl::DaysInMonth(b.year, month));
            if (!rtl::TryEncodeDate(b.year, month, day, date))
                return rtl::TDateTime();
        } else if (k.day < 1 || k.day > 7) {
            return rtl::TDateTime();
        }
    }
    return rtl::TDateTime(std::floor(date.Value()) + (k.hour * 60 + k.minute) / 1440.0);
}

bool IsLastDayOfMonth(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    return d.day == rtl::DaysInMonth(d.year, d.month);
}

// Due means the key's moment in the current period has come and the last run belongs to an earlier
// period. With a monthly key for the 5th at 8:30 and a last run in March, 4 April is not due but 5
// April at 8:30 is. A zero last means no run yet, which leaves only the moment to wait for.
bool IsTimeKeyDue(std::int32_t key, rtl::TDateTime last, rtl::TDateTime now)
{
    const rtl::TDateTime moment = TimeKeyToDateTime(key, now);
    bool candidate = false;
    if (last.Value() == 0)
        candidate = true;
    else if (IsPeriodicTimeKey(key)) {
        const rtl::DateParts l = rtl::DecodeDate(last), n = rtl::DecodeDate(now);
        switch (DecodeTimeKey(key).month) {
        // The month and the quarter are those of a year: an inventory made in
        // March a year ago is no inventory of this March.
        case 13:
            candidate = l.year != n.year || l.month != n.month;
            break;
        case 14:
            candidate = l.year != n.year || (l.month - 1) / 3 != (n.month - 1) / 3;
            break;
        case 15:
            candidate = std::floor(last.Value()) != std::floor(now.Value());
            break;
        case 16:
            // Comparing Mondays needs no year check and keeps a week that spans New Year in one
            // piece.
            candidate = MondayOf(last) != MondayOf(now);
            break;
        case 17:
            // An inventory made on the last day of one month must not keep
            // the next month's last day from coming due: only one made on
            // this very day does.
            candidate = IsLastDayOfMonth(now) && std::floor(last.Value()) != std::floor(now.Value());
            break;
        default:
            // Months 1 to 12 come due once a year; other month values end here too but are refused
            // below, having no moment.
            candidate = l.year != n.year;
            break;
        }
    } else
        candidate = last.Value() < moment.Value() && now.Value() >= moment.Value();
    return candidate && moment.Value() != 0 && now.Value() >= moment.Value();
}

}  // namespace data

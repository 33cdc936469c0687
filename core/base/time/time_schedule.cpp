// Time schedules (see the header).
#include "core/base/time/time_schedule.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "core/base/time/timeutil.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

std::int32_t Number(std::string_view text)
{
    std::int32_t value = 0;
    // Text that does not convert raises EConvertError, which the methods below let through to
    // their caller.
    if (!rtl::TryStrToInt(rtl::text::Trim(text), value))
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

std::string Lower(std::string_view text)
{
    // Changes ASCII letters only; other bytes, such as those of UTF-8 text, stay as they are.
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Names ignore case; the first of a repeated name counts.
std::map<std::string, std::string> Values(std::string_view text)
{
    std::map<std::string, std::string> values;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        // Either character ends a line, so "\r\n" yields an extra empty line, which has no '=' and
        // is skipped. Splitting at the first '=' leaves any later one in the value.
        std::size_t eol = text.find_first_of("\r\n", pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = text.substr(pos, eol - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            values.emplace(Lower(rtl::text::Trim(line.substr(0, eq))), rtl::text::Trim(line.substr(eq + 1)));
        pos = eol + 1;
    }
    return values;
}

// The end minute is outside, so intervals that merely touch share no minute.
bool Contains(std::int32_t m, std::int32_t from, std::int32_t to) { return m >= from && m < to; }

}  // namespace

// Turns "HH:MM" into minutes since midnight, "07:30" into 450. Text without a colon gives 0 and no
// error, so callers that need a real time must check for the colon themselves.
std::int32_t TTimeSchedule::GetIntTime(std::string_view text)
{
    std::int32_t minutes = 0;
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        // The number before this colon (after the previous one) and after it.
        const std::size_t from = text.rfind(':', colon == 0 ? 0 : colon - 1);
        // For a colon at position 0 the search finds that colon itself; from >= colon catches this
        // and leaves the hours as empty text.
        const std::size_t begin = from == std::string_view::npos || from >= colon ? 0 : from + 1;
        std::size_t stop = text.find(':', colon + 1);
        if (stop == std::string_view::npos) stop = text.size();
        const std::int32_t hours = Number(text.substr(begin, colon - begin));
        const std::int32_t rest = Number(text.substr(colon + 1, stop - colon - 1));
        // A time of day, "24:00" the day's end at most: anything else is
        // no time (and would overflow the minutes).
        if (hours < 0 || hours > 24 || rest < 0 || rest > 59 || hours * 60 + rest > 24 * 60)
            throw rtl::EConvertError("'" + std::string(text) + "' is not a valid time");
        minutes = hours * 60 + rest;
    }
    return minutes;
}

// Reads a digit at every second position, each followed by a separator as GetStrDays writes it:
// "1;3;" sets bits 0 and 2, which is 5. The separator itself is not checked, but it must be there,
// since a digit at the very end is not read.
std::uint8_t TTimeSchedule::GetIntDays(std::string_view text)
{
    std::uint8_t days = 0;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const char c = text[i];
        if (c < '1' || c > '7')
            throw rtl::EConvertError("'" + std::string(text) + "' is not a valid list of week days");
        days = static_cast<std::uint8_t>(days | (1u << (c - '1')));
    }
    return days;
}

bool TTimeSchedule::TestIntervals(const TScheduleRecord& other, std::int32_t S, std::int32_t E)
{
    const std::int32_t s = other.start, e = other.end;
    // Equal start and end mean the whole day, which overlaps everything.
    if (S == E || s == e) return true;
    const bool otherPasses = s > e, linePasses = S > E;
    // An interval whose start is later than its end runs over midnight. Two of those share
    // midnight; if just one does, they are apart only when the other fits into its daytime gap.
    // 22:00-06:00 and 06:00-22:00 (1320, 360 and 360, 1320) do not overlap.
    if (otherPasses && linePasses) return true;
    if (otherPasses != linePasses) return !(S >= e && E <= s);
    return (s <= S && S < e) || (s < E && E <= e) || (S < s && s < E) || (S < e && e <= E) || (S == s && E == e);
}

bool TTimeSchedule::TestDays(std::size_t line) const
{
    if (lines_.size() < 2 || line >= lines_.size()) return false;
    const TScheduleRecord& l = lines_[line];
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // One-shoot lines and lines without a common week day cannot clash with this one.
        if (i == line || lines_[i].IsOneShoot() || (lines_[i].days & l.days) == 0) continue;
        if (TestIntervals(lines_[i], l.start, l.end)) return true;
    }
    return false;
}

void TTimeSchedule::SetDescriptor(std::string_view descriptor)
{
    // The old lines go first and the new ones are collected apart, so text that raises an error
    // leaves an empty schedule, not a half-read one.
    lines_.clear();
    const std::map<std::string, std::string> values = Values(descriptor);
    auto value = [&](const char* name, int n, std::string* out) {
        const auto it = values.find(Lower(name) + std::to_string(n));
        if (it == values.end()) return false;
        *out = it->second;
        return true;
    };
    std::int32_t count = 0;
    // A missing, unreadable or negative count means no lines, whatever numbered entries follow.
    if (const auto it = values.find("linescount"); it != values.end() && rtl::TryStrToInt(it->second, count))
        count = std::max(count, 0);
    else
        count = 0;
    std::vector<TScheduleRecord> lines;
    for (int n = 1; n <= count; ++n) {
        TScheduleRecord r;
        std::string text;
        std::int32_t shoot = 0;
        // ShootTime is a plain number of minutes, not "HH:MM", and takes precedence over StartTime
        // and EndTime of the same number.
        if (value("ShootTime", n, &text) && rtl::TryStrToInt(text, shoot)) {
            r.start = r.end = shoot;
            r.step = 0;
            // A shoot line without Days runs on every day, whereas an interval line without Days
            // gets 0 and matches none.
            r.days = value("Days", n, &text) ? GetIntDays(text) : 0xFF;
        } else {
            r.start = value("StartTime", n, &text) ? GetIntTime(text) : 0;
            r.end = value("EndTime", n, &text) ? GetIntTime(text) : 0;
            r.days = value("Days", n, &text) ? GetIntDays(text) : 0;
            r.step = Number(value("StepTime", n, &text) ? text : std::string());
        }
        lines.push_back(r);
    }
    lines_ = std::move(lines);
    // TestDays works on lines_, so the lines are moved in before the test. The last one is
    // compared with the others and dropped if it overlaps; the lines before it stay as read.
    if (!lines_.empty() && Refused(lines_.size() - 1)) lines_.pop_back();
}

bool TTimeSchedule::Refused(std::size_t line) const
{
    if (!TestDays(line)) return false;
    // The notice goes out while the refused line is still in lines_; the caller takes it out
    // afterwards.
    if (notice_) notice_(kOverlapMessage);
    return true;
}

std::string TTimeSchedule::GetStrDays(std::uint8_t days)
{
    std::string text;
    // Writes the seven week-day bits, so 0xFF comes out as "1;2;3;4;5;6;7;" and reads back as
    // 0x7F.
    for (int bit = 0; bit < 7; ++bit)
        if (days & (1u << bit)) text += std::to_string(bit + 1) + ";";
    return text;
}

namespace {

std::string HhMm(std::int32_t minutes)
{
    const auto two = [](std::int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return two(minutes / 60) + ":" + two(minutes % 60);
}

}  // namespace

// Shoot lines are written like the others, with equal StartTime and EndTime, not as ShootTime.
// SetDescriptor then reads them back through its interval branch with the same start, end and
// step.
std::string TTimeSchedule::GetDescriptor() const
{
    std::string text = "LinesCount=" + std::to_string(lines_.size()) + "\r\n";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TScheduleRecord& r = lines_[i];
        const std::string n = std::to_string(i + 1);
        text += "StartTime" + n + "=" + HhMm(r.start) + "\r\n";
        text += "EndTime" + n + "=" + HhMm(r.end) + "\r\n";
        text += "Days" + n + "=" + GetStrDays(r.days) + "\r\n";
        text += "StepTime" + n + "=" + std::to_string(r.step) + "\r\n";
    }
    return text;
}

void TTimeSchedule::SetAsText(std::string_view text)
{
    std::vector<std::string> items;
    std::string item;
    bool ended = false;  // a blank ended the item; more text before ';' is bad
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // A ';' is supplied after the last character, so the last item is stored without a
        // separate step. Blanks around an item are ignored, but one inside it, as in "8 :00", is
        // an error.
        const char c = i < text.size() ? text[i] : ';';
        if (c == ';') {
            items.push_back(item);
            item.clear();
            ended = false;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ended = !item.empty();
        } else {
            if (ended) throw rtl::EConvertError("'" + std::string(text) + "' is not a valid list of times");
            item += c;
        }
    }
    // A closing ';' leaves nothing after it, which is no item.
    if (!items.empty() && items.back().empty() && !text.empty() && text.back() == ';') items.pop_back();
    std::string descriptor = "LinesCount=" + std::to_string(items.size()) + "\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // GetIntTime would take text without a colon as midnight, so it is refused here. Empty
        // text ends here too, as one empty item.
        if (items[i].find(':') == std::string::npos)
            throw rtl::EConvertError("'" + items[i] + "' is not a valid time");
        descriptor += "ShootTime" + std::to_string(i + 1) + "=" + std::to_string(GetIntTime(items[i])) + "\n";
    }
    // Items are checked before this call, so a bad list leaves the present schedule untouched.
    // "8:00;9:30" arrives as ShootTime1=480 and ShootTime2=570.
    SetDescriptor(descriptor);
}

// The text carries no week days, so a schedule passed on through SetAsText runs on every day.
std::string TTimeSchedule::GetAsText() const
{
    std::string text;
    for (const TScheduleRecord& r : lines_) {
        if (!r.IsOneShoot()) throw rtl::Exception("Неправильная запись в расписании");
        if (!text.empty()) text += ";";
        text += HhMm(r.start);
    }
    return text;
}

bool TTimeSchedule::SetLine(std::string_view text)
{
    const std::map<std::string, std::string> values = Values(text);
    auto get = [&](const char* name) {
        const auto it = values.find(Lower(name));
        return it == values.end() ? std::string() : it->second;
    };
    const std::int32_t number = Number(get("LineNum"));
    // Lines are numbered from 1. A number outside the schedule returns false without a notice.
    if (number < 1 || static_cast<std::size_t>(number) > lines_.size()) return false;
    TScheduleRecord r;
    r.start = GetIntTime(get("StartTime"));
    r.end = GetIntTime(get("EndTime"));
    r.days = GetIntDays(get("Days"));
    r.step = Number(get("StepTime"));
    const std::size_t at = static_cast<std::size_t>(number - 1);
    const TScheduleRecord old = lines_[at];
    // All values are parsed by now, so an error has changed nothing. The new line has to be in
    // place for the overlap test, and the old one returns if it is refused.
    lines_[at] = r;
    if (Refused(at)) {
        lines_[at] = old;
        return false;
    }
    return true;
}

void TTimeSchedule::SaveToFile(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // An empty schedule is saved as an empty file, which loads as no lines.
    const std::string text = lines_.empty() ? std::string() : GetDescriptor();
    out << text;
    // Buffered bytes may fail only when they are written out, so the stream is flushed before its
    // state is tested.
    out.flush();
    if (!out) throw rtl::Exception("Не удалось записать расписание в файл " + path);
}

TTimeSchedule TTimeSchedule::FromTimesOfDay(std::string_view text)
{
    std::vector<std::int32_t> minutes;
    std::string token;
    auto flush = [&] {
        const std::size_t colon = token.find(':');
        // Takes one or two digits, a colon and exactly two digits; other tokens are dropped
        // without an error. "8:30" passes and "8:5" does not. "24:00" is dropped too, by the range
        // test below, though GetIntTime accepts it.
        if (colon != std::string::npos && colon > 0 && colon <= 2 && token.size() - colon - 1 == 2) {
            bool digits = true;
            for (std::size_t i = 0; i < token.size(); ++i)
                digits = digits && (i == colon || (token[i] >= '0' && token[i] <= '9'));
            if (digits) {
                const int h = std::stoi(token.substr(0, colon)), m = std::stoi(token.substr(colon + 1));
                if (h < 24 && m < 60) minutes.push_back(h * 60 + m);
            }
        }
        token.clear();
    };
    for (char c : text) {
        if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            flush();
        else
            token += c;
    }
    flush();
    std::sort(minutes.begin(), minutes.end());
    // unique removes neighbours only, so it depends on the sort before it: "9:30, 8:00;09:30"
    // leaves 480 and 570.
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    TTimeSchedule schedule;
    for (std::int32_t m : minutes) {
        TScheduleRecord r;
        r.start = r.end = m;
        schedule.lines_.push_back(r);
    }
    return schedule;
}

void TTimeSchedule::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file that cannot be opened means an empty schedule, not an error.
        lines_.clear();
        return;
    }
    SetDescriptor(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

bool TTimeScheduler::ItIsActionTime(rtl::TDateTime lastRun, rtl::TDateTime now) const
{
    // Whole days and milliseconds, so that a run at the very minute of a
    // shoot line compares as that minute.
    const rtl::TimeStamp at = rtl::DateTimeToTimeStamp(now), last = rtl::DateTimeToTimeStamp(lastRun);
    const std::int32_t m = at.time / 60000;
    // rtl counts 1 = Sunday; the schedule's days count Monday as bit 0.
    const int bit = (rtl::DayOfWeek(now) + 5) % 7;
    for (const TScheduleRecord& r : schedule_.Lines()) {
        // Sunday is 1 and gives (1 + 5) % 7 = 6, the last week-day bit; Monday is 2 and gives 0.
        if ((r.days & (1u << bit)) == 0) continue;
        if (r.IsOneShoot()) {
            // Due once the minute has come, if the last run was before it. With a shoot at 480, a
            // last run at 07:59 and now 08:05 the answer is true; after a run at 08:00:00 it is
            // false until the next matching day. A late check still catches the shoot until
            // midnight.
            const bool before = last.date < at.date ||
                                (last.date == at.date && static_cast<std::int64_t>(last.time) < r.start * 60000LL);
            if (before && m >= r.start) return true;
            continue;
        }
        const std::int32_t start = r.start == r.end ? 0 : r.start;
        // Equal times mean the whole day, and an end of 0 means midnight at the day's end.
        const std::int32_t end = r.start == r.end || r.end == 0 ? 1440 : r.end;
        // Over midnight the interval splits in two, 22:00-06:00 into 1320 to 1440 and 0 to 360.
        // The day bit tested above is that of now, so the morning part needs the following day's
        // bit.
        const bool inside = end < start ? Contains(m, start, 1440) || Contains(m, 0, end) : Contains(m, start, end);
        if (inside && timeutil::TimeDiffSeconds(now, lastRun) >= r.step) return true;
    }
    return false;
}

// Tells whether a shoot minute lies after since and no later than now, on any of the days in
// between. Week days are not looked at.
bool TTimeScheduler::ShootTimeBetween(rtl::TDateTime since, rtl::TDateTime now) const
{
    if (now.Value() <= since.Value()) return false;
    // Whole minutes since the day of since began, for both moments.
    const double day = std::floor(since.Value());
    const auto minuteOf = [day](rtl::TDateTime t) {
        // A time of day held as a fraction may fall just below its minute; the small addition
        // keeps 08:00 from being floored to 479.
        return static_cast<std::int64_t>(std::floor((t.Value() - day) * 1440.0 + 1e-7));
    };
    const std::int64_t from = minuteOf(since), to = minuteOf(now);
    for (std::int64_t d = 0; d * 1440 <= to; ++d)
        for (const TScheduleRecord& r : schedule_.Lines()) {
            if (!r.IsOneShoot()) continue;
            // Since 23:50 is minute 1430 and now 00:10 the next day is 1450, so a shoot at 00:05
            // is found for d = 1 at 1445.
            const std::int64_t at = d * 1440 + r.start;
            if (at > from && at <= to) return true;
        }
    return false;
}

std::int32_t TTimeScheduler::GetNowTimeAsMinutes()
{
    // The time part counts milliseconds since midnight, so the result runs from 0 to 1439.
    return static_cast<std::int32_t>(rtl::DateTimeToTimeStamp(rtl::Now()).time / 60000);
}

}  // namespace core

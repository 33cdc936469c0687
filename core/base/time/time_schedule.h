// Time schedules: on which days of the week and at which times a periodic
// task runs, either at fixed moments (shoot lines) or again and again with
// a step inside a time window. TTimeSchedule holds the lines and reads
// their descriptor text (lines of name "=" value: LinesCount, then per line
// n ShootTime<n>, or StartTime<n>/EndTime<n> as "h:mm", Days<n> as digits
// 1..7 (Monday first) each followed by a separator, StepTime<n> in
// seconds); TTimeScheduler says whether the task is due. The office link
// runs its session schedule (LinkSched.ini) through them; the configurator
// edits the same text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"

namespace core {

struct TScheduleRecord {
    std::uint8_t days = 0xFF;  // bit 0 Monday ... bit 6 Sunday
    std::int32_t start = 0;    // minutes after midnight
    std::int32_t end = 0;      // 0 stands for 1440; below start: past midnight
    std::int32_t step = 0;     // seconds between two runs inside the window
    bool IsOneShoot() const { return start == end && step == 0; }
};

class TTimeSchedule {
public:
    TTimeSchedule() = default;
    explicit TTimeSchedule(std::string_view descriptor) { SetDescriptor(descriptor); }

    // Replaces every line. A value that is no number (time, days, step)
    // raises rtl::EConvertError and leaves the schedule empty; a last line
    // that overlaps another one is dropped.
    void SetDescriptor(std::string_view descriptor);
    // The whole file as the descriptor; a missing file gives an empty
    // schedule. Raises as SetDescriptor does.
    void LoadFromFile(const std::string& path);

    // The descriptor as it is written: LinesCount, then per line
    // StartTime<n>/EndTime<n> "hh:mm", Days<n> and StepTime<n> (shoot lines
    // too, as start = end and step 0).
    std::string GetDescriptor() const;
    // Shoot times "hh:mm" separated by ';' (a blank also ends an item): one
    // shoot line every day per item. An empty or bad item raises
    // rtl::EConvertError and leaves the schedule as it was.
    void SetAsText(std::string_view text);
    // The shoot times "hh:mm" joined by ';'; a window line raises
    // rtl::Exception "Неправильная запись в расписании".
    std::string GetAsText() const;
    // A one-line descriptor (LineNum, StartTime, EndTime, Days, StepTime)
    // replaces line LineNum (from 1) by a window line; false, and the old
    // line kept, when the new one overlaps another line or no such line is.
    bool SetLine(std::string_view text);
    // Creates or overwrites the file with the descriptor (empty for an empty
    // schedule); raises rtl::Exception when it cannot be written.
    void SaveToFile(const std::string& path) const;
    // Times of day "h:mm" separated by ';', ',' or blanks as shoot lines,
    // leaving out what is no time of day: the text of a station's own
    // settings, where one bad item must not cost the other times.
    static TTimeSchedule FromTimesOfDay(std::string_view text);

    bool IsEmpty() const { return lines_.empty(); }
    const std::vector<TScheduleRecord>& Lines() const { return lines_; }
    // Told the overlap message whenever a line is refused for overlapping
    // (the configurator shows it in an error box).
    void SetOverlapNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
    static constexpr const char* kOverlapMessage = "Пересечение временных интервалов!";

    // The day set as "1;2;...;" (Monday 1), each set day followed by ';'.
    static std::string GetStrDays(std::uint8_t days);

    // "h:mm" -> minutes; no colon gives 0.
    static std::int32_t GetIntTime(std::string_view text);
    // "1;2;3;" -> the day bits; a digit without a separator after it counts
    // for nothing.
    static std::uint8_t GetIntDays(std::string_view text);
    // The line overlaps another window line on one of its days.
    bool TestDays(std::size_t line) const;
    // A window line other (start s, end e) overlaps the window start..end.
    static bool TestIntervals(const TScheduleRecord& other, std::int32_t start, std::int32_t end);

private:
    // TestDays, telling the notice on an overlap.
    bool Refused(std::size_t line) const;
    std::vector<TScheduleRecord> lines_;
    std::function<void(const std::string&)> notice_;
};

class TTimeScheduler {
public:
    TTimeScheduler() = default;
    explicit TTimeScheduler(TTimeSchedule schedule) : schedule_(std::move(schedule)) {}

    const TTimeSchedule& Schedule() const { return schedule_; }
    // The task that last ran at lastRun is due at now: a shoot line of
    // today whose minute has come and that lastRun lies before, or a window
    // of today that now lies in with at least its step since lastRun.
    bool ItIsActionTime(rtl::TDateTime lastRun, rtl::TDateTime now) const;
    // A shoot line's moment, on any day and whatever its days, lies after
    // since and not after now: the shift close and the tank measurements,
    // which must not miss a time that fell while the program was down
    // overnight.
    bool ShootTimeBetween(rtl::TDateTime since, rtl::TDateTime now) const;
    // Minutes after midnight of the current local time.
    static std::int32_t GetNowTimeAsMinutes();

private:
    TTimeSchedule schedule_;
};

}  // namespace core

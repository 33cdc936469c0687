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

    bool IsEmpty() const { return lines_.empty(); }
    const std::vector<TScheduleRecord>& Lines() const { return lines_; }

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
    std::vector<TScheduleRecord> lines_;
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

private:
    TTimeSchedule schedule_;
};

}  // namespace core

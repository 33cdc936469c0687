// The schedule editor's rules without a display: the rows it shows for a
// schedule's lines, the step with its unit, adding, changing and deleting
// a line (an overlapping line refused with the schedule's overlap notice)
// and the text its own "Сохранить расписание" writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/time/time_schedule.h"

namespace configurator {

enum class TStepUnit { Seconds, Minutes, Hours };

struct TScheduleRow {
    int number = 0;
    std::string start, end;  // "h:mm"
    std::string step;        // "2 час.", "90 сек.", "5 мин."
    std::string days;        // "Пн;Вт;..."
};

// The controls of the editor: the window, the step and its unit, the days.
struct TScheduleLineInput {
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
    int step = 0;
    TStepUnit unit = TStepUnit::Hours;
    std::uint8_t days = 0x7F;
};

std::vector<TScheduleRow> ScheduleRows(const core::TTimeSchedule& schedule);
// "час." when the text holds "ч", "мин." with "м", else "сек.".
TStepUnit StepUnitOf(const std::string& stepText);
// The step's largest number for the unit: 86400, 1440 or 24.
int MaxStep(TStepUnit unit);
std::int32_t StepSeconds(int step, TStepUnit unit);

// "Добавить": all lines and the new one written into the schedule; false
// when the new line overlapped and was dropped.
bool AddScheduleLine(core::TTimeSchedule& schedule, const TScheduleLineInput& line);
// "Изменить": line index (from 0) replaced; false when refused.
bool ChangeScheduleLine(core::TTimeSchedule& schedule, std::size_t index, const TScheduleLineInput& line);
// "Удалить": the line removed, the others renumbered.
void DeleteScheduleLine(core::TTimeSchedule& schedule, std::size_t index);
// The editor's own file text: startTime<n>, endTime<n>, StepTime<n>,
// Days<n> per line and LinesCount last.
std::string ScheduleEditorText(const core::TTimeSchedule& schedule);
// "Загрузить расписание": the file's text becomes the schedule; a schedule
// with lines is replaced only when the user agrees to lose them. False when
// declined.
bool LoadScheduleFile(core::TTimeSchedule& schedule, const std::string& path);
// "Сохранить расписание": the editor's own text written to the file; an
// existing file is overwritten only when the user agrees. False when
// declined; a failed write raises.
bool SaveScheduleFile(const core::TTimeSchedule& schedule, const std::string& path);

}  // namespace configurator

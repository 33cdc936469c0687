/*
 * Turns schedule lines into display rows and file text, and turns the editor's input back into
 * schedule lines. Adding and deleting copy the lines out, alter the copy and hand the whole list
 * back as numbered descriptor text, whereas changing a line sends a description of that line
 * alone. Times pass through as minutes from midnight and steps as seconds, whatever unit the
 * editor shows. The overlap check belongs to the schedule, so callers learn of a refusal from the
 * returned bool.
 */
#include "configurator/app/schedule_edit_logic.h"

#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

// Minutes are padded to two digits, hours are not: 545 gives "9:05".
std::string TimeText(std::int32_t minutes)
{
    const int m = minutes % 60;
    return std::to_string(minutes / 60) + ":" + (m < 10 ? "0" : "") + std::to_string(m);
}

// Picks the largest unit that divides the step without a remainder: 7200 gives "2 час.", 5400
// gives "90 мин.", 90 gives "90 сек.".
std::string StepText(std::int32_t seconds)
{
    if (seconds % 3600 == 0)
        return std::to_string(seconds / 3600) + " час.";
    if (seconds % 60 != 0)
        return std::to_string(seconds) + " сек.";
    return std::to_string(seconds / 60) + " мин.";
}

// Bit 0 is Monday and bit 6 is Sunday: 0x05 gives "Пн;Ср".
std::string DaysText(std::uint8_t days)
{
    static const char* names[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    std::string text;
    for (int bit = 0; bit < 7; ++bit)
        if (days & (1u << bit))
            text += (text.empty() ? "" : ";") + std::string(names[bit]);
    return text;
}

std::string LineText(int n, const core::TScheduleRecord& r)
{
    const std::string k = std::to_string(n);
    return "StartTime" + k + "=" + TimeText(r.start) + "\n" + "EndTime" + k + "=" + TimeText(r.end) + "\n" + "Days" +
           k + "=" + core::TTimeSchedule::GetStrDays(r.days) + "\n" + "StepTime" + k + "=" + std::to_string(r.step) + "\n";
}

core::TScheduleRecord Record(const TScheduleLineInput& line)
{
    core::TScheduleRecord r;
    r.start = line.startHour * 60 + line.startMinute;
    r.end = line.endHour * 60 + line.endMinute;
    r.step = StepSeconds(line.step, line.unit);
    r.days = line.days;
    return r;
}

// Line numbers come from the position in the list, counted from 1, so after an erase the remaining
// lines close up without a gap.
void Write(core::TTimeSchedule& schedule, const std::vector<core::TScheduleRecord>& lines)
{
    std::string text = "LinesCount=" + std::to_string(lines.size()) + "\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += LineText(static_cast<int>(i + 1), lines[i]);
    schedule.SetDescriptor(text);
}

}  // namespace

std::vector<TScheduleRow> ScheduleRows(const core::TTimeSchedule& schedule)
{
    std::vector<TScheduleRow> rows;
    int n = 0;
    for (const core::TScheduleRecord& r : schedule.Lines())
        rows.push_back({++n, TimeText(r.start), TimeText(r.end), StepText(r.step), DaysText(r.days)});
    return rows;
}

// Reads back the unit that StepText wrote; "сек." holds neither letter and falls through.
TStepUnit StepUnitOf(const std::string& stepText)
{
    if (stepText.find("ч") != std::string::npos)
        return TStepUnit::Hours;
    if (stepText.find("м") != std::string::npos)
        return TStepUnit::Minutes;
    return TStepUnit::Seconds;
}

// Each limit is one day: StepSeconds turns all three into 86400.
int MaxStep(TStepUnit unit)
{
    return unit == TStepUnit::Seconds ? 86400 : unit == TStepUnit::Minutes ? 1440 : 24;
}

std::int32_t StepSeconds(int step, TStepUnit unit)
{
    return step * (unit == TStepUnit::Seconds ? 1 : unit == TStepUnit::Minutes ? 60 : 3600);
}

bool AddScheduleLine(core::TTimeSchedule& schedule, const TScheduleLineInput& line)
{
    std::vector<core::TScheduleRecord> lines = schedule.Lines();
    lines.push_back(Record(line));
    Write(schedule, lines);
    // A dropped line shows as a shortfall: 3 lines plus an overlapping fourth compare 3 with 4 and
    // give false.
    return schedule.Lines().size() == lines.size();
}

bool ChangeScheduleLine(core::TTimeSchedule& schedule, std::size_t index, const TScheduleLineInput& line)
{
    const core::TScheduleRecord r = Record(line);
    // SetLine counts from 1 and the caller from 0. The keys carry no number suffix, since LineNum
    // names the line.
    return schedule.SetLine("LineNum=" + std::to_string(index + 1) + "\nStartTime=" + TimeText(r.start) +
                            "\nEndTime=" + TimeText(r.end) + "\nDays=" + core::TTimeSchedule::GetStrDays(r.days) +
                            "\nStepTime=" + std::to_string(r.step));
}

void DeleteScheduleLine(core::TTimeSchedule& schedule, std::size_t index)
{
    std::vector<core::TScheduleRecord> lines = schedule.Lines();
    if (index >= lines.size())
        return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    Write(schedule, lines);
}

// Unlike the descriptor built by Write, this text spells startTime and endTime in lower case, ends
// lines with CR LF and puts the count last. An empty schedule gives only "LinesCount=0".
std::string ScheduleEditorText(const core::TTimeSchedule& schedule)
{
    std::string text;
    int n = 0;
    for (const core::TScheduleRecord& r : schedule.Lines()) {
        const std::string k = std::to_string(++n);
        text += "startTime" + k + "=" + TimeText(r.start) + "\r\n" + "endTime" + k + "=" + TimeText(r.end) + "\r\n" +
                "StepTime" + k + "=" + std::to_string(r.step) + "\r\n" + "Days" + k + "=" +
                core::TTimeSchedule::GetStrDays(r.days) + "\r\n";
    }
    return text + "LinesCount=" + std::to_string(n) + "\r\n";
}

bool LoadScheduleFile(core::TTimeSchedule& schedule, const std::string& path)
{
    // An empty schedule has nothing to lose, so it is loaded without a question.
    if (!schedule.IsEmpty() &&
        !core::WarnConfirm("Все несохраненные данные будут потеряны! Вы хотите продолжить загрузку?", "Предупреждение!"))
        return false;
    schedule.LoadFromFile(path);
    return true;
}

bool SaveScheduleFile(const core::TTimeSchedule& schedule, const std::string& path)
{
    if (os::FileExists(path) &&
        !core::Confirm("Файл с именем " + path + " уже существует. Вы хотите перезаписать его?", "Подтверждение"))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ScheduleEditorText(schedule);
    // Flushing first brings errors of buffered data to light before the stream is tested.
    out.flush();
    if (!out)
        throw rtl::Exception("Не удалось записать расписание в файл " + path);
    return true;
}

}  // namespace configurator

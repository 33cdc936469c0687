// The fuel inventory schedule in the configurator: the editor of one time
// key (a single moment or a periodic one) and the rules of the schedule's
// rows. The frames (configurator/app/ui) show what these decide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace configurator {

class TChangeMarks;

// The period items of the key editor, in the order the list shows them.
enum class TPeriodItem { None = -1, Monthly = 0, Weekly = 1, Daily = 2, Yearly = 3, LastDayOfMonth = 4 };
const std::vector<std::string>& PeriodItemNames();

class TTimeKeyEditLogic {
public:
    // The controls for the key; now gives tomorrow's date to the picker of
    // a periodic key.
    void LoadKeyIntoControls(std::int32_t key, rtl::TDateTime now);
    // Which controls the period item shows (sub-picker, its label, day).
    void AdaptPeriodControls();
    // The key of the controls; raises the silent abort after showing
    // "Не введено число" or "Неправильное число: <text>" (caption
    // "Ошибка"), and "Год должен быть от 2000 до 2041" for a far date.
    std::int32_t BuildKeyFromControls() const;

    bool periodic = true;  // the page "Периодически", else "Один раз"
    TPeriodItem period = TPeriodItem::None;
    int subIndex = -1;     // weekday (0 Monday) or month (0 January)
    std::string dayText;
    int hour = 0, minute = 0;
    rtl::TDateTime date;   // the picker of "Один раз"

    // What AdaptPeriodControls decided.
    bool subPickerShown = false, dayShown = false;
    std::string subPickerLabel;
    std::vector<std::string> subPickerItems;
};

// A schedule row as the frame's table holds it.
struct TFuelInvRow {
    std::int32_t TimeKey = 0;
    int InventoryType = -1;  // -1: not chosen
    bool IsEnabled = true;
};

// The before-post rule of the schedule: "" or the refusal.
std::string CheckFuelInvRow(const std::vector<TFuelInvRow>& rows, int editedIndex, const TFuelInvRow& row);
// "Скрыть устаревшие": periodic keys always show, a single moment once now
// has reached it no longer.
bool FuelInvRowShown(std::int32_t key, rtl::TDateTime now);
// Replaces the stored schedule with the rows (for all stations) and marks
// the list changed; runs over the process's database adapter.
void SaveFuelInventorySchedule(const std::vector<TFuelInvRow>& rows, TChangeMarks& marks);
std::vector<TFuelInvRow> LoadFuelInventorySchedule();

}  // namespace configurator

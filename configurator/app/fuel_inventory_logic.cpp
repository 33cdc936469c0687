/*
 * Turns a time key into the state of an editor's controls and back, and checks, loads and saves
 * the rows of the schedule that hold such keys. The editor keeps everything in its public fields:
 * loading fills them from a key, adapting derives the visible controls from the period, and
 * building reads them again. Bad input ends building with a message. The schedule functions keep
 * no state between calls, and a save replaces the whole stored table in one transaction.
 */
#include "configurator/app/fuel_inventory_logic.h"

#include <cmath>

#include "configurator/app/change_marks.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/time_key.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

// A name's position is the numeric value of its TPeriodItem, for example 3 for Yearly, so the list
// and the enum have to be reordered together.
const std::vector<std::string>& PeriodItemNames()
{
    static const std::vector<std::string> names{"раз в месяц", "раз в неделю", "раз в день", "раз в год",
                                                "последний день месяца"};
    return names;
}

void TTimeKeyEditLogic::LoadKeyIntoControls(std::int32_t key, rtl::TDateTime now)
{
    const data::TTimeKeyParts k = data::DecodeTimeKey(key);
    subIndex = -1;
    if (data::IsPeriodicTimeKey(key)) {
        // The month part doubles as the period code. Any month not listed counts as yearly, and
        // one outside 1 to 12 then selects January.
        switch (k.month) {
        case 13: period = TPeriodItem::Monthly; break;
        case 15: period = TPeriodItem::Daily; break;
        case 16: period = TPeriodItem::Weekly; break;
        case 17: period = TPeriodItem::LastDayOfMonth; break;
        default: period = TPeriodItem::Yearly; break;
        }
        // Needs period set already. With subIndex at -1 it picks the first item, which the key's
        // own value then replaces: weekly day 3 becomes index 2, Wednesday.
        AdaptPeriodControls();
        if (period == TPeriodItem::Weekly)
            subIndex = k.day - 1;
        else if (period == TPeriodItem::Yearly)
            subIndex = k.month >= 1 && k.month <= 12 ? k.month - 1 : 0;
        dayText = std::to_string(k.day == 0 ? 1 : k.day);
        periodic = true;
        date = rtl::TDateTime(std::floor(now.Value()) + 1);
    } else {
        period = TPeriodItem::None;
        AdaptPeriodControls();
        dayText = "1";
        periodic = false;
        rtl::TDateTime d;
        // A date that cannot be encoded, such as 30 February, falls back to today instead of
        // failing.
        date = rtl::TryEncodeDate(k.year, k.month, k.day, d) ? d : rtl::TDateTime(std::floor(now.Value()));
    }
    hour = k.hour;
    minute = k.minute;
}

void TTimeKeyEditLogic::AdaptPeriodControls()
{
    const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    subPickerShown = false;
    dayShown = false;
    subPickerLabel.clear();
    subPickerItems.clear();
    switch (period) {
    case TPeriodItem::Monthly:
        dayShown = true;
        break;
    case TPeriodItem::Weekly:
        subPickerShown = true;
        subPickerLabel = "День:";
        for (int i = 1; i <= 7; ++i)  // Monday first; the locale's list starts on Sunday
            subPickerItems.push_back(fs.longDayNames[static_cast<std::size_t>(i % 7)]);
        break;
    case TPeriodItem::Yearly:
        subPickerShown = true;
        subPickerLabel = "Месяц";
        subPickerItems.assign(fs.longMonthNames.begin(), fs.longMonthNames.end());
        dayShown = true;
        break;
    default:
        break;
    }
    // An index that still fits survives a change of period: 3 stays 3 between April and Thursday,
    // while 9 (October) becomes 0 in the seven-day list.
    if (subPickerShown && (subIndex < 0 || subIndex >= static_cast<int>(subPickerItems.size())))
        subIndex = 0;
}

// Relies on dayShown from the last AdaptPeriodControls, which must therefore follow each change of
// period; otherwise a monthly key would be built with day 0, unchecked.
std::int32_t TTimeKeyEditLogic::BuildKeyFromControls() const
{
    if (!periodic) {
        // Drops the picker's time of day, so that only hour and minute count: 6:30 adds 390/1440
        // of a day.
        const double day = std::floor(date.Value());
        return data::DateTimeToTimeKey(rtl::TDateTime(day + (hour * 60 + minute) / 1440.0));
    }
    int day = 0;
    if (dayShown) {
        const std::string text = rtl::text::Trim(dayText);
        if (text.empty())
            core::ErrAbort("Не введено число", "Ошибка");
        // Two digits at most keep std::stoi from throwing; other text, such as "-5" or "007",
        // becomes 0 and is refused below.
        bool digits = text.size() <= 2;
        for (char c : text)
            digits = digits && c >= '0' && c <= '9';
        day = digits ? std::stoi(text) : 0;
        if (day < 1 || day > 31)
            core::ErrAbort("Неправильное число: " + text, "Ошибка");
    }
    switch (period) {
    case TPeriodItem::Monthly: return data::PeriodicTimeKey(13, day, hour, minute);
    // Reverses the shift made on loading: index 0, Monday, is stored as day 1.
    case TPeriodItem::Weekly: return data::PeriodicTimeKey(16, subIndex + 1, hour, minute);
    case TPeriodItem::Daily: return data::PeriodicTimeKey(15, 0, hour, minute);
    case TPeriodItem::LastDayOfMonth: return data::PeriodicTimeKey(17, 0, hour, minute);
    case TPeriodItem::Yearly: return data::PeriodicTimeKey(subIndex + 1, day, hour, minute);
    default: break;
    }
    // No period chosen: nothing to build from.
    core::ErrAbort("Не выбрана периодичность", "Ошибка");
}

std::string CheckFuelInvRow(const std::vector<TFuelInvRow>& rows, int editedIndex, const TFuelInvRow& row)
{
    if (row.InventoryType < 0)
        return "Не задан тип инвентаризации";
    // Skips the edited row, so it can be posted with its key unchanged. Keys are compared as
    // numbers, so a monthly and a weekly entry falling on the same minute do not clash.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (i != editedIndex && rows[static_cast<std::size_t>(i)].TimeKey == row.TimeKey)
            return "Инвентаризация на это время уже запланирована";
    return "";
}

bool FuelInvRowShown(std::int32_t key, rtl::TDateTime now)
{
    if (data::IsPeriodicTimeKey(key))
        return true;
    return now.Value() < data::TimeKeyToDateTime(key, now).Value();
}

std::vector<TFuelInvRow> LoadFuelInventorySchedule()
{
    std::vector<TFuelInvRow> rows;
    auto rs = dbx::OpenRecordSet("select TimeKey, InventoryType, IsEnabled from FuelInventorySchedule order by TimeKey");
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        // Columns are read by position, so these indexes must follow the order of the select list.
        auto at = [&](int c) { return rs->GetRowFieldByIndexOrName(r, rtl::Variant(c)); };
        TFuelInvRow row;
        row.TimeKey = at(0).IsNull() ? 0 : rtl::VarToInt(at(0));
        // A NULL type becomes -1, which CheckFuelInvRow refuses until one is chosen.
        row.InventoryType = at(1).IsNull() ? -1 : rtl::VarToInt(at(1));
        row.IsEnabled = !at(2).IsNull() && rtl::VarToBool(at(2));
        rows.push_back(row);
    }
    return rows;
}

void SaveFuelInventorySchedule(const std::vector<TFuelInvRow>& rows, TChangeMarks& marks)
{
    // The old schedule goes only together with the new one being written.
    dbx::StartTransaction();
    try {
        dbx::DeleteFromTable("FuelInventorySchedule", "");
        for (const TFuelInvRow& row : rows)
            dbx::ExecSQL(data::FormatSQL(
                "insert into FuelInventorySchedule(TimeKey, IsEnabled, InventoryType) VALUES (%d, %s, %d)",
                {row.TimeKey, row.IsEnabled ? "TRUE" : "FALSE", row.InventoryType < 0 ? 0 : row.InventoryType}));
        dbx::Commit();
    } catch (...) {
        // Restores the deleted rows, and the rethrow skips the change mark below, so a failed save
        // is not announced as a new schedule.
        dbx::Rollback();
        throw;
    }
    marks.MarkListChanged("FuelInvSchedVer");
}

}  // namespace configurator

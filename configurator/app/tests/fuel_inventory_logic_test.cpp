/*
 * Checks how time keys pass through the editor's controls and how the inventory schedule built on
 * such keys is validated, filtered and stored. The editor tests load a key with
 * LoadKeyIntoControls, may change a control, and compare the result of BuildKeyFromControls. The
 * schedule test tries the row rules on plain vectors first and then sends the same rows through
 * the database. The current time is passed in as kNow, so no result depends on the day of the run.
 */
#include "configurator/app/fuel_inventory_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "configurator/app/change_marks.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "data/db/time_key.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

using data::EncodeTimeKey;
using data::PeriodicTimeKey;
using testing::ConfigStation;
using testing::ScriptedDialogs;

const rtl::TDateTime kNow = rtl::EncodeDateTime(2026, 12, 18, 10, 0, 0, 0);  // a Friday

// The first argument of PeriodicTimeKey selects the period: a month number for yearly keys,
// otherwise 13, 15, 16 or 17 as the case names tell. The second is the day of the month, or the
// weekday with Wednesday as 3. The sub-picker serves the weekday or the month, so it appears for
// weekly and yearly keys; the day box appears for monthly and yearly ones.
TEST(TimeKeyEditor, KeysGoThroughTheControlsUnchanged)
{
    const struct {
        const char* name;
        std::int32_t key;
        TPeriodItem period;
        bool subPicker, day;
    } cases[] = {
        {"every month on the 5th at 8:30", PeriodicTimeKey(13, 5, 8, 30), TPeriodItem::Monthly, false, true},
        {"every Wednesday at 9:00", PeriodicTimeKey(16, 3, 9, 0), TPeriodItem::Weekly, true, false},
        {"every day at 23:59", PeriodicTimeKey(15, 0, 23, 59), TPeriodItem::Daily, false, false},
        {"every year on 10 February", PeriodicTimeKey(2, 10, 0, 0), TPeriodItem::Yearly, true, true},
        {"the last day of every month", PeriodicTimeKey(17, 0, 6, 0), TPeriodItem::LastDayOfMonth, false, false},
        {"once, 3 March 2025 14:05", EncodeTimeKey(2025, 3, 3, 14, 5), TPeriodItem::None, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeKeyEditLogic e;
        e.LoadKeyIntoControls(c.key, kNow);
        EXPECT_EQ(e.period, c.period);
        EXPECT_EQ(e.subPickerShown, c.subPicker);
        EXPECT_EQ(e.dayShown, c.day);
        EXPECT_EQ(e.periodic, c.period != TPeriodItem::None);
        // The key must come back bit for bit, so opening and confirming the editor without a
        // change cannot alter a schedule.
        EXPECT_EQ(e.BuildKeyFromControls(), c.key);
    }
    TTimeKeyEditLogic e;
    e.LoadKeyIntoControls(PeriodicTimeKey(16, 1, 0, 0), kNow);
    EXPECT_EQ(e.subPickerLabel, "День:");
    EXPECT_EQ(e.subPickerItems.front(), "понедельник") << "Monday first";
    EXPECT_EQ(e.subPickerItems.back(), "воскресенье");
    // A periodic key has no date of its own, so the single-moment page gets a default: floor drops
    // the 10:00 from kNow, and adding 1 gives 19 December at midnight.
    EXPECT_DOUBLE_EQ(e.date.Value(), std::floor(kNow.Value()) + 1) << "tomorrow on the single-moment page";
}

// The day is free text and is checked only when the key is built. Blanks around it are ignored, so
// " 31 " gives day 31 and "  " counts as nothing entered.
TEST(TimeKeyEditor, BadDaysAreRefused)
{
    const struct {
        const char* day;
        const char* message;
    } cases[] = {{"", "Не введено число"}, {"  ", "Не введено число"}, {"0", "Неправильное число: 0"},
                 {"32", "Неправильное число: 32"}, {"x", "Неправильное число: x"}, {" 31 ", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        ScriptedDialogs dialogs;
        TTimeKeyEditLogic e;
        e.LoadKeyIntoControls(PeriodicTimeKey(13, 5, 8, 30), kNow);
        // Replaces the 5 that loading has put there; the period and the time stay as loaded, which
        // is why the good case expects 8:30.
        e.dayText = c.day;
        if (*c.message) {
            EXPECT_THROW(e.BuildKeyFromControls(), rtl::EAbort);
            EXPECT_TRUE(dialogs.Shown(c.message));
        } else {
            EXPECT_EQ(e.BuildKeyFromControls(), PeriodicTimeKey(13, 31, 8, 30));
        }
    }
    // With periodic off the key is built from date alone. The year 2042 is refused with an
    // exception, so no key is returned for it.
    TTimeKeyEditLogic far;
    far.periodic = false;
    far.date = rtl::EncodeDateTime(2042, 1, 1, 0, 0, 0, 0);
    EXPECT_THROW(far.BuildKeyFromControls(), rtl::Exception);
}

TEST(FuelInventorySchedule, RowsFilterAndStore)
{
    const std::vector<TFuelInvRow> rows{{PeriodicTimeKey(15, 0, 8, 0), 0, true}, {EncodeTimeKey(2026, 12, 20, 9, 0), 1, false}};
    // The second argument is the index of the row being edited, or -1 for a new one. A new row
    // with the 8:00 key clashes with row 0 although its type differs; passing 0 exempts that row
    // from the comparison with itself.
    EXPECT_EQ(CheckFuelInvRow(rows, -1, {PeriodicTimeKey(15, 0, 8, 0), 1, true}),
              "Инвентаризация на это время уже запланирована");
    EXPECT_EQ(CheckFuelInvRow(rows, 0, {PeriodicTimeKey(15, 0, 8, 0), 1, true}), "") << "the row itself";
    EXPECT_EQ(CheckFuelInvRow(rows, -1, {PeriodicTimeKey(15, 0, 9, 0), -1, true}), "Не задан тип инвентаризации");
    EXPECT_TRUE(FuelInvRowShown(PeriodicTimeKey(15, 0, 8, 0), kNow));
    EXPECT_TRUE(FuelInvRowShown(EncodeTimeKey(2026, 12, 18, 10, 30), kNow)) << "later today";
    EXPECT_FALSE(FuelInvRowShown(EncodeTimeKey(2026, 12, 18, 9, 30), kNow)) << "passed half an hour ago";

    ConfigStation station("fuel_inv_schedule");
    const bool viewOnly = false;
    TChangeMarks marks(viewOnly);
    // An older row that is not in the list being saved. The later count of 2 shows that saving
    // replaces the schedule instead of adding to it.
    data::dbx::ExecSQL("insert into FuelInventorySchedule (TimeKey, IsEnabled, InventoryType) values (1, 1, 0)");
    SaveFuelInventorySchedule(rows, marks);
    const std::vector<TFuelInvRow> loaded = LoadFuelInventorySchedule();
    ASSERT_EQ(loaded.size(), 2u);
    // Searches by key, so the test does not depend on the order in which the rows are loaded.
    const auto once = std::find_if(loaded.begin(), loaded.end(), [&](const TFuelInvRow& r) {
        return r.TimeKey == rows[1].TimeKey;
    });
    ASSERT_NE(once, loaded.end()) << "a key above 2^31 survives the signed column";
    EXPECT_FALSE(once->IsEnabled);
    EXPECT_EQ(once->InventoryType, 1);
    EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [&](const TFuelInvRow& r) {
        return r.TimeKey == rows[0].TimeKey && r.IsEnabled && r.InventoryType == 0;
    }));
    const auto& changed = marks.ChangedVersionFields();
    EXPECT_NE(std::find(changed.begin(), changed.end(), "FuelInvSchedVer"), changed.end());
}

}  // namespace
}  // namespace configurator

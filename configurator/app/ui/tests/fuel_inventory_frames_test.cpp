// The fuel inventory frames, offscreen: the key editor loads and builds
// keys and refuses a bad day; the schedule frame adds, refuses a second
// row at the same time, hides past moments and stores its rows; the
// products page's button runs the schedule in its dialog.
#include "configurator/app/ui/fuel_inventory_frames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "configurator/app/ui/main_form.h"
#include "data/db/db_adapter.h"
#include "data/db/time_key.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

// Presses OK or Cancel of the dialog that opens next, after the change.
void AnswerNextDialog(bool ok, std::function<void(QWidget&)> change = {})
{
    // The zero timer cannot fire until an event loop runs, so it goes off inside the dialog's own
    // modal loop. Call this just before the line that opens the dialog. By then this function has
    // returned, which is why ok and change are captured by value.
    QTimer::singleShot(0, [ok, change] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        if (change)
            change(*dialog);
        auto* button = dialog->findChild<QPushButton*>(ok ? "frameDialogOkButton" : "frameDialogCancelButton");
        ASSERT_NE(button, nullptr) << "the frame runs in the frame host dialog";
        button->click();
    });
}

TEST(TimeKeyEditFrame, LoadsAndBuildsKeys)
{
    // EncodeTimeKey gives one moment, 3 March 2025 at 14:05, while PeriodicTimeKey gives a
    // repeating time.
    const std::int32_t once = data::EncodeTimeKey(2025, 3, 3, 14, 5);
    // In PeriodicTimeKey the first argument picks the period: 13 is monthly, 16 weekly, 15 daily,
    // and 4 is yearly in April. The second is the day of the month or week, 0 for daily. The
    // period decides which controls show: weekly needs the sub picker, monthly the day field,
    // yearly both, daily neither. In the second case, picking item 1 drops day 5 and takes the
    // picker's first weekday, giving (16, 1, 8, 30), with the time kept.
    const struct {
        const char* name;
        std::int32_t key;
        int period;       // the item chosen after loading; -1 keeps it
        const char* day;  // typed after loading; nullptr keeps it
        bool subShown, dayShown;
        std::int32_t built;
    } cases[] = {
        {"monthly on the 5th at 8:30", data::PeriodicTimeKey(13, 5, 8, 30), -1, nullptr, false, true,
         data::PeriodicTimeKey(13, 5, 8, 30)},
        {"monthly becomes weekly on Monday", data::PeriodicTimeKey(13, 5, 8, 30), 1, nullptr, true, false,
         data::PeriodicTimeKey(16, 1, 8, 30)},
        {"every Wednesday", data::PeriodicTimeKey(16, 3, 9, 0), -1, nullptr, true, false,
         data::PeriodicTimeKey(16, 3, 9, 0)},
        {"yearly in April on the 2nd", data::PeriodicTimeKey(4, 2, 0, 0), -1, nullptr, true, true,
         data::PeriodicTimeKey(4, 2, 0, 0)},
        {"daily", data::PeriodicTimeKey(15, 0, 6, 0), -1, nullptr, false, false, data::PeriodicTimeKey(15, 0, 6, 0)},
        {"the day typed", data::PeriodicTimeKey(13, 5, 8, 30), -1, " 12 ", false, true,
         data::PeriodicTimeKey(13, 12, 8, 30)},
        {"a single moment", once, -1, nullptr, false, false, once},
    };
    ScriptedDialogs dialogs;
    // One frame serves all the cases, so each load also has to undo what the last case left, such
    // as both pickers shown by the yearly key before the daily one.
    TTimeKeyEditFrame frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading comes first because it fills the controls; a period or day set earlier would be
        // overwritten.
        frame.LoadKeyIntoControls(c.key);
        if (c.period >= 0)
            frame.PeriodNames()->setCurrentIndex(c.period);
        if (c.day)
            frame.DayEdit()->setText(c.day);
        // The frame is never shown, so isVisible() would be false for each control. isVisibleTo
        // asks whether the control would show along with the frame.
        EXPECT_EQ(frame.SubPicker()->isVisibleTo(&frame), c.subShown);
        EXPECT_EQ(frame.DayEdit()->isVisibleTo(&frame), c.dayShown);
        frame.AcceptKey();
        EXPECT_EQ(frame.EditedKey, c.built);
    }
    // A single moment goes to the second page, where its date and its time are split between two
    // editors.
    frame.LoadKeyIntoControls(once);
    EXPECT_EQ(frame.Pages()->currentIndex(), 1) << "\"Один раз\"";
    EXPECT_EQ(frame.DatePicker()->date(), QDate(2025, 3, 3));
    EXPECT_EQ(frame.TimeEdit()->time(), QTime(14, 5));
    // Weekdays count from 1 in the key but from 0 in the picker, so Wednesday, 3 in the key, is
    // item 2.
    frame.LoadKeyIntoControls(data::PeriodicTimeKey(16, 3, 9, 0));
    EXPECT_EQ(frame.SubPickerLabel()->text(), QStringLiteral("День:"));
    EXPECT_EQ(frame.SubPicker()->currentIndex(), 2);
}

TEST(TimeKeyEditFrame, RefusesABadDay)
{
    // Empty and blank text count as nothing entered. Other bad text is quoted back in the message;
    // 0 and 32 lie just outside the days a month can have.
    const struct {
        const char* day;
        const char* refusal;
    } cases[] = {{"", "Не введено число"}, {"  ", "Не введено число"}, {"32", "Неправильное число: 32"},
                 {"x1", "Неправильное число: x1"}, {"0", "Неправильное число: 0"}};
    ScriptedDialogs dialogs;
    TTimeKeyEditFrame frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        // Loading also sets EditedKey, so each case starts from a known key that the refused one
        // can be compared with.
        frame.LoadKeyIntoControls(data::PeriodicTimeKey(13, 5, 8, 30));
        frame.DayEdit()->setText(c.day);
        // A refusal shows its message and then throws EAbort, before EditedKey is replaced.
        EXPECT_THROW(frame.AcceptKey(), rtl::EAbort);
        EXPECT_TRUE(dialogs.Shown(c.refusal));
        EXPECT_EQ(frame.EditedKey, data::PeriodicTimeKey(13, 5, 8, 30)) << "the key stays";
    }
}

TEST(TimeKeyEditFrame, DialogStartsMonthlyAndKeepsTheKeyOnCancel)
{
    ScriptedDialogs dialogs;
    // With a key of 0 the editor starts at monthly, day 1, 0:00, and OK without a change returns
    // just that.
    std::int32_t key = 0;
    AnswerNextDialog(true);
    EXPECT_TRUE(EditTimeKey(nullptr, key));
    EXPECT_EQ(key, data::PeriodicTimeKey(13, 1, 0, 0));
    // Each call answers one dialog, so the second answer is queued after the first dialog has
    // closed. Cancel returns false and leaves the caller's key as it was.
    AnswerNextDialog(false);
    std::int32_t kept = data::PeriodicTimeKey(15, 0, 7, 0);
    EXPECT_FALSE(EditTimeKey(nullptr, kept));
    EXPECT_EQ(kept, data::PeriodicTimeKey(15, 0, 7, 0));
}

// A refused OK leaves the host dialog open with what was typed; the
// refusal is the one box shown.
TEST(TimeKeyEditFrame, ARefusedDayKeepsTheDialogOpen)
{
    ScriptedDialogs dialogs;
    std::int32_t key = data::PeriodicTimeKey(13, 5, 8, 30);
    bool openAfterRefusal = false;
    QString typedAfterRefusal;
    // The locals can be captured by reference because EditTimeKey does not return before the
    // dialog closes, and this callback is what closes it.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* frame = dialog->findChild<TTimeKeyEditFrame*>();
        auto* ok = dialog->findChild<QPushButton*>("frameDialogOkButton");
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(ok, nullptr);
        frame->DayEdit()->setText("32");
        // click() runs the OK handling before it returns, so the next two lines already see the
        // state after the refusal.
        ok->click();
        openAfterRefusal = dialog->isVisible();
        typedAfterRefusal = frame->DayEdit()->text();
        // The second OK reads the corrected day from the same controls, so 7 joins the month
        // period and 8:30 loaded at the start.
        frame->DayEdit()->setText("7");
        ok->click();
    });
    EXPECT_TRUE(EditTimeKey(nullptr, key));
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(typedAfterRefusal, QStringLiteral("32"));
    // Exactly one box means that the EAbort which follows the message is swallowed quietly and not
    // reported a second time.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.Shown("Неправильное число: 32"));
    EXPECT_EQ(key, data::PeriodicTimeKey(13, 7, 8, 30));
}

// The schedule's dialog and the time's dialog it opens are one class of
// host: each takes its frame's name, so that they are told apart (the
// window walk goes into each), and a frame with no name leaves the host's.
TEST(FrameOkCancelDialog, NamedAfterTheFrameItHosts)
{
    ScriptedDialogs dialogs;
    TFuelInvFrame schedule;
    TTimeKeyEditFrame time;
    TProtoFrame unnamed;
    // The function passed to ExecuteDialog takes the place of running the dialog: it gets the
    // built host, notes its name and returns Rejected, so no modal loop starts and no button has
    // to be pressed.
    const auto hostName = [](TProtoFrame& frame) {
        QString name;
        frame.ExecuteDialog("Окно", [&name](QDialog& d) {
            name = d.objectName();
            return static_cast<int>(QDialog::Rejected);
        });
        return name;
    };
    EXPECT_EQ(hostName(schedule), QStringLiteral("FuelInvFrameDialog"));
    EXPECT_EQ(hostName(time), QStringLiteral("TimeKeyEditFrameDialog"));
    EXPECT_EQ(hostName(unnamed), QStringLiteral("TFrameOkCancelDialog"));
}

TEST(FuelInvFrame, AddsRefusesHidesAndStores)
{
    ConfigStation station("fuel_inv_frame");
    ScriptedDialogs dialogs;
    // A moment in 2020 has expired whenever the test runs, while a monthly key never does. The
    // hiding check below depends on this pair.
    const std::int32_t past = data::EncodeTimeKey(2020, 1, 1, 0, 0);
    const std::int32_t monthly = data::PeriodicTimeKey(13, 5, 8, 30);
    dbx::ExecSQL("insert into FuelInventorySchedule (TimeKey, IsEnabled, InventoryType) values (" +
                 std::to_string(past) + ", 1, 1)");
    TDM dm(station.Station(), TDMSettings{});
    dm.DMCreate();

    TFuelInvFrame frame;
    EXPECT_FALSE(frame.ChangeScheduleButton()->isVisibleTo(&frame)) << "no change callback";
    frame.LoadSchedule(false);
    ASSERT_EQ(frame.Grid()->rowCount(), 1);
    EXPECT_EQ(frame.Grid()->item(0, 0)->text().toStdString(), data::TimeKeyToText(past));

    // The same key is given twice: the first AddRow takes it and the second has to collide with
    // the row just added.
    std::vector<std::int32_t> answers{monthly, monthly};
    bool cancel = false;
    // AskKey stands in for the time dialog. The cancel flag is tested first because answers is
    // empty by the third call, and front() on an empty vector is undefined.
    frame.AskKey = [&](std::int32_t& key) {
        if (cancel)
            return false;
        key = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    EXPECT_TRUE(frame.AddRow());
    ASSERT_EQ(frame.Rows().size(), 2u);
    EXPECT_EQ(frame.Rows()[1].InventoryType, 0) << "semi-automatic by default";
    EXPECT_TRUE(frame.Rows()[1].IsEnabled);
    // The key is asked for before it is compared with the rows, so a refusal shows the message,
    // returns false and adds nothing.
    EXPECT_FALSE(frame.AddRow()) << "the same time twice";
    EXPECT_TRUE(dialogs.Shown("Инвентаризация на это время уже запланирована"));
    EXPECT_EQ(frame.Rows().size(), 2u);
    cancel = true;
    EXPECT_FALSE(frame.AddRow());

    // Hiding leaves the row in the grid, so grid row 1 is still Rows()[1] and the expired row is
    // still stored by the save below.
    frame.SetHideExpired(true);
    EXPECT_TRUE(frame.Grid()->isRowHidden(0)) << "a past moment";
    EXPECT_FALSE(frame.Grid()->isRowHidden(1)) << "a periodic key always shows";
    // Column 1 holds the inventory type's combo box and column 2 the enabled check box. Changes
    // made in these cell widgets must reach the database through SaveSchedule.
    qobject_cast<QCheckBox*>(frame.Grid()->cellWidget(1, 2))->setChecked(false);
    qobject_cast<QComboBox*>(frame.Grid()->cellWidget(1, 1))->setCurrentIndex(1);

    frame.SaveSchedule(dm.Marks());
    // Two rows, not three or one: the row loaded from the table is not doubled, and the hidden one
    // is not lost.
    EXPECT_EQ(dbx::SelectInt("select count(*) from FuelInventorySchedule", -1), 2);
    EXPECT_EQ(dbx::SelectInt("select InventoryType from FuelInventorySchedule where TimeKey = " +
                                 std::to_string(monthly) + " and IsEnabled = 0",
                             -1),
              1);

    TFuelInvFrame view;
    // With true the frame is read-only: AddRow returns false and DeleteRow leaves both rows in
    // place.
    view.LoadSchedule(true);
    EXPECT_EQ(view.Grid()->rowCount(), 2);
    view.AskKey = frame.AskKey;
    EXPECT_FALSE(view.AddRow()) << "read-only";
    view.DeleteRow(0);
    EXPECT_EQ(view.Rows().size(), 2u);
    bool changed = false;
    // Setting this callback is what gives the change button its work; the first frame had none and
    // kept the button hidden.
    view.SetOnChangeSchedule([&] { changed = true; });
    view.ChangeScheduleButton()->click();
    EXPECT_TRUE(changed);
}

TEST(FuelInvFrame, ProductsPageRunsTheSchedule)
{
    ConfigStation station("fuel_inv_page");
    ScriptedDialogs dialogs;
    dbx::ExecSQL("insert into FuelInventorySchedule (TimeKey, IsEnabled, InventoryType) values (" +
                 std::to_string(data::PeriodicTimeKey(15, 0, 6, 0)) + ", 1, 0)");
    TDM dm(station.Station(), TDMSettings{});
    dm.DMCreate();
    TAdminPassword password;
    TMainForm form(dm, password, station.folder.root + "/afsports.ini");
    form.show();
    TProductsPage& page = *form.ProductsPage();
    // Unticks the enabled box of the single row, so IsEnabled in the table tells whether the
    // dialog's change was stored.
    const auto disable = [](QWidget& dialog) {
        auto* frame = dialog.findChild<TFuelInvFrame*>();
        ASSERT_NE(frame, nullptr);
        qobject_cast<QCheckBox*>(frame->Grid()->cellWidget(0, 2))->setChecked(false);
    };
    // Cancel is tried first, while the table still holds 1; after OK has written 0, a wrongly
    // stored cancel could not be seen.
    AnswerNextDialog(false, disable);
    page.EditFuelInventorySchedule();
    EXPECT_EQ(dbx::SelectInt("select IsEnabled from FuelInventorySchedule", -1), 1) << "cancelled";
    AnswerNextDialog(true, disable);
    // This time the dialog is opened by the page's button instead of a direct call, and OK stores
    // the change without adding a second row.
    page.FuelInvSchedButton()->click();
    EXPECT_EQ(dbx::SelectInt("select count(*) from FuelInventorySchedule", -1), 1);
    EXPECT_EQ(dbx::SelectInt("select IsEnabled from FuelInventorySchedule", -1), 0) << "written again";
}

}  // namespace
}  // namespace configurator

// The schedule editor, offscreen: lines added from the controls, an
// overlapping one refused with the error box, a row loaded into the
// controls and changed, deleted, and cancel giving the schedule back.
#include "configurator/app/ui/schedule_edit_form.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"

namespace configurator {
namespace {

void Window(TScheduleEditForm& f, int from, int to, int step, int unit, int onlyDay = -1)
{
    f.StartHour()->setValue(from);
    f.StartMinute()->setValue(0);
    f.EndHour()->setValue(to);
    f.EndMinute()->setValue(0);
    f.Unit()->setCurrentIndex(unit);
    f.Step()->setValue(step);
    for (int i = 0; i < 7; ++i)
        f.Days()->item(i)->setCheckState(onlyDay < 0 || i == onlyDay ? Qt::Checked : Qt::Unchecked);
}

TEST(ScheduleEditForm, AddsChangesDeletesAndCancels)
{
    testing::ScriptedDialogs dialogs;
    core::TTimeSchedule schedule("LinesCount=1\nStartTime1=1:00\nEndTime1=2:00\nDays1=1;\nStepTime1=60");
    TScheduleEditForm form(schedule, "Расписание связи с офисом");
    EXPECT_EQ(form.windowTitle().toStdString(), "Расписание связи с офисом");
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 3)->text().toStdString(), "1 мин.");

    Window(form, 9, 18, 2, 2);
    form.Add();
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    EXPECT_EQ(form.Grid()->item(1, 1)->text().toStdString(), "9:00");
    EXPECT_EQ(form.Grid()->item(1, 3)->text().toStdString(), "2 час.");

    Window(form, 17, 19, 5, 1, 0);
    form.Add();
    EXPECT_EQ(form.Grid()->rowCount(), 2);
    EXPECT_TRUE(dialogs.Shown("Пересечение временных интервалов!"));

    form.SelectRow(1);
    EXPECT_EQ(form.StartHour()->value(), 9);
    EXPECT_EQ(form.Unit()->currentText().toStdString(), "час.");
    EXPECT_TRUE(form.DeleteButton()->isEnabled());
    form.EndHour()->setValue(20);
    form.Change();
    EXPECT_EQ(form.Grid()->item(1, 2)->text().toStdString(), "20:00");
    form.Delete();
    EXPECT_EQ(form.Grid()->rowCount(), 1);

    // Cancel: the schedule as it was before the editor.
    core::TTimeSchedule other("LinesCount=1\nShootTime1=480");
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TScheduleEditForm*>(w)) {
                Window(*d, 10, 11, 1, 2);
                d->Add();
                d->reject();
            }
    });
    EXPECT_FALSE(EditSchedule(other, "x"));
    ASSERT_EQ(other.Lines().size(), 1u);
    EXPECT_TRUE(other.Lines()[0].IsOneShoot());
}

}  // namespace
}  // namespace configurator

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

#include <fstream>
#include <iterator>

#include "configurator/app/tests/config_test_support.h"
#include "platform/os/tests/test_folder.h"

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

// "Файл": a schedule saved and loaded back through the menu; loading over
// lines asks first and keeps them when refused; saving over a file asks
// and keeps it when refused.
TEST(ScheduleEditForm, TheFileMenuSavesAndLoadsTheSchedule)
{
    testing::ScriptedDialogs dialogs;
    const std::string folder = os::testing::FreshTestFolder("schedule_edit_files");
    const std::string path = folder + "/расписание.txt";
    core::TTimeSchedule schedule("LinesCount=1\nStartTime1=8:00\nEndTime1=20:00\nDays1=1;2;3;4;5;\nStepTime1=1800");
    TScheduleEditForm form(schedule, "Расписание");
    EXPECT_EQ(form.LoadAction()->text().toStdString(), "Загрузить расписание");
    EXPECT_EQ(form.SaveAction()->text().toStdString(), "Сохранить расписание");
    std::string chosen = path;
    form.chooseFile = [&chosen](bool) { return chosen; };

    form.SaveAction()->trigger();
    EXPECT_TRUE(dialogs.boxes.empty()) << "a new file is written without a question";
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, "startTime1=8:00\r\nendTime1=20:00\r\nStepTime1=1800\r\nDays1=1;2;3;4;5;\r\nLinesCount=1\r\n");

    const std::string overwrite = "Файл с именем " + path + " уже существует. Вы хотите перезаписать его?";
    dialogs.answerFor[overwrite] = 2;  // "Нет"
    Window(form, 21, 22, 5, 1);
    form.Add();
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    form.SaveAction()->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Подтверждение");
    EXPECT_EQ(dialogs.boxes[0].message, overwrite);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()), written)
        << "refused: the file as it was";

    const std::string lose = "Все несохраненные данные будут потеряны! Вы хотите продолжить загрузку?";
    dialogs.answerFor[lose] = 2;
    form.LoadAction()->trigger();
    EXPECT_EQ(dialogs.boxes.back().caption, "Предупреждение!");
    EXPECT_EQ(form.Grid()->rowCount(), 2) << "refused: the lines stay";
    dialogs.answerFor[lose] = 1;  // "Да"
    form.LoadAction()->trigger();
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "8:00");
    EXPECT_EQ(form.Grid()->item(0, 3)->text().toStdString(), "30 мин.");

    // A cancelled file choice changes nothing.
    chosen.clear();
    const std::size_t shown = dialogs.boxes.size();
    form.LoadAction()->trigger();
    form.SaveAction()->trigger();
    EXPECT_EQ(dialogs.boxes.size(), shown);
    EXPECT_EQ(form.Grid()->rowCount(), 1);
}

}  // namespace
}  // namespace configurator

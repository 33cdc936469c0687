// TScheduleEditForm: the editor of a windowed time schedule (the office
// link schedule and the others kept in schedule files), over the rules of
// configurator/app/schedule_edit_logic.h. An overlapping line is refused
// with the error box "Пересечение временных интервалов!"; on cancel the
// schedule gets back its text from before the editor.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "configurator/app/schedule_edit_logic.h"

class QAction;
class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace configurator {

class TScheduleEditForm : public QDialog {
    Q_OBJECT
public:
    TScheduleEditForm(core::TTimeSchedule& schedule, const QString& caption, QWidget* parent = nullptr);

    void Add();
    void Change();
    void Delete();
    void SelectRow(int row);
    // The "Файл" menu's items.
    void LoadFromFile();
    void SaveToFile();
    // The file the user picks for loading (save false) or saving; empty
    // when cancelled. A text-file dialog unless a caller sets another.
    std::function<std::string(bool save)> chooseFile;
    QAction* LoadAction() const { return load_; }
    QAction* SaveAction() const { return save_; }

    QTableWidget* Grid() const { return grid_; }
    QListWidget* Days() const { return days_; }
    QSpinBox* Step() const { return step_; }
    QComboBox* Unit() const { return unit_; }
    QSpinBox* StartHour() const { return startHour_; }
    QSpinBox* StartMinute() const { return startMinute_; }
    QSpinBox* EndHour() const { return endHour_; }
    QSpinBox* EndMinute() const { return endMinute_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ChangeButton() const { return change_; }

private:
    TScheduleLineInput Input() const;
    void Fill(int select = -1);

    core::TTimeSchedule& schedule_;
    QTableWidget* grid_;
    QListWidget* days_;
    QSpinBox* step_;
    QComboBox* unit_;
    QSpinBox *startHour_, *startMinute_, *endHour_, *endMinute_;
    QPushButton *add_, *change_, *delete_;
    QAction *load_, *save_;
};

// True when the user confirmed; on cancel the schedule is as before.
bool EditSchedule(core::TTimeSchedule& schedule, const QString& caption, QWidget* parent = nullptr);

}  // namespace configurator

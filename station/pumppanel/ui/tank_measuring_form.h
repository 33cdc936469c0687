// The manual tank measurement entry ("Ввод результата замера в
// резервуарах") over station/pumppanel/tank_measuring.h: the shift's
// starting figures, where the remainder of a calibrated tank follows its
// levels and cannot be typed, or a new measurement, where a typed
// remainder moves the level and a gauge-only tank's row cannot be typed.
#pragma once

#include <QDialog>

#include "station/pumppanel/tank_measuring.h"

class QListWidget;
class QPushButton;
class QTableWidget;

namespace station::ui {

class TTankMeasuringForm : public QDialog {
    Q_OBJECT
public:
    TTankMeasuringForm(pumppanel::TTankMeasuring& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return ok_; }
    void ShowRows();
    // The grid column of a tankstat field (-1 when it has none).
    static int ColumnOf(const std::string& field);

private:
    bool TakeGrid();
    void Ok();

    pumppanel::TTankMeasuring& logic_;
    QTableWidget* grid_;
    QPushButton* ok_;
    bool showing_ = false;
};

// EnterTankMeasuring: the entry window for the shift's starting figures
// (pumppanel::kMeasureShiftStart) or a new measurement
// (pumppanel::kMeasureNew); any other mode answers false. True on OK.
bool EnterTankMeasuring(station::TData& data, std::int32_t mode, QWidget* parent);

// "Результаты замеров в резервуарах": the measurements, newest first, and
// the rows of the chosen one, corrected after "Изменить" and stored by
// "Сохранить".
class TTankMeasurementsBrowserForm : public QDialog {
    Q_OBJECT
public:
    TTankMeasurementsBrowserForm(pumppanel::TTankMeasurementsBrowser& logic, QWidget* parent = nullptr);
    QTableWidget* Groups() const { return groups_; }
    QTableWidget* Grid() const { return grid_; }
    QPushButton* EditButton() const { return edit_; }
    void ShowRows();

protected:
    void reject() override;

private:
    bool TakeGrid();
    void UpdateButtons();

    pumppanel::TTankMeasurementsBrowser& logic_;
    QTableWidget* groups_;
    QTableWidget* grid_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* cancel_;
    bool showing_ = false;
};
void ShowTankMeasurements(station::TData& data, QWidget* parent);

}  // namespace station::ui

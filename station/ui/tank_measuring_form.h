// The manual tank measurement entry ("Ввод результата замера в
// резервуарах") over station/pumppanel/tank_measuring.h, in the mode the
// opening window opens it for: the shift's starting figures. The remainder
// of a calibrated tank follows its levels and cannot be typed.
#pragma once

#include <QDialog>

#include "station/pumppanel/tank_measuring.h"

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

// EnterTankMeasuring: the entry window for a mode; only the shift's
// starting figures (pumppanel::kMeasureShiftStart) are entered here, any
// other mode is the tank logistics' and answers false. True on OK.
bool EnterTankMeasuring(station::TData& data, std::int32_t mode, QWidget* parent);

}  // namespace station::ui

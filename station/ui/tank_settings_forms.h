// "Классы топлива в резервуарах" over station/logistics/tank_settings.h:
// a row a tank with its class and receipt suffix; OK saves what changed,
// closing otherwise asks first.
#pragma once

#include <QDialog>

#include "station/logistics/tank_settings.h"

class QPushButton;
class QTableWidget;

namespace station::ui {

class TTankFuelClassDialog : public QDialog {
    Q_OBJECT
public:
    TTankFuelClassDialog(logistics::TTankFuelClasses& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void reject() override;

private:
    bool TakeGrid();
    void Ok();

    logistics::TTankFuelClasses& logic_;
    QTableWidget* grid_;
    QPushButton* ok_;
};

void ShowTankFuelClasses(station::TData& data, QWidget* parent);

}  // namespace station::ui

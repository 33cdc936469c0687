// The pump and tank settings dialogs over station/logistics/tank_settings.h:
// "Классы топлива в резервуарах" (a row a tank with its class and receipt
// suffix; OK saves what changed, closing otherwise asks first),
// "Относительные погрешности ТРК" (a row a pump, each edit stored as it
// is left) and "Факторы плотности" (a row a pump that takes a factor; OK
// sends what changed).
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

// A grid whose pending edit can be taken before the dialog acts on it.
class TSettingsGrid;

class TPumpInaccuracyForm : public QDialog {
    Q_OBJECT
public:
    TPumpInaccuracyForm(logistics::TPumpErrors& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const;
    QPushButton* CloseButton() const { return close_; }

protected:
    void done(int result) override;

private:
    void Post(int row);
    void ShowRow(int row);

    logistics::TPumpErrors& logic_;
    TSettingsGrid* grid_;
    QPushButton* close_;
    bool filling_ = false;
};

void ShowPumpInaccuracy(station::TData& data, QWidget* parent);

class TPumpDensityFactorDialog : public QDialog {
    Q_OBJECT
public:
    TPumpDensityFactorDialog(logistics::TPumpDensityFactors& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const;
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Ok();

    logistics::TPumpDensityFactors& logic_;
    TSettingsGrid* grid_;
    QPushButton* ok_;
};

// The factor as the grid shows it ("0.#####").
QString DensityFactorText(double factor);
void ShowPumpDensityFactors(station::TData& data, QWidget* parent);

}  // namespace station::ui

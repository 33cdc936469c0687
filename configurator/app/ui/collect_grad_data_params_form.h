// TCollectGradDataParamsForm "Параметры сбора данных для градуировки
// резервуаров": the tanks' calibration data gathering settings and the
// calm level waiting time. Its rules are
// configurator/app/collect_grad_data_params.
#pragma once

#include <QDialog>

#include "configurator/app/collect_grad_data_params.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace configurator {

class TCollectGradDataParamsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCollectGradDataParamsForm(TDM& dm, QWidget* parent = nullptr);

    QTableWidget* TanksGrid() const { return dbgTanks_; }
    QLineEdit* CalmLevelMinutesEdit() const { return edtCalmLevelMinutes_; }
    QPushButton* SaveButton() const { return btnSave_; }
    QPushButton* CancelButton() const { return btnCancel_; }

private:
    void Save();

    TCollectGradDataParams params_;
    QTableWidget* dbgTanks_ = nullptr;
    QLineEdit* edtCalmLevelMinutes_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

}  // namespace configurator

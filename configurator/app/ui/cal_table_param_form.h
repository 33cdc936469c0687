// TCalTableParamForm "Параметры калибровочной таблицы": the units of a
// calibration file being imported. The configurator makes one at start and
// reuses it, so the last choice stays selected.
#pragma once

#include <QDialog>

class QButtonGroup;
class QPushButton;

namespace configurator {

class TCalTableParamForm : public QDialog {
    Q_OBJECT
public:
    explicit TCalTableParamForm(QWidget* parent = nullptr);

    // Modal; true and the factors on OK, false (factors untouched) else.
    bool Execute(double& heightFactor, double& volumeFactor);

    QButtonGroup* HeightUnits() const { return height_; }
    QButtonGroup* VolumeUnits() const { return volume_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    QButtonGroup* height_ = nullptr;
    QButtonGroup* volume_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace configurator

// The depot's directories over depot's trucks and points logic: the truck
// and trailer chooser (also the calibration list of the main menu), the
// truck parameters window, and the loading points of the clients.
#pragma once

#include <QDialog>
#include <cstdint>

#include "station/depot/tank_trucks.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace station::ui {

class TTankTruckSelectionForm : public QDialog {
    Q_OBJECT
public:
    TTankTruckSelectionForm(depot::TTankTruckChooser& chooser, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* EditButton() const { return edit_; }
    void ShowRows();
    // "Изменить тарировку" for the current row; the list is read again
    // after a save.
    void EditCurrent();

private:
    depot::TTankTruckChooser& chooser_;
    QTableWidget* grid_;
    QPushButton* edit_;
    bool filling_ = false;
};

class TTankTruckParamsForm : public QDialog {
    Q_OBJECT
public:
    TTankTruckParamsForm(depot::TTankTruckParams& params, QWidget* parent = nullptr);
    // The section's volume (column 0) or hatch diameter (1), n from 0.
    QLineEdit* Section(int n, int column) const { return sections_[n][column]; }
    QLineEdit* CbrCertNumber() const { return cbrNumber_; }
    QWidget* LicenseBox() const { return licenseBox_; }
    QLabel* Totals() const { return totals_; }
    void accept() override;
    void reject() override;

private:
    void ReadFields();
    depot::TTankTruckParams& params_;
    QLineEdit* sections_[depot::TTankTruckParams::kSections][2];
    QLineEdit *cbrNumber_, *licenseNumber_;
    QDateEdit *cbrExpire_, *licenseExpire_;
    QWidget* licenseBox_;
    QLabel* totals_;
    bool filling_ = false;
};

class TfrmPsdDirLoadingPoints : public QDialog {
    Q_OBJECT
public:
    TfrmPsdDirLoadingPoints(depot::TLoadingPointsDirectory& points, QWidget* parent = nullptr);
    QTableWidget* Points() const { return points_; }
    QTableWidget* Clients() const { return clients_; }
    QLineEdit* Search() const { return search_; }
    // The buttons: a new row, the row stored, the row removed, the edits dropped.
    void InsertRow();
    bool PostRow();
    void DeleteRow();
    void CancelRow();

private:
    void ShowPoints();
    depot::TLoadingPointsDirectory& logic_;
    QTableWidget *points_, *clients_;
    QLineEdit* search_;
    bool filling_ = false;
};

// The code chosen (mode 0 trucks, 1 trailers, 2 the calibration list) or -1.
std::int32_t RunTankTruckChooser(int mode, std::int32_t preselected, QWidget* parent);
// True when the truck's parameters were saved.
bool EditTankTruckParams(std::int32_t code, QWidget* parent);
// "Пункты приема/отгрузки".
void ShowLoadingPoints(std::int32_t stationNo, QWidget* parent);

}  // namespace station::ui

// The window of a rail supply ("Прием топлива по ЖД") over depot's
// TRailSupply, and the depot's two menu commands: a new supply and the act
// of the last one. Every check and figure is the logic's; the window reads
// its fields into it, shows the calculated columns and says the errors.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/depot/rail_supply.h"

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLineEdit;
class QTableWidget;
class QPushButton;

namespace station {
class TData;
}

namespace station::ui {

// The columns of the tank cars grid, in order.
enum TRailCarColumn : int {
    rcSourceInfoCode,
    rcDocNumber,
    rcSendDate,
    rcDocDate,
    rcQualityPassportNumber,
    rcQualityPassportDate,
    rcFirstLead,
    rcSecondLead,
    rcDocTcTypeID,
    rcDocFillingLevel,
    rcDocDensity,
    rcDocTemperature,
    rcDocQty,
    rcDocWaterQty,
    rcCalcDocVolume,
    rcTcTypeID,
    rcFillingLevel,
    rcDensity,
    rcTemperature,
    rcFactQty,
    rcWaterQty,
    rcCalcVolume,
    rcTotalDeficit,
    rcAllowedDeficit,
    rcDisplayQty,
    rcExcess,
    rcColumnCount
};

class TFuelSupplyForm : public QDialog {
    Q_OBJECT
public:
    // printAct runs with the new supply's ID once it is saved.
    TFuelSupplyForm(depot::TRailSupply& supply, std::function<void(std::int32_t)> printAct, QWidget* parent = nullptr);

    // The window's fields into the logic and the save; false with the
    // error said (caption "Ошибка") and the window kept.
    bool Save();
    QTableWidget* Cars() const { return cars_; }
    QTableWidget* Distribution() const { return distribution_; }
    QComboBox* Combo(const char* field) const;
    // The commission's and representatives' text and date fields by column name.
    QLineEdit* TextField(const char* field) const;
    QDateEdit* DateField(const char* field) const;
    QDateEdit* ShipmentDate() const { return shipmentDate_; }
    QDoubleSpinBox* NaturalLossRate() const { return lossRate_; }

protected:
    void reject() override;

private:
    void ReadHeader();
    void ReadCars();
    void ReadDistribution();
    void RefreshCar(int row);
    void FillStations();
    void Fail(const std::exception& e);

    depot::TRailSupply& supply_;
    std::function<void(std::int32_t)> printAct_;
    QComboBox *provider_, *sender_, *owner_, *operator_, *product_, *loading_, *unloading_;
    QComboBox* staff_[3];
    QDateEdit *shipmentDate_, *supplyDate_;
    QDateTimeEdit *start_, *end_;
    QDoubleSpinBox* lossRate_;
    QTableWidget *cars_, *distribution_;
    bool refreshing_ = false;
    // The column last typed into per distribution row: the other one follows it.
    std::vector<depot::TDistributionEdit> distEdits_;
};

// The station's number (RudID of the station configuration), the block of
// the IDs the depot's records take; 0 without the row.
std::int32_t DepotStationNo(TData& data);

// The menu's "Прием топлива по ЖД": a new supply in its window.
void OpenRailSupply(TData& data, QWidget* parent);
// "Печать последнего акта приема по ЖД"; "Акты не найдены" without one.
void PrintLastRailSupplyAct(TData& data, QWidget* parent);

}  // namespace station::ui

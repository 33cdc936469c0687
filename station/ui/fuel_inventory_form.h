// "Инвентаризация НП по графику" over station/logistics/fuel_inventory.h:
// the measured values of every tank in a grid (the new book remainders
// only for a manual inventory), OK that calculates, stores and exports.
#pragma once

#include <QDialog>
#include <string>

#include "station/logistics/fuel_inventory.h"

class QPushButton;
class QTableWidget;

namespace station::ui {

class TScheduledFuelInventoryForm : public QDialog {
    Q_OBJECT
public:
    TScheduledFuelInventoryForm(logistics::TFuelInventory& logic, std::string outboundDir, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return ok_; }
    const std::string& ExportedFile() const { return exported_; }
    void ShowRows();

private:
    bool TakeGrid();
    void Ok();

    logistics::TFuelInventory& logic_;
    std::string outboundDir_, exported_;
    QTableWidget* grid_;
    QPushButton* ok_;
    bool showing_ = false;
};

// The window for the schedule's time key; true on OK.
bool ShowScheduledFuelInventory(station::TData& data, std::int32_t timeKey, std::int32_t inventoryType,
                                rtl::TDateTime previous, const std::string& outboundDir, QWidget* parent);

}  // namespace station::ui

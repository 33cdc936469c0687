// "Инвентаризация НП по графику" over station/logistics/fuel_inventory.h:
// the measured values of every tank in a grid (the new book remainders
// only for a manual inventory), "Отчет" that shows the report of the
// figures as they stand, OK that calculates, stores, exports, keeps the
// report and shows it.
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
    QPushButton* ReportButton() const { return report_; }
    QPushButton* EditButton() const { return edit_; }
    // Where OK keeps the prepared report (GetLastFuelInvReportPath when
    // opened by the schedule; empty: not kept).
    void SetReportPath(std::string path) { reportPath_ = std::move(path); }
    const std::string& ExportedFile() const { return exported_; }
    void ShowRows();

private:
    bool TakeGrid();
    void Ok();
    void Preview();
    void ShowRefusal(const logistics::TInventoryError& e);
    std::string StationName() const;

    logistics::TFuelInventory& logic_;
    std::string outboundDir_, exported_, reportPath_;
    QTableWidget* grid_;
    QPushButton* ok_;
    QPushButton* report_;
    QPushButton* edit_;
    bool showing_ = false;
};

// The window for the schedule's time key; true on OK.
bool ShowScheduledFuelInventory(station::TData& data, std::int32_t timeKey, std::int32_t inventoryType,
                                rtl::TDateTime previous, const std::string& outboundDir, QWidget* parent);

}  // namespace station::ui

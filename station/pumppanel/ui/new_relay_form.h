// TNewRelayDialog: the shift opening window ("Открытие смены") over the
// logic of station/pumppanel/shift_opening.h. The crew, pump and tank grids
// show the station data module's own tables through the shared grid
// model; the inventory window ("Инвентаризация") over
// station/pumppanel/tank_inventory.h is opened from it.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/db/data_source.h"
#include "station/pumppanel/shift_opening.h"
#include "station/pumppanel/tank_inventory.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace ui {
class TDataSetModel;
}

namespace station::ui {

class TNewRelayForm : public QDialog {
    Q_OBJECT
public:
    TNewRelayForm(station::TData& data, pumppanel::TOpeningContext context, QWidget* parent = nullptr);
    ~TNewRelayForm() override;

    // On show: the tables at their first rows and the buttons the
    // conditions allow.
    void Prepare();
    QTableView* CrewGrid() const { return crew_; }
    QTableView* PumpGrid() const { return pumps_; }
    QTableView* TankGrid() const { return tanks_; }
    QLineEdit* CashEdit() const { return cash_; }
    QLineEdit* RelayOrderEdit() const { return relayOrder_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* InventoryButton() const { return inventory_; }
    QPushButton* MeasureButton() const { return measure_; }
    QPushButton* EditButton() const { return edit_; }
    QPushButton* CrewButton() const { return crewEdit_; }
    // "И&зменить состав смены" and a double click on the crew grid: the
    // crew editor ("Состав смены") over the current crew row, modal.
    void EditCrew();
    // "И&зменить остатки" after its question; the measurement entry of the
    // starting figures (EnterTankMeasuring) unless replaced (tests).
    void EditStartFigures();
    std::function<bool(std::int32_t mode)> enterTankMeasuring;
    void done(int result) override;

protected:
    // The dialog opens where the operator left it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Ok();

    station::TData& data_;
    pumppanel::TNewRelayLogic logic_;
    db::TDataSource crewSource_, pumpSource_, tankSource_;
    std::unique_ptr<::ui::TDataSetModel> crewModel_, pumpModel_, tankModel_;
    QTableView* crew_;
    QTableView* pumps_;
    QTableView* tanks_;
    QLabel* cashLabel_;
    QLineEdit* cash_;
    QLineEdit* relayOrder_;
    QPushButton* measure_;
    QPushButton* edit_;
    QPushButton* inventory_;
    QPushButton* crewEdit_;
    QPushButton* ok_;
};

class TInventarizationForm : public QDialog {
    Q_OBJECT
public:
    TInventarizationForm(pumppanel::TTankInventory& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    const pumppanel::TTankInventory& Logic() const { return logic_; }
    QPushButton* FromActualButton() const { return fromActual_; }
    QPushButton* RunButton() const { return run_; }
    QPushButton* PreviewButton() const { return preview_; }
    void ShowRows();

private:
    bool TakeGrid();
    // The inventory list of the rows as they stand: for a look only before
    // the inventory, to save or print after it.
    void ShowReport(bool saveAndPrint);
    pumppanel::TTankInventory& logic_;
    QTableWidget* grid_;
    QPushButton* fromActual_;
    QPushButton* preview_;
    QPushButton* run_;
};

}  // namespace station::ui

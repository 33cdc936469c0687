// The shift statistics window (TStatisticsForm) over TStatisticsLogic
// (statistics_logic.h): the money tab, the pumps, tanks and products, the
// fuel incomings with their
// deletion and act, the realization cross table with the account output
// pane, and the shop's sale totals. The window only shows the logic.
#pragma once

#include <QDialog>
#include <vector>

#include "station/reports/ui/statistics_logic.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace station::ui {

class TStatisticsForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatisticsForm(TStatisticsLogic& logic, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    QTableWidget* PumpGrid() const { return pumpGrid_; }
    QTableWidget* TankGrid() const { return tankStatGrid_; }
    QTableWidget* ProductGrid() const { return prodStatGrid_; }
    QTableWidget* IncomingsGrid() const { return prodInOutGrid_; }
    QTableWidget* RealizationGrid() const { return realizationGrid_; }
    QTableWidget* ListOutGrid() const { return grdListOut_; }
    QWidget* ListOutPane() const { return listOutPane_; }
    QPushButton* DeleteButton() const { return btnDeleteInput_; }
    QPushButton* ActButton() const { return btnSupplyActReport_; }
    QLabel* ShopSum() const { return lblShopSum_; }
    QWidget* ShopTab() const { return shopTab_; }
    QTableWidget* ShopGroupGrid() const { return gridWareGroups_; }
    QTableWidget* ShopFirstLevelGrid() const { return grid1stLevelWareGroups_; }
    QTableWidget* ShopWareGrid() const { return DBGrid2_; }
    QTableWidget* ShopGroupPaymentGrid() const { return grdWareStatGroupPayment_; }
    QTableWidget* ShopMovingGrid() const { return psDBGrid2_; }
    QCheckBox* ByPaymentType() const { return chbByPaymentType_; }
    QCheckBox* WithoutGroups() const { return chbWithOutGroups_; }
    QLabel* MoneyLabel(int index) const { return money_.at(static_cast<std::size_t>(index)); }

    // Fills the tab now shown.
    void RefreshTab();
    // The first two visible grids of the tab now shown as one document under
    // the shift heading, in the preview or to the printer; false when the
    // tab has no grid. The money tab prints its own report.
    bool PrintTab(bool preview);
    QPushButton* PreviewButton() const { return btnPreview_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FillShop();
    void ShowShopGrids();
    void FillGroupPayment();
    void FillPumps();
    void FillTanksAndProducts();
    void FillIncomings();
    void FillRealization();
    const TIncomingRow* SelectedIncoming() const;

    TStatisticsLogic& logic_;
    QTabWidget* tabs_;
    std::vector<QLabel*> money_;
    QTableWidget* pumpGrid_ = nullptr;
    QTableWidget* tankStatGrid_ = nullptr;
    QTableWidget* prodStatGrid_ = nullptr;
    QTableWidget* prodInOutGrid_ = nullptr;
    QPushButton* btnDeleteInput_ = nullptr;
    QPushButton* btnSupplyActReport_ = nullptr;
    QTableWidget* realizationGrid_ = nullptr;
    QWidget* listOutPane_ = nullptr;
    QTableWidget* grdListOut_ = nullptr;
    QLabel* lblShopSum_ = nullptr;
    QTableWidget* gridWareGroups_ = nullptr;
    QTableWidget* grid1stLevelWareGroups_ = nullptr;
    QTableWidget* DBGrid2_ = nullptr;
    QTableWidget* grdWareStatGroupPayment_ = nullptr;
    QTableWidget* psDBGrid2_ = nullptr;
    QCheckBox* chbByPaymentType_ = nullptr;
    QCheckBox* chbWithOutGroups_ = nullptr;
    QPushButton* btnPreview_ = nullptr;
    bool printing_ = false;
    QWidget* cashTab_ = nullptr;
    QWidget* pumpTab_ = nullptr;
    QWidget* productTab_ = nullptr;
    QWidget* incomingsTab_ = nullptr;
    QWidget* realizationTab_ = nullptr;
    QWidget* shopTab_ = nullptr;
    std::vector<TIncomingRow> incomings_;
    bool realizationFilled_ = false;
    bool pumpsFilled_ = false;
    bool productsFilled_ = false;
};

// The menu command: the window for this workstation or all, modal.
void ShowStatistics(TData& data, const TStatisticsParts& parts, bool thisWorkstation, QWidget* parent);

}  // namespace station::ui

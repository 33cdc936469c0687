// TEndRelayDialog: the shift closing window ("Закрытие смены", or
// "Промежуточный сменный отчет" while the shift goes on) over the logic of
// station/pumppanel/shift_closing.h. The tank grid is edited here and
// handed to the logic, which checks, calculates and saves; a refused
// figure puts the focus on its cell.
#pragma once

#include <QDialog>
#include <functional>

#include "station/pumppanel/shift_closing.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace station::ui {

class TEndRelayForm : public QDialog {
    Q_OBJECT
public:
    TEndRelayForm(pumppanel::TEndRelayLogic& logic, QWidget* parent = nullptr);

    // On show: the logic's mode, cash pane and tank rows.
    void Prepare();
    QTableWidget* TankGrid() const { return tanks_; }
    // The pump counters ("ТРК", "НП", "Нач. счетчик", "Cчетчик", "Расход").
    QTableWidget* PumpGrid() const { return pumps_; }
    // " Движение денег " and its figures, each a label named by its field
    // (InitialCashRemainder, CashIncoming, ...).
    QGroupBox* MoneyGroup() const { return money_; }
    QLabel* MoneyValue(const char* field) const;
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CheckButton() const { return check_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* CashLabel() const { return cash_; }
    // The shift's order number beside "№ смены:".
    QLabel* RelayOrderValue() const { return order_; }
    QPushButton* ViewButton() const { return view_; }
    QPushButton* PrintButton() const { return print_; }
    QPushButton* CorrectionButton() const { return correct_; }
    QPushButton* CollectButton() const { return collect_; }
    QPushButton* DepositButton() const { return deposit_; }
    // "Внести": the deposit window; ShowCashIncome unless replaced (tests).
    std::function<bool()> cashIncome;
    // The grid column of a tankstat field (-1 when it has none).
    static int ColumnOf(const std::string& field);

protected:
    // The dialog opens where the operator left it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The grid's texts into the logic's rows; false (with the error box and
    // the focus) for a text that is not a number.
    bool TakeGrid();
    void ShowRows();
    void Refused(const pumppanel::TEntryCheck& e);
    void Check();
    void SaveClicked();
    void ShowCash();
    void ShowPumps();
    void ShowMoney();
    // "П&росмотр" / "П&ечать": a refused check focuses its cell.
    void Report(bool print);

    pumppanel::TEndRelayLogic& logic_;
    QTableWidget* tanks_;
    QTableWidget* pumps_;
    QGroupBox* money_;
    QLabel* cash_;
    QLabel* order_;
    QPushButton* check_;
    QPushButton* save_;
    QPushButton* cancel_;
    QPushButton* view_;
    QPushButton* print_;
    QPushButton* correct_;
    QPushButton* collect_;
    QPushButton* deposit_;
};

}  // namespace station::ui

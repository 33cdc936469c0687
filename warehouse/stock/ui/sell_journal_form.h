// "Журнал продаж" (TWareSellJournal): the current shift's receipts beside
// the lines of the selected one, refreshed every five seconds; the texts,
// the refresh and the place kept are TWareSellJournalLogic's
// (warehouse/stock/sell_journal_logic.h).
#pragma once

#include <QDialog>
#include <memory>

#include "warehouse/stock/sell_journal_logic.h"

class QLabel;
class QTableView;
class QTimer;

namespace warehouse {

class TSellChecksModel;
class TSellLinesModel;

class TWareSellJournal : public QDialog {
    Q_OBJECT
public:
    TWareSellJournal(ISellJournalSource& source, TWareSellJournalLogic::TPaymentName paymentName,
                     std::int32_t checkId, QWidget* parent = nullptr);
    ~TWareSellJournal() override;

    TWareSellJournalLogic& Logic() { return logic_; }
    // The refresh timer's step (tests call it without waiting).
    void RefreshData();

    QTableView* grdChecks = nullptr;
    QTableView* grdWareSell = nullptr;
    QLabel* lblMoneyInfo = nullptr;
    QTimer* refreshTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TakeRows();
    void CurrentChanged(int row);

    TWareSellJournalLogic logic_;
    std::int32_t checkId_;
    std::unique_ptr<TSellChecksModel> checks_;
    std::unique_ptr<TSellLinesModel> lines_;
    std::int32_t topShown_ = -1;
    bool taking_ = false;
};

// ShowCurrentRelaySell: the journal on the receipt (-1: none), modally.
void RunCurrentRelaySell(ISellJournalSource& source, TWareSellJournalLogic::TPaymentName paymentName,
                          std::int32_t checkId, QWidget* parent = nullptr);

}  // namespace warehouse

// Three operator windows around card terminals: "Операции по платежным
// картам" (TCashCardTranDisplay), "Кредитование бензинового кошелька"
// (TCreditCardFuelPurseForm) and "Возврат на смарт-карту"
// (TCardRefundDisplay). Their rules are in station/cards
// (payment_card_ops.h, fuel_purse_credit.h); these widgets show the rows and
// values and pass the operator's input on.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/fuel_purse_credit.h"
#include "station/cards/payment_card_ops.h"

class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace station::ui {

class TCashCardTranDisplay : public QDialog {
    Q_OBJECT
public:
    explicit TCashCardTranDisplay(TCashCardTranHooks hooks, QWidget* parent = nullptr);
    TCashCardTranList& List() { return list_; }
    // The list changed: the grid, the buttons and the big prompt follow.
    void Refresh();
    void SetBigPrompt(const std::string& text);
    void SetOkCaption(const std::string& text);
    void EnableCardChoice(bool enabled);
    // A card transaction's state event sets its row's status.
    void HandleStateEvent(const TCardTranStateEvent& e);

    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return btOK_; }
    QPushButton* WithoutCardButton() const { return withoutCard_; }
    QPushButton* WithCardButton() const { return withCard_; }
    QMenu* ActionsMenu() const { return actions_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TCashCardTranList list_;
    QTableWidget* grid_;
    QLabel* bigPrompt_;
    QPushButton* btOK_;
    QPushButton* withoutCard_;
    QPushButton* withCard_;
    QMenu* actions_;
};

// What the credit window needs of the card manager and the cash desk.
struct TPurseCreditHooks {
    std::vector<std::tuple<std::int32_t, std::string, rtl::Currency>> products;  // code, name, price
    bool offersByQuantity = true;
    bool offersByMoney = true;
    std::function<bool(const std::string& text)> confirm;
    std::function<void(const std::string& text)> error;
    // Queues the credit; the transaction id.
    std::function<std::int32_t(TPurseCreditOp op, std::int32_t product, rtl::Currency price, std::int64_t ml,
                               rtl::Currency money)>
        start;
    // After a successful credit: the register's sale, the terminal's receipt
    // copy, the shift's card credit sum and the event record.
    std::function<void(const TPurseCreditSale& sale)> registerSale;
    // The terminal's transaction finalized (also when registering failed).
    std::function<void(std::int32_t termTranId)> finalize;
};

class TCreditCardFuelPurseForm : public QDialog {
    Q_OBJECT
public:
    TCreditCardFuelPurseForm(std::int32_t termId, TPurseCreditHooks hooks, QWidget* parent = nullptr);
    TFuelPurseCredit& Sums() { return sums_; }
    QLineEdit* QuantityEdit() const { return quantity_; }
    QLineEdit* SumEdit() const { return sum_; }
    QLineEdit* ChangeEdit() const { return change_; }
    QPushButton* OkButton() const { return okBtn_; }
    QLabel* InfoLabel() const { return info_; }
    QTableWidget* ProductGrid() const { return grid_; }
    QComboBox* TaxSystems() const { return tax_; }
    void Ok();
    void HandleTranResult(const TCardTranResultEvent& e, const terminals::TOpData& op);
    std::int32_t Tag() const { return tag_; }
    QPushButton* CloseButton() const { return closeBtn_; }
    // Esc: as closing.
    void reject() override;

protected:
    // Entering an edit recalculates by its mode, and the first key typed
    // there replaces the text; Tab in the grid goes to the quantity,
    // Shift+Tab to "Закрыть".
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While a credit runs the window only goes to the task bar: its result
    // still has to be registered and the terminal's transaction finalized.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowSums();
    void Typed(QLineEdit* edit);
    bool quantityEntered_ = false;
    bool sumEntered_ = false;
    std::int32_t termId_;
    TPurseCreditHooks hooks_;
    TFuelPurseCredit sums_;
    int product_ = 0;
    bool updating_ = false;
    bool running_ = false;
    std::int32_t tag_ = -1;
    QLineEdit* quantity_;
    QLineEdit* sum_;
    QLineEdit* change_;
    QLabel* info_;
    QLabel* priceTitle_;
    QPushButton* okBtn_;
    QPushButton* closeBtn_;
    QTableWidget* grid_;
    QComboBox* tax_;
};

class TCardRefundDisplay : public QDialog {
    Q_OBJECT
public:
    explicit TCardRefundDisplay(QWidget* parent = nullptr);
    ~TCardRefundDisplay() override;
    // The manager's progress callback: a refund it queued.
    TCardReaderManager::RefundCallback ProgressCallback(TCardReaderManager& manager);
    // Asks the manager to start the pending refunds of every terminal; how
    // many were started.
    int StartRefunds(TCardReaderManager& manager);
    // The shift's close: shown modally, the display starts the manager's
    // pending refunds itself (OK waits for their results) and closes at
    // once when none started.
    int RunModal(TCardReaderManager& manager);
    void AddRefund(const std::string& termName, std::int32_t tranId, std::int32_t refundType, rtl::Currency price,
                   std::int32_t ml, const std::string& cardNumber);
    void UpdateRefund(std::int32_t tranId, bool succeeded, rtl::Currency price);
    const TCardRefundList& List() const { return list_; }
    QTableWidget* Grid() const { return grid_; }

    // Escape: as closing, refused while refunds run.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    TCardReaderManager* manager_ = nullptr;
    TCardRefundList list_;
    QTableWidget* grid_;
    QPushButton* ok_;
};

// The one refund display, created on first use; UpdateCardRefundDisplay
// does nothing once it is gone.
TCardRefundDisplay* GetCardRefundDisplay();
void UpdateCardRefundDisplay(std::int32_t tranId, bool succeeded, rtl::Currency price);
// The manager's progress callback into the one refund display, which each
// refund it reports shows and raises; nothing once the display is closed.
TCardReaderManager::RefundCallback ShowCardRefundDisplay(TCardReaderManager& manager);

}  // namespace station::ui

// What the card terminal submenu's commands need of the workstation, with
// windows: the amount box (currency with 4 decimals), the information a
// terminal gives about a card or itself in its own window, the products'
// prices from the forecourt, the refund display "Возврат на смарт-карту"
// and the window "Операции по платежным картам". The program registers one
// while its main window exists (SetCardMenuStation).
//
// The operations window is made on first use and lives with the main
// window; closing it only hides it, so the display hooks keep feeding it
// while it is shown again later.
#pragma once

#include <QPointer>
#include <QWidget>

#include "station/app/card_manager_menu.h"

namespace station {
class TData;
}

namespace station::ui {

class TCardInfoForm;
class TCashCardTranDisplay;
struct TCardInfoHooks;

// The card information window's services on the station: the receipt
// lines asked of the terminal as a card operation, printed on the register.
TCardInfoHooks StationCardInfoHooks(TData& data);

class TQtCardMenuStation final : public ICardMenuStation {
public:
    TQtCardMenuStation(TData& data, QWidget* parent = nullptr) : data_(data), parent_(parent) {}
    bool AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& amount) override;
    void ShowInformation(std::int32_t termId, const std::string& termName, bool withCard,
                         const terminals::TFormattedInfo& info) override;
    std::vector<TCardProductPrice> ProductPrices() override;
    TCardRefundShown RefundDisplay() override;
    void ShowCardTransactions(const std::vector<TCardTransactionRow>& rows) override;
    void ShowCardTransaction(const TCardTransactionRow& row) override;
    void SetCardTransactionState(const TCardTransactionState& state) override;
    // The last information window opened (tests).
    TCardInfoForm* LastInformation() const;
    // The payment-card operations window, null until first shown.
    TCashCardTranDisplay* CardTransactions() const;

private:
    void AddRow(const TCardTransactionRow& row);

    TData& data_;
    QWidget* parent_;
    QPointer<TCardInfoForm> last_;
    QPointer<TCashCardTranDisplay> transactions_;
};

}  // namespace station::ui

// The fuel purse credit window of a card terminal, as the card terminal
// submenu opens it ("Кредитование топливного кошелька"): the station's
// products, what the terminal's driver offers, the credit queued on the
// card manager as a card operation, its result handed back to the window,
// and a successful credit registered on the fiscal register with the
// terminal's receipt copy, the shift's card credit sum and the event record.
// The result comes through the data module, which hands the results of
// fuel purse credits to the windows of TCardResultWindows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "station/cards/ui/card_payment_forms.h"
#include "station/data/device_results.h"

class QWidget;

namespace station {
class TData;
}

namespace station::ui {

// The window's hooks over the manager and the data module for the terminal.
TPurseCreditHooks PurseCreditHooks(TCardReaderManager& manager, TData& data, std::int32_t terminal);

// Opens the window without waiting; it goes when closed. The card
// transaction results of its credits reach it while it is open and a
// TCardResultWindows lives.
TCreditCardFuelPurseForm* ShowCreditCardFuelPurse(TCardReaderManager& manager, TData& data, std::int32_t terminal,
                                                  const std::string& caption, QWidget* parent = nullptr);

// The workstation's windows as the data module's takers of card results
// (TData::cardResultTakers) while this object lives: a fuel purse credit's
// result goes to the open credit window that waits for that transaction,
// a terminal's information to the information window and its receipt
// lines to the information window that asked for them, the refunds to the
// refund display "Возврат на смарт-карту", a failure to the card reader's
// error box; the fiscal receipts and the other workstations' records go
// to the card manager as on a station without windows.
// The data module drops the operation once it is handled, so the window
// cannot wait for the result on its own.
class TCardResultWindows : public TStationCardResults {
public:
    explicit TCardResultWindows(TData& data);
    ~TCardResultWindows() override;
    TCardResultWindows(const TCardResultWindows&) = delete;
    TCardResultWindows& operator=(const TCardResultWindows&) = delete;

    bool PurseCreditResult(const TCardOperation& op, const TTranResult& r) override;
    // The card menu's information window (the registered card menu station).
    void ShowCardInfo(const TCardOperation& op, const std::string& termName, bool withCard) override;
    void CheckLinesResult(const TCardOperation& op, const TTranResult& r) override;
    // The one refund display, opened (and raised) with the first refund it
    // shows; a result updates its row while it is open.
    TCardRefundProgress OpenRefundDisplay() override;
    void UpdateRefundDisplay(std::int32_t tranId, bool succeeded, rtl::Currency price) override;
    // The shift's close: the refund display modally in attended mode, else
    // shown while the refunds run.
    void RunPendingRefunds() override;
    // The error box of a failed result nobody else showed.
    void ShowCardReaderError(const TTranResult& r) override;
    // The shop sale window's card steps take their own transactions.
    bool ShopWindow(const TTranResult& r, bool& messageShown) override
    {
        return shopWindow && shopWindow(r, messageShown);
    }

    // The shop sale's taker (absent: the workstation sells no shop wares).
    std::function<bool(const TTranResult&, bool&)> shopWindow;

private:
    ICardResultTakers* previous_;
};

}  // namespace station::ui

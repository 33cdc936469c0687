// The card-reader manager as the card terminal submenu reaches it
// (ICardTerminalMenu): the ready terminals with what their drivers offer,
// and the commands, each checked against the shift, confirmed by the
// operator where it changes money and queued as a card operation whose
// result comes back here: a failure is shown, the card or terminal
// information opens its window, a card number read for a refund starts
// the refund of that card.
//
// The fuel purse credit opens its window through a hook the program sets
// (absent: not offered). What the other commands need of the workstation
// around them (the amount boxes, the information window, the products'
// prices, the refund display and the payment-card operations window) comes
// through ICardMenuStation, registered by the program's windows; without it
// the commands that need a window are not run. The accounting refund
// without card still runs without one: only its progress goes unseen.
//
// The accounting refund keeps the terminal reserved while its refunds run
// (the data module releases it with their results); when nothing was
// queued it is released at once and the forecourt says why.
//
// The payment-card operations window is also fed by the display hooks
// (ShowCardTransaction, ShowCardTransactionState), which change it only
// while it exists. The forecourt reaches them through its job notices
// (CardTransactionNotice), which the program's main window hands here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/ui_publisher.h"
#include "station/app/card_terminal_menu.h"

namespace db {
class IDeskConnection;
}
namespace pumps {
struct TCashCardTranRecord;
enum class TCardTranNotice;
}
namespace rtl {
class UiDispatcher;
}
namespace terminals {
struct TFormattedInfo;
}

namespace station {

class TCardReaderManager;
class TCardOperation;
struct TCardProductPrice;
struct TCardTranResultEvent;

// A payment-card transaction as the operations window shows it.
struct TCardTransactionRow {
    std::int32_t termId = 0;
    std::int32_t tranId = 0;
    std::int32_t tranType = 0;  // 1 payment, 2 order cancelled, 4 refund, 5 payment cancelled
    std::int32_t tranFlags = 0;
    std::string cardNumber;
    rtl::Currency price;
    std::int32_t qtyThousandths = 0;
    rtl::Currency sum;
    std::optional<std::int32_t> status;  // 1 waiting, 2 running, 3 done, 4 failed; none: not started
};
// The state a transaction's result gives its row: 3 with the quantity
// (litres) and amount scaled by 10 000, or 4.
struct TCardTransactionState {
    std::int32_t tranId = 0;
    std::int32_t status = 0;
    bool withAmounts = false;
    std::int64_t quantity10000 = 0;
    std::int64_t amount10000 = 0;
};
// A transaction as the card manager reports it to the display hooks.
struct TCardTransactionShown {
    std::int32_t termId = 0;
    std::int32_t tranId = 0;
    std::int32_t tranType = 0;
    std::int32_t tranFlags = 0;
    std::string cardNumber;
    double price = 0;
    double litres = 0;
    double sum = 0;
};
// The row of a reported transaction, marked as running; the state its
// result (1 success, 0 failure) gives it.
TCardTransactionRow CardTransactionRow(const TCardTransactionShown& tran);
TCardTransactionState CardTransactionState(const TCardTransactionShown& tran, int result);

// A refund the manager queued (terminal, transaction id, refund type,
// price, millilitres, card number).
using TCardRefundShown =
    std::function<void(std::int32_t, std::int32_t, std::int32_t, double, std::int32_t, const std::string&)>;

class ICardMenuStation {
public:
    virtual ~ICardMenuStation() = default;
    // An amount (currency with 4 decimals); false when cancelled.
    virtual bool AskAmount(const std::string& caption, const std::string& prompt, rtl::Currency& amount) = 0;
    // What a terminal told about a card (withCard) or about itself.
    virtual void ShowInformation(std::int32_t termId, const std::string& termName, bool withCard,
                                 const terminals::TFormattedInfo& info) = 0;
    // The products with their prices, in order.
    virtual std::vector<TCardProductPrice> ProductPrices() = 0;
    // Opens the refund display ("Возврат на смарт-карту"); the refunds
    // queued are shown through what it returns.
    virtual TCardRefundShown RefundDisplay() = 0;
    // The window "Операции по платежным картам" (made once, brought on top)
    // with these rows added.
    virtual void ShowCardTransactions(const std::vector<TCardTransactionRow>& rows) = 0;
    // Only while that window exists: the row added or updated, the state
    // set; nothing otherwise.
    virtual void ShowCardTransaction(const TCardTransactionRow& row) = 0;
    virtual void SetCardTransactionState(const TCardTransactionState& state) = 0;
};
// The registered one, or nullptr.
ICardMenuStation* CardMenuStation();
ICardMenuStation* SetCardMenuStation(ICardMenuStation* station);

// The price list of a price item: every product for tag 0, else the
// product whose code's low byte is the tag's (the menu compares low bytes).
std::vector<TCardProductPrice> PriceListOf(const std::vector<TCardProductPrice>& prices, std::int32_t tag);

struct TCardMenuHooks {
    // Large confirmation "Подтвердите".
    std::function<bool(const std::string& question)> confirm;
    // Error box "Ошибка".
    std::function<void(const std::string& text)> error;
    std::function<bool()> shiftOpen;
};

class TCardManagerMenu final : public ICardTerminalMenu {
public:
    TCardManagerMenu(TCardReaderManager& manager, db::IDeskConnection& db, std::int32_t wsId,
                     rtl::UiDispatcher& dispatcher, TCardMenuHooks hooks);
    ~TCardManagerMenu() override;
    TCardManagerMenu(const TCardManagerMenu&) = delete;
    TCardManagerMenu& operator=(const TCardManagerMenu&) = delete;

    std::vector<TCardTerminalInfo> Terminals() override;
    bool HasPendingRefunds(std::int32_t terminal) override;
    void Run(const TCardCommand& command) override;

    // The card transaction display hooks: the manager reports a transaction
    // of a payment card, and later its result (1 success, 0 failure) when
    // nobody else took it. Main thread.
    void ShowCardTransaction(const TCardTransactionShown& tran);
    void ShowCardTransactionState(const TCardTransactionShown& tran, int result);
    // The forecourt's notice of a deferred transaction of the reader, as
    // the display hooks take it: registered shows its row (with the
    // operation the manager still has to do), done is result 1, failed 0.
    void CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                               pumps::TCardTranNotice notice);

    // Opens the fuel purse credit window of the terminal with its caption
    // ("Терминал " + name + ": кредитование").
    using TOpenWindow = std::function<void(std::int32_t terminal, const std::string& caption)>;
    void SetFuelPurseCreditWindow(TOpenWindow open) { fuelPurseCredit_ = std::move(open); }

    // Transactions queued here whose result has not come back.
    std::size_t Pending() const { return pending_.size(); }

private:
    // Queues through the manager and registers the operation under its
    // transaction: the data module settles it when the result comes
    // (TData::HandleTranResult: receipts, credits, refunds, windows, errors).
    // A failure to queue is shown here.
    void Queue(const std::shared_ptr<TCardOperation>& op, const std::function<std::int32_t()>& queue);
    void Error(const std::string& text);
    // The terminal's payment-card transactions the forecourt still has to
    // complete, as rows of the operations window.
    std::vector<TCardTransactionRow> PendingCardTransactions(std::int32_t terminal);
    void RefundWithoutCard(std::int32_t terminal, ICardMenuStation* station);

    TCardReaderManager& manager_;
    db::IDeskConnection& db_;
    std::int32_t wsId_;
    rtl::UiDispatcher& dispatcher_;
    TCardMenuHooks hooks_;
    TOpenWindow fuelPurseCredit_;
    std::set<std::int32_t> pending_;
    rtl::UiPublisher::SubscriptionId results_ = 0;
};

}  // namespace station

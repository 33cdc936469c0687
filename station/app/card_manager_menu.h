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
// prices) comes through ICardMenuStation, registered by the program's
// windows; without it those commands are not run.
//
// Not offered: the accounting refund without card, the pending card
// operations and the driver's own entries (their windows and queue types
// are not joined).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/ui_publisher.h"
#include "station/app/card_terminal_menu.h"

namespace db {
class IDeskConnection;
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
    void Run(const TCardCommand& command) override;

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

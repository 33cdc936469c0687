#include "station/app/card_manager_menu.h"

#include <any>
#include <atomic>

#include "data/db/relay_state.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_notices.h"

namespace station {

namespace {

std::atomic<ICardMenuStation*> g_station{nullptr};

// The manager's kind of the card number query made before a refund.
constexpr std::uint8_t kCardNumberKind = 32;

}  // namespace

ICardMenuStation* CardMenuStation() { return g_station.load(); }
ICardMenuStation* SetCardMenuStation(ICardMenuStation* station) { return g_station.exchange(station); }

std::vector<TCardProductPrice> PriceListOf(const std::vector<TCardProductPrice>& prices, std::int32_t tag)
{
    if (tag == 0)
        return prices;
    std::vector<TCardProductPrice> one;
    for (const TCardProductPrice& p : prices)
        if ((p.productCode & 0xFF) == (tag & 0xFF)) {
            one.push_back(p);
            break;
        }
    return one;
}

TCardManagerMenu::TCardManagerMenu(TCardReaderManager& manager, db::IDeskConnection& db, std::int32_t wsId,
                                   rtl::UiDispatcher& dispatcher, TCardMenuHooks hooks)
    : manager_(manager), db_(db), wsId_(wsId), dispatcher_(dispatcher), hooks_(std::move(hooks))
{
    // Only counts what is still out: the data module settles the results
    // of the operations queued here. Settling them here as well would
    // show, print or refund twice.
    results_ = dispatcher_.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        if (const auto* result = std::any_cast<TCardTranResultEvent>(&m.data))
            pending_.erase(result->TranID);
    });
}

TCardManagerMenu::~TCardManagerMenu()
{
    if (results_ != 0)
        dispatcher_.Publisher().Unsubscribe(results_);
}

std::vector<TCardTerminalInfo> TCardManagerMenu::Terminals()
{
    std::vector<TCardTerminalInfo> list;
    std::int32_t version = 0;
    for (const auto& reader : manager_.GetNamedCardReaders(version)) {
        TCardTerminalInfo t;
        t.code = reader.TermId;
        t.name = reader.Name;
        auto has = [&](bool (*entry)(const NrCardInterface&)) { return manager_.Supports(t.code, entry); };
        try {
            t.cardInfo = has([](const NrCardInterface& i) { return i.QueryCardInfo != nullptr; });
            t.fuelPurseCredit = fuelPurseCredit_ && has([](const NrCardInterface& i) {
                return i.CreditFuelCardByQty != nullptr || i.CreditFuelPurseByMoney != nullptr;
            });
            t.moneyPurseCredit = has([](const NrCardInterface& i) { return i.CreditFuelCardByMoney != nullptr; });
            t.cardNumber = has([](const NrCardInterface& i) { return i.QueryCardNumber != nullptr; });
            t.fuelRefund = has([](const NrCardInterface& i) { return i.RefundFuel != nullptr || i.RefundFuelLnr != nullptr; });
            t.refundWithoutCard = false;  // the refund display is not joined
            t.bonusCard = manager_.TermSupportsBonusCards(t.code);
            t.readsUid = manager_.TermReadsCardUID(t.code);
            t.pendingOperations = false;  // the pending operations window is not joined
            t.manualRefund = has([](const NrCardInterface& i) { return i.ManualRefund != nullptr; });
            t.openShift = has([](const NrCardInterface& i) { return i.OpenShift != nullptr; });
            t.closeShift = has([](const NrCardInterface& i) { return i.CloseShift != nullptr; });
            t.collection = has([](const NrCardInterface& i) { return i.MakeCollection != nullptr; });
            t.prices = has([](const NrCardInterface& i) { return i.SetProductPrices != nullptr; });
            t.terminalInfo = has([](const NrCardInterface& i) { return i.QueryTermInfo != nullptr; });
            t.service = has([](const NrCardInterface& i) { return i.ServiceCommand != nullptr; });
        } catch (const std::exception&) {
            continue;  // the worker went away meanwhile
        }
        list.push_back(std::move(t));
    }
    return list;
}

void TCardManagerMenu::Error(const std::string& text)
{
    if (hooks_.error)
        hooks_.error(text);
}

void TCardManagerMenu::Queue(const std::shared_ptr<TCardOperation>& op, const std::function<std::int32_t()>& queue)
{
    std::int32_t id = 0;
    try {
        id = queue();
    } catch (const std::exception& e) {
        Error(e.what());
        return;
    }
    if (id == 0)
        return;
    if (op)
        manager_.Operations().SetTranID(op, id);
    pending_.insert(id);
}

void TCardManagerMenu::Run(const TCardCommand& command)
{
    const int code = command.code;
    if (code == cardcmd::kFuelPurseCredit) {
        // A terminal the drivers do not know: nothing.
        terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
        if (!fuelPurseCredit_ || !drivers || !drivers->FindTerminal(command.terminal))
            return;
        fuelPurseCredit_(command.terminal, "Терминал " + manager_.GetTermName(command.terminal) + ": кредитование");
        return;
    }
    const bool shiftOpen = hooks_.shiftOpen && hooks_.shiftOpen();
    const std::string refusal = CardCommandRefusal(code, shiftOpen);
    if (!refusal.empty()) {
        Error(refusal);
        return;
    }
    ICardMenuStation* station = CardMenuStation();
    const std::int32_t term = command.terminal;
    std::string name;
    try {
        name = manager_.GetTermName(term);
    } catch (const std::exception& e) {
        Error(e.what());
        return;
    }
    auto confirm = [this](const std::string& question) { return hooks_.confirm && hooks_.confirm(question); };
    switch (code) {
    case cardcmd::kCardInfo:
    case cardcmd::kDeviceInfo: {
        if (!station)
            return;
        auto op = manager_.NewCardOperation(term, static_cast<std::uint8_t>(code));
        Queue(op, [&] {
            return code == cardcmd::kCardInfo ? manager_.QueryCardInfo(term, op->FormattedInfo())
                                              : manager_.QueryTermInfo(term, op->FormattedInfo());
        });
        return;
    }
    case cardcmd::kMoneyPurseCredit:
    case cardcmd::kManualRefund: {
        if (!station)
            return;
        const bool credit = code == cardcmd::kMoneyPurseCredit;
        rtl::Currency amount;
        if (!station->AskAmount(credit ? "Кредитование карты" : "Введите сумму возврата",
                                credit ? "Введите сумму кредита" : "Сумма возврата:", amount))
            return;
        std::string error;
        if (credit ? !CheckCreditAmount(amount, error) : amount.Raw() == 0) {
            if (!error.empty())
                Error(error);
            return;
        }
        auto op = manager_.NewCardOperation(term, static_cast<std::uint8_t>(code));
        op->Params().Sum = amount.ToDouble();
        Queue(op, [&] {
            return credit ? manager_.CreditFuelCardByMoney(term, op->Params()) : manager_.ManualRefund(term, op->Params());
        });
        return;
    }
    case cardcmd::kRefundToCard: {
        if (!confirm("Произвести возврат на карту в терминале " + name + "?"))
            return;
        auto op = manager_.NewCardOperation(term, kCardNumberKind);
        op->SetFollowKind(cardcmd::kRefundToCard);
        op->Params().TermID = term;
        Queue(op, [&] { return manager_.QueryCardNumber(op->Params()); });
        return;
    }
    case cardcmd::kService: {
        // A plain transaction: no operation settles it, a failure is the
        // card reader error every unclaimed result gets.
        Queue(nullptr, [&] {
            const std::int32_t id = manager_.NewTranId();
            manager_.GetWrapper(term).TermServiceCommand(id);
            return id;
        });
        return;
    }
    case cardcmd::kOpenShift:
    case cardcmd::kCloseShift:
    case cardcmd::kCollection: {
        const std::string question = code == cardcmd::kOpenShift    ? "Открыть смену на терминале " + name + "?"
                                     : code == cardcmd::kCloseShift ? "Закрыть смену на терминале " + name + "?"
                                                                    : "Провести инкассацию терминала " + name + "?";
        if (!confirm(question))
            return;
        const db::TRelay shift = db::TRelay::Load(db_, wsId_);
        // A shift still open ends now as far as the terminal is told.
        const rtl::TDateTime end = shift.EndTime.Value() > 0 ? shift.EndTime : rtl::Now();
        auto op = manager_.NewCardOperation(term, static_cast<std::uint8_t>(code));
        Queue(op, [&] {
            if (code == cardcmd::kOpenShift)
                return manager_.OpenShift(term, shift.RelayOrder, &op->Params(), shift.StartTime);
            if (code == cardcmd::kCloseShift)
                return manager_.CloseShift(term, shift.RelayOrder, &op->Params(), end, shift.StartTime);
            return manager_.MakeCollection(term, shift.RelayOrder, &op->Params(), end, shift.StartTime);
        });
        return;
    }
    case cardcmd::kPrices: {
        if (!station || !shiftOpen)
            return;
        const std::vector<TCardProductPrice> prices = PriceListOf(station->ProductPrices(), command.product);
        if (!prices.empty())
            manager_.SetProductPrices(term, prices);
        return;
    }
    default: return;
    }
}

}  // namespace station

#include "station/app/card_manager_menu.h"

#include <any>
#include <atomic>
#include <cmath>

#include "data/db/relay_state.h"
#include "devices/pumps/forecourt.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_notices.h"
#include "station/cards/cash_card_record.h"

namespace station {

namespace {

std::atomic<ICardMenuStation*> g_station{nullptr};

// The manager's kind of the card number query made before a refund.
constexpr std::uint8_t kCardNumberKind = 32;

// The payment-card operations a terminal may hold pending: payment, refund,
// order cancelled, payment cancelled.
constexpr std::int32_t kPendingKinds[] = {1, 4, 2, 5};

}  // namespace

TCardTransactionRow CardTransactionRow(const TCardTransactionShown& tran)
{
    TCardTransactionRow row;
    row.termId = tran.termId;
    row.tranId = tran.tranId;
    row.tranType = tran.tranType;
    row.tranFlags = tran.tranFlags;
    row.cardNumber = tran.cardNumber;
    row.price = rtl::Currency::FromDouble(tran.price);
    row.qtyThousandths = static_cast<std::int32_t>(std::llround(tran.litres * 1000.0));
    row.sum = rtl::Currency::FromDouble(tran.sum);
    row.status = 2;
    return row;
}

TCardTransactionState CardTransactionState(const TCardTransactionShown& tran, int result)
{
    TCardTransactionState state;
    state.tranId = tran.tranId;
    if (result == 1) {
        state.status = 3;
        state.withAmounts = true;
        state.quantity10000 = std::llround(tran.litres * 10000.0);
        state.amount10000 = std::llround(tran.sum * 10000.0);
    } else {
        state.status = 4;
    }
    return state;
}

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
            t.refundWithoutCard = has([](const NrCardInterface& i) {
                return i.RefundFuelWithoutCard != nullptr || i.RefundFuelLnrWithoutCard != nullptr;
            });
            t.bonusCard = manager_.TermSupportsBonusCards(t.code);
            t.readsUid = manager_.TermReadsCardUID(t.code);
            for (std::int32_t kind : kPendingKinds)
                t.pendingOperations = t.pendingOperations || manager_.TermAllowsOp(t.code, kind, 0);
            t.manualRefund = has([](const NrCardInterface& i) { return i.ManualRefund != nullptr; });
            t.openShift = has([](const NrCardInterface& i) { return i.OpenShift != nullptr; });
            t.closeShift = has([](const NrCardInterface& i) { return i.CloseShift != nullptr; });
            t.collection = has([](const NrCardInterface& i) { return i.MakeCollection != nullptr; });
            t.prices = has([](const NrCardInterface& i) { return i.SetProductPrices != nullptr; });
            t.terminalInfo = has([](const NrCardInterface& i) { return i.QueryTermInfo != nullptr; });
            t.service = has([](const NrCardInterface& i) { return i.ServiceCommand != nullptr; });
            if (t.readsUid)
                t.driverEntries = manager_.CallTermEntry(t.code);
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

std::vector<TCardTransactionRow> TCardManagerMenu::PendingCardTransactions(std::int32_t terminal)
{
    std::vector<TCardTransactionRow> rows;
    pumps::TForecourt* forecourt = manager_.Forecourt();
    if (!forecourt)
        return rows;
    std::vector<pumps::TCashCardTranRecord> pending;
    forecourt->CollectPendingRefunds(terminal, true, pending);
    for (const pumps::TCashCardTranRecord& r : pending) {
        TCardTransactionRow row;
        row.termId = terminal;
        row.tranId = r.tranNo;
        row.tranFlags = static_cast<std::int32_t>(r.flags);
        row.cardNumber = r.cardNumber;
        row.price = rtl::Currency::FromDouble(r.price);
        row.qtyThousandths = r.quantity;
        row.sum = rtl::Currency::FromRaw(r.amount);
        // The operation still to be done is the one that failed.
        row.tranType = r.failedOp;
        rows.push_back(std::move(row));
    }
    return rows;
}

bool TCardManagerMenu::HasPendingRefunds(std::int32_t terminal) { return !PendingCardTransactions(terminal).empty(); }

void TCardManagerMenu::ShowCardTransaction(const TCardTransactionShown& tran)
{
    if (ICardMenuStation* station = CardMenuStation())
        station->ShowCardTransaction(CardTransactionRow(tran));
}

void TCardManagerMenu::ShowCardTransactionState(const TCardTransactionShown& tran, int result)
{
    if (ICardMenuStation* station = CardMenuStation())
        station->SetCardTransactionState(CardTransactionState(tran, result));
}

void TCardManagerMenu::CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                                             pumps::TCardTranNotice notice)
{
    TCardTransactionShown tran;
    tran.termId = reader;
    tran.tranId = record.tranNo;
    tran.tranFlags = static_cast<std::int32_t>(record.flags);
    tran.cardNumber = record.cardNumber;
    tran.price = record.price;
    tran.litres = record.quantity / 1000.0;
    tran.sum = rtl::Currency::FromRaw(record.amount).ToDouble();
    switch (notice) {
    case pumps::TCardTranNotice::Registered: {
        // The operation being repeated is the one that failed. The record
        // carries it: the manager's worker may already have done it and
        // dropped the chain.
        if (record.failedOp >= 0)
            tran.tranType = record.failedOp;
        ShowCardTransaction(tran);
        break;
    }
    case pumps::TCardTranNotice::Done: ShowCardTransactionState(tran, 1); break;
    case pumps::TCardTranNotice::Failed: ShowCardTransactionState(tran, 0); break;
    }
}

void TCardManagerMenu::RefundWithoutCard(std::int32_t terminal, ICardMenuStation* station)
{
    if (!manager_.ReserveTerm(terminal)) {
        Error("Терминал занят выполнением другой операции.");
        return;
    }
    TCardReaderManager::TRefundCounts counts;
    try {
        counts = manager_.RefundWithoutCard(terminal, 0, true, station ? station->RefundDisplay() : TCardRefundShown());
    } catch (const std::exception& e) {
        manager_.ReleaseTerm(terminal);
        Error(e.what());
        return;
    }
    // Queued refunds keep the terminal until their results are in.
    if (counts.queued > 0)
        return;
    manager_.ReleaseTerm(terminal);
    if (pumps::TForecourt* forecourt = manager_.Forecourt())
        forecourt->ShowRefundNotSupported(terminal, counts.lnrUnsupported > 0,
                                          counts.lnrUnsupported == 0 && counts.plainUnsupported == 0);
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
    if (code == cardcmd::kRefundToCard || code == cardcmd::kRefundWithoutCard) {
        terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
        if (!drivers || !drivers->FindTerminal(term)) {
            Error("Терминал с кодом " + std::to_string(term) + " не найден");
            return;
        }
    }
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
    case cardcmd::kRefundWithoutCard:
        if (confirm("Произвести учётный возврат (без карты) в терминале " + name + "?"))
            RefundWithoutCard(term, station);
        return;
    case cardcmd::kPendingOperations: {
        if (!station)
            return;
        const std::vector<TCardTransactionRow> rows = PendingCardTransactions(term);
        if (!rows.empty())
            station->ShowCardTransactions(rows);
        return;
    }
    case cardcmd::kDriverEntry:
        // A plain transaction, as the service command.
        Queue(nullptr, [&] { return manager_.QueueType47(term, command.entryIndex, command.entryCode); });
        return;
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

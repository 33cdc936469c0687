// Card transaction results and register events routed to whoever waits.
#include "station/data/device_results.h"

#include <algorithm>
#include <cmath>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "data/events/account_records.h"
#include "data/events/rud_event_log.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "data/events/event_values.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/terminal_slips.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/receipt_objects.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/app_mode.h"
#include "station/data/desk_row.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"

namespace station {

namespace {

using core::TEcrOperation;
using core::TEcrOperationResult;

// Only these four outcomes conclude a receipt or ticket. HandleEcrEvent stops at other events
// before it reaches the pumps and the pending card operations.
bool IsReceiptOutcome(TEcrOperationResult r)
{
    return r == TEcrOperationResult::EorCheckPrinted || r == TEcrOperationResult::EorCheckAborted ||
           r == TEcrOperationResult::EorTicketPrinted || r == TEcrOperationResult::EorTicketAborted;
}

// Zero and negative codes mean "none" here and are stored as null: a line with product code 5 and
// ware code 0 writes 5 and NULL.
rtl::Variant PositiveOrNull(std::int32_t value) { return value > 0 ? rtl::Variant(value) : rtl::Variant::Null(); }

namespace kind = terminals;

// The card manager keeps a refund without the card of an LNR debit under
// its own kind: its result is a refund's like the others', or the refund
// display would wait for it for ever and its terminal stay reserved.
bool IsRefundKind(std::uint8_t k)
{
    return k == kind::kTranRefundFuel || k == kind::kTranRefundFuelWithoutCard ||
           k == kind::kTranRefundFuelLnrWithoutCard;
}

// The credit of a card (no such kind among the manager's own transactions).
constexpr std::uint8_t kTranCardCredit = 31;

// The kinds whose result the data module handles itself.
bool IsDataModuleKind(std::uint8_t k)
{
    // A kind missing from this list is left to the pumps, the takers and the forecourt in
    // HandleTranResult. A new kind handled in HandleCardOperationResult must be added here too, or
    // its case is not reached from there.
    switch (k) {
    case kind::kTranOpenShift:
    case kind::kTranCloseShift:
    case kind::kTranMakeCollection:
    case kind::kTranQueryCardInfo:
    case kind::kTranQueryTermInfo:
    case kind::kTranRefundFuel:
    case kind::kTranRefundFuelWithoutCard:
    case kind::kTranRefundFuelLnrWithoutCard:
    case kind::kTranCreditFuelCardByQty:
    case kind::kTranCreditFuelPurseByMoney:
    case kind::kTranCreditFuelCardByMoney:
    case kTranCardCredit:
    case kind::kTranQueryCardNumber:
    case kind::kTranQueryCardInfoCheckLines:
    case kind::kTranSetProductPrices:
    case kind::kTranManualRefund:
        return true;
    default:
        return false;
    }
}

void SignalPane()
{
    if (TEvts* evts = Evts())
        evts->MustRefreshMainInfoPane.Signal(nullptr);
}

// Without an event log the credit is simply not recorded, and the caller carries on.
void LogCardCredit(const pumps::TForecourtServices& services, const std::string& card, std::int32_t section,
                   Currency sum)
{
    if (data::TRudEventLog* log = services.eventLog) {
        data::TCardCreditRec rec;
        rec.card = card;
        rec.nr = section;
        rec.sum = sum;
        log->LogCardCredit(rec);
    }
}

// The title of a terminal's receipt printed on the register.
std::string TerminalReceiptTitle(const std::string& termName)
{
    return std::string(GetAppMode() == kAppModeCardTerminal ? "Терминал" : "АЗС") + ": картридер " + termName;
}

}  // namespace

// The station's card reader manager; none while the cards are not started.
static TCardReaderManager* StationCards(TData& data)
{
    // The cast gives null both when there is no card service and when it is of another type, so
    // callers must test the result.
    return dynamic_cast<TCardReaderManager*>(data.Forecourt().services.cards);
}

void TStationCardResults::ShowCardReaderError(const TTranResult& r)
{
    core::Log("CRM", "Ошибка картридера " + r.terminalName + ": " + r.errorText);
}

// Hands the register's outcome back to the card manager for the terminal's transaction. A null
// receipt reports that no fiscal receipt was made: no list, and false as the last argument.
void TStationCardResults::RegisterFiscalReceipt(std::int32_t terminal, std::int32_t cardTran,
                                                const TTerminalReceipt* receipt)
{
    TCardReaderManager* cards = StationCards(data_);
    if (!cards)
        return;
    if (!receipt) {
        cards->RegisterFiscalReceipts(terminal, cardTran, nullptr, false);
        return;
    }
    // One receipt of one position, the printed receipt's first line: the
    // ware's code when it sold a ware, else the product's.
    auto positions = terminals::TReceiptFactory::NewReceiptPositionList();
    // A positive ware code wins over the product code, and the flag passed beside the code tells
    // which of the two it is.
    const bool ware = receipt->wareCode > 0;
    positions->Add(terminals::TReceiptFactory::NewReceiptPosition(ware, ware ? receipt->wareCode : receipt->productCode,
                                                                  receipt->quantity, receipt->price, receipt->amount,
                                                                  -1.0, receipt->section, 0));
    auto list = terminals::TReceiptFactory::NewReceiptList();
    list->Add(terminals::TReceiptFactory::NewReceiptData(receipt->isReturn ? 2 : 1, 0, receipt->printedAt,
                                                         receipt->total, 0, positions, 0, 0, 0,
                                                         receipt->documentNumber));
    cards->RegisterFiscalReceipts(terminal, cardTran, list, true);
}

// Starts the waiting refunds without a card and holds the caller until they finish or the time
// runs out. When nothing was started it returns at once.
void TStationCardResults::RunPendingRefunds()
{
    auto* cards = dynamic_cast<TCardReaderManager*>(data_.Forecourt().services.cards);
    if (!cards)
        return;
    const std::int32_t started = cards->RefundWithoutCardAll();
    core::Logf("APP", "Возврат на смарт-карту: запущено возвратов: %d", {started});
    if (started <= 0)
        return;
    // Looks at every refund in the operation list, not just those started here, so one that was
    // already running is waited for as well.
    const auto running = [cards] {
        return cards->Operations().Any([](const TCardOperation& o) { return IsRefundKind(o.Kind()); });
    };
    // The wait goes through the UI dispatcher instead of blocking the thread, because the
    // condition changes only as results are handled and operations leave the list. A timeout is
    // logged and the method returns normally, with the refunds still listed.
    if (!rtl::CurrentUiDispatcher().WaitUntil([&running] { return !running(); }, kPendingRefundsMs))
        core::Log("APP", "Возвраты на смарт-карты не завершены до конца смены");
}

void TStationCardResults::RemoteEvent(const data::TDataRec& rec)
{
    if (TCardReaderManager* cards = StationCards(data_))
        cards->HandleEvent(rec);
}

// Null means that no notice is shown. A terminal's shift opened as part of the station's own
// opening, or closed as part of its closing, stays silent, and a collection is silent in both
// states. Done during an open shift, each of the three gets its text.
const char* TerminalShiftNoticeTail(std::uint8_t k, std::uint8_t relayState)
{
    const bool opening = relayState == kRelayOpening, closing = relayState == kRelayClosing;
    switch (k) {
    case kind::kTranOpenShift:
        return opening ? nullptr : " успешно открыта смена";
    case kind::kTranCloseShift:
        return closing ? nullptr : " успешно закрыта смена";
    case kind::kTranMakeCollection:
        return opening || closing ? nullptr : " успешно проведена инкассация";
    default:
        return nullptr;
    }
}

void TData::AddPendingCardOp(std::int32_t terminal, std::int32_t cardTran, std::int32_t ecrTran)
{
    // The entry waits for the register's event: RegisterPendingFiscalReceipt finds it by ecrTran
    // and then uses the terminal and card transaction to report back.
    pendingCardOps_.push_back({terminal, cardTran, ecrTran});
}

void TData::AddPendingCardReceipt(std::int32_t ecrTranId, std::int32_t terminal, std::int32_t cardTranId)
{
    AddPendingCardOp(terminal, cardTranId, ecrTranId);
}

// Routes one card result to its owner. Self-service sees it first, then the data module's own
// operations, then the card terminal application if that is the mode. After that the pumps, the
// pump panel and the shop window are asked in turn, and the forecourt is notified if nobody took
// it.
void TData::HandleTranResult(const TTranResult& r)
{
    // Stands in when no takers are installed, so the calls below need no null tests. It lives only
    // for this call.
    TStationCardResults none(*this);
    ICardResultTakers& takers = cardResultTakers ? *cardResultTakers : none;
    bool messageShown = false;
    // Runs for each result, even one handled elsewhere below. Through messageShown it can report
    // that the user already knows of an error, which keeps the error from being shown twice.
    takers.SelfService(r, messageShown);
    if (TCardReaderManager* cards = CardManager())
        if (const std::shared_ptr<TCardOperation> op = cards->Operations().Find(r.id);
            op && HandlesCardOperation(*op, r.id)) {
            // Dropped once handled, unless handling registered another
            // operation under the id meanwhile.
            struct TDrop {
                TCardOperations& ops;
                std::int32_t id;
                const std::shared_ptr<TCardOperation>& op;
                // A destructor does the removal so that it happens on an exception as well.
                // Comparing pointers protects a new operation stored under the same id, and the
                // shared pointer held by the caller's scope keeps the old one alive until then.
                ~TDrop()
                {
                    if (ops.Find(id) == op)
                        ops.Remove(id);
                }
            } drop{cards->Operations(), r.id, op};
            HandleCardOperationResult(*op, r, messageShown);
            return;
        }
    if (GetAppMode() == kAppModeCardTerminal) {
        takers.TerminalApp(r);
        return;
    }
    bool taken = false;
    for (pumps::TPump* pump : forecourt_->pumps.Items()) {
        bool notPresented = false;
        // Transaction ids belong to one pump at most here: the search ends with the first pump
        // that accepts the result.
        if (pump->OnTransactionResult(r.id, r.result, notPresented)) {
            taken = true;
            break;
        }
    }
    // The order matters because evaluation stops at the first taker: the shop window is not asked
    // about a result that a pump or the pump panel has accepted.
    taken = taken || takers.PumpPanel(r.id, r.success) || takers.ShopWindow(r, messageShown);
    if (!taken)
        forecourt_->NotifyCardTransaction(r.id, r.success);
    // Reached only for results outside the data module's own operations; those report their errors
    // in HandleCardOperationResult.
    if (!r.success && !r.errorText.empty() && !messageShown)
        takers.ShowCardReaderError(r);
}

TCardReaderManager* TData::CardManager() { return dynamic_cast<TCardReaderManager*>(forecourt_->services.cards); }

// Decides between the data module and the general routing. Answering false for a refund in some
// pump's PendingRefunds lets the loop in HandleTranResult deliver it to that pump; answering true
// would leave the pump waiting to start.
bool TData::HandlesCardOperation(const TCardOperation& op, std::int32_t tranId)
{
    if (!IsDataModuleKind(op.Kind()))
        return false;  // the manager keeps it for the forecourt (a repeated payment-card operation)
    // A refund without card that a pump queued before its start: the pump
    // completes it and goes on with the start.
    if (IsRefundKind(op.Kind()))
        for (pumps::TPump* pump : forecourt_->pumps.Items())
            if (pump->PendingRefunds.contains(tranId))
                return false;
    return true;
}

void TData::PrintTerminalLines(const std::string& title, const std::string& text)
{
    if (text.empty())
        return;
    pumps::PrintTerminalDocument(pumps::FiscalOf(forecourt_->services), title, TCardReaderManager::TextToLines(text));
}

// Finishes an operation the data module owns. Errors are shown before the switch, so most cases
// act on success only; refunds and purse credits also need the failure, to update their display
// and free what they hold.
void TData::HandleCardOperationResult(TCardOperation& op, const TTranResult& r, bool messageShown)
{
    TStationCardResults none(*this);
    ICardResultTakers& takers = cardResultTakers ? *cardResultTakers : none;
    TCardReaderManager* cards = CardManager();
    const std::int32_t term = op.TermID();
    // The name comes from the result, else from the card manager, else stays empty. It is used
    // only in titles and messages.
    const std::string name = !r.terminalName.empty() ? r.terminalName
                             : cards                 ? cards->GetTermName(term)
                                                     : std::string();
    // Section 1 is used when there is no driver manager or the terminal is not known to it.
    std::int32_t section = 1;
    if (terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager())
        if (const terminals::TCardTermDescriptor* d = drivers->FindTerminal(term))
            section = d->ecrSection;
    const std::string title = TerminalReceiptTitle(name);
    if (!r.success && !messageShown)
        takers.ShowCardReaderError(r);
    const terminals::TOpData& p = op.Params();
    try {
        switch (op.Kind()) {
        case kind::kTranOpenShift:
        case kind::kTranCloseShift:
        case kind::kTranMakeCollection: {
            if (!r.success)
                break;
            // The terminal's lines are printed in every mode, but the notice below appears only in
            // attended mode, where someone can close the box.
            PrintTerminalLines(title, p.CheckLines);
            if (!IsAttendedMode())
                break;
            if (const char* tail = TerminalShiftNoticeTail(op.Kind(), GetRelayState()))
                core::ShowInfo("На картридере " + name + tail, "Информация");
            break;
        }
        case kind::kTranQueryCardInfo:
        case kind::kTranQueryTermInfo:
            if (r.success)
                takers.ShowCardInfo(op, name, op.Kind() == kind::kTranQueryCardInfo);
            break;
        case kind::kTranRefundFuel:
        case kind::kTranRefundFuelWithoutCard:
        case kind::kTranRefundFuelLnrWithoutCard: {
            takers.UpdateRefundDisplay(r.id, r.success,
                                       r.success ? Currency::FromDouble(p.Price) : Currency::FromInt(-10000));
            // Called for failures too, so that whoever deferred the refund learns of its end
            // either way.
            pumps::CardsOf(forecourt_->services).CompleteDeferredRefund(r.id, r.success);
            // The price refunded is not the one asked for: the pane's figures follow.
            if (r.success && p.BasePrice > 0 && std::llround(p.Price * 100) != std::llround(p.BasePrice * 100))
                SignalPane();
            // This operation is still listed, since the caller drops it after this method returns.
            // Its own id must therefore be excluded, or it would count as another running refund
            // and the terminal would stay reserved.
            const std::int32_t id = r.id;
            const bool othersRun = cards && cards->Operations().Any([&](const TCardOperation& o) {
                return o.TranID() != id && o.TermID() == term && IsRefundKind(o.Kind());
            });
            // Several refunds may share one terminal, and the reservation is given up with the
            // last one. With two running, the first result leaves the terminal reserved and the
            // second releases it.
            if (cards && !othersRun)
                cards->ReleaseTerm(term);
            break;
        }
        case kind::kTranCreditFuelCardByQty:
        // The display belongs to the takers. When none accepts the result the operator gets an
        // error box, so the outcome of a credit does not pass unseen.
        case kind::kTranCreditFuelPurseByMoney:
            if (!takers.PurseCreditResult(op, r))
                core::ShowError("Невозможно отобразить результат кредитования топливного кошелька карты",
                                "Картридер " + name);
            break;
        case kind::kTranCreditFuelCardByMoney:
            if (r.success)
                MoneyPurseCredited(op, name, section);
            break;
        case kTranCardCredit:
            if (r.success)
                CardCredited(op, name, section);
            break;
        case kind::kTranQueryCardNumber:
            if (r.success && GetAppMode() != kAppModeCardTerminal)
                CardNumberAnswered(op, name);
            break;
        case kind::kTranQueryCardInfoCheckLines:
            takers.CheckLinesResult(op, r);
            break;
        case kind::kTranManualRefund:
            if (r.success)
                PrintTerminalLines(title, p.CheckLines);
            break;
        default:
            // Price setting: the price list belongs to the operation and
            // goes with it.
            break;
        }
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        // The result arrives from the manager's event: what went wrong is
        // shown here, nothing is left to a caller.
        core::Log("APP", e.what());
        // An EAbort ends in the empty handler above without a box; other standard exceptions are
        // logged and shown here. Neither reaches HandleTranResult, which then drops the operation
        // as usual.
        core::ShowError(e.what(), "Ошибка");
    }
}

// Runs after the terminal has credited the purse, so what remains is the station's side: register
// the sum, print the terminal's lines and tell the operator.
void TData::MoneyPurseCredited(TCardOperation& op, const std::string& termName, std::int32_t section)
{
    const terminals::TOpData& p = op.Params();
    TCardReaderManager* cards = CardManager();
    const bool bonusTerminal = cards && cards->TermSupportsBonusCards(op.TermID());
    const Currency credit = Currency::FromDouble(p.Sum);
    // The last argument asks for an event log record, and terminals that support bonus cards get
    // none. If the register refuses, the method ends before the lines are printed and before the
    // success message.
    if (!RegisterCardMoneyCredit(section, credit, p.CardNumber, !bonusTerminal)) {
        core::ShowError("Кредитование карты не зарегистрировано в кассе", "Картридер " + termName);
        return;
    }
    PrintTerminalLines(TerminalReceiptTitle(termName), p.CheckLines);
    core::ShowInfo("Картридер " + termName + " успешно выполнил кредитование денежного кошелька" +
                       (p.CardNumber.empty() ? std::string() : "\r\nкарты № " + p.CardNumber),
                   "Информация");
}

// Registers a finished card credit as a sale in one of two forms: fuel, when a product code is
// given, or a plain sum. Exceptions thrown here are shown by HandleCardOperationResult.
void TData::CardCredited(TCardOperation& op, const std::string& termName, std::int32_t section)
{
    const terminals::TOpData& p = op.Params();
    pumps::TCreditSale sale;
    sale.section = section;
    sale.vatRate = 0;
    sale.itemName = "Кредит карты" + (p.CardNumber.empty() ? std::string() : " №" + p.CardNumber);
    if (p.ProductCode > 0) {
        pumps::TProductState* product = forecourt_->products.Find(p.ProductCode);
        if (!product)
            throw rtl::Exception(rtl::Format("Ошибка картридера \"%s\": кредитование нефетпродукта с неизвестным кодом (%d)",
                                             {termName, p.ProductCode}));
        // Quantity counts thousandths of a litre. Refusing values below 1 also keeps the price
        // calculation below from dividing by zero.
        if (p.Quantity < 1)
            throw rtl::Exception(rtl::Format("Ошибка картридера \"%s\": неправильное количество кредитования (%fл)",
                                             {termName, p.Quantity / 1000.0}));
        // The operation's data carry no discount of the credit: the
        // product's price as it stands.
        sale.sum = data::mlDozeCost(p.Quantity, data::kDiscountAmount, 0, product->GetPrice());
        // The price is derived back from the sum so that the two agree on the receipt. With 10500
        // thousandths and a sum of 525.00 it is 525.00 / 10.5 = 50.00.
        sale.price = Currency::FromDouble(sale.sum.ToDouble() / (p.Quantity / 1000.0));
        // The quantity is split into whole units and a remainder: 10500 gives 10 units and 500
        // thousandths.
        sale.units = p.Quantity / 1000;
        sale.thousandths = p.Quantity % 1000;
    } else {
        // A money credit is sold as one unit whose price equals the sum.
        sale.sum = sale.price = Currency::FromDouble(p.Sum);
        sale.units = 1;
    }
    // Everything after this depends on the register's acceptance: a refused sale leaves no printed
    // lines, no log record and no addition to the credit total.
    if (!pumps::FiscalOf(forecourt_->services).RegisterCreditSale(sale)) {
        core::ShowError("Кредитование карты не зарегистрировано в кассе", "Картридер " + termName);
        return;
    }
    PrintTerminalLines(TerminalReceiptTitle(termName), p.CheckLines);
    TCardReaderManager* cards = CardManager();
    if (!(cards && cards->TermSupportsBonusCards(op.TermID())))
        LogCardCredit(forecourt_->services, p.CardNumber, section, Currency::FromDouble(p.Sum));
    AddCardCreditSum(sale.sum);
    core::ShowInfo("Кредитование на термниале \"" + termName + "\" выполнено", "Информация");
}

// A card number query either stands alone, and the number is shown, or is the first step of a
// refund, marked by FollowKind. In the second case the number read selects what to refund on that
// card.
void TData::CardNumberAnswered(TCardOperation& op, const std::string& termName)
{
    const terminals::TOpData& p = op.Params();
    TCardReaderManager* cards = CardManager();
    if (op.FollowKind() != kind::kTranRefundFuel || !cards) {
        core::ShowInfo("Номер карты в картридере " + termName + " = " + p.CardNumber, "Информация");
        return;
    }
    const std::int32_t term = op.TermID();
    // The reservation is taken before anything is created or started. From here on each path must
    // release it, except a successful start, which leaves that to the refund's result.
    if (!cards->ReserveTerm(term)) {
        core::ShowError("Выполнение возврата невозможно: Картридер занят выполнением другой операции", "Ошибка");
        return;
    }
    // The terminal stays reserved until the refund's result releases it.
    const std::shared_ptr<TCardOperation> refund = cards->NewCardOperation(term, kind::kTranRefundFuel);
    const TCardRefundProgress progress =
        cardResultTakers ? cardResultTakers->OpenRefundDisplay() : TCardRefundProgress();
    std::int32_t tranId = -1;
    bool started = false;
    try {
        // The start fills in tranId and the operation's parameters. Both failures, an exception
        // and a false answer, release the terminal, because no result will come to do it.
        started = cards->RefundDebitForCard(term, tranId, refund->Params(), p.CardNumber, progress);
    } catch (...) {
        cards->ReleaseTerm(term);
        throw;
    }
    if (started)
        cards->Operations().SetTranID(refund, tranId);
    else
        cards->ReleaseTerm(term);
}

// Handles one register event in stages: store a printed return, ask for the OFD queue status after
// any printed check, pass on a received status, then tell the pumps and the waiting card operation
// about receipt outcomes.
void TData::HandleEcrEvent(const devices::TEcrEvent& event)
{
    core::Log("ECR", "HandleEcrEvent " + devices::EcrEventToString(event));
    // Null when the event carries other data or none, so each use below tests it.
    const auto* printed = dynamic_cast<const devices::TEtnCheckPrinted*>(event.Data.get());
    if (event.Result == TEcrOperationResult::EorCheckPrinted && printed &&
        (printed->Op == TEcrOperation::EcrOpReturn ||
         (printed->Op == TEcrOperation::EcrOpMultiRet && !printed->Lines.empty()))) {
        // The receipt is printed whatever the table says: the pumps and the
        // terminals below still hear of it.
        try {
            StoreReturnReceipt(*printed);
        } catch (const std::exception& e) {
            core::Log("ECR", std::string("RetChecks: ") + e.what());
        }
    }
    if (event.Result == TEcrOperationResult::EorCheckPrinted && printed)
        pumps::FiscalOf(forecourt_->services).RequestOfdQueueStatus();
    if (event.Result == TEcrOperationResult::EorOfdQueueStatusReceived)
        if (TEvts* evts = Evts())
            evts->OfdQueueStatusUpdated.Signal(const_cast<devices::TEcrEventData*>(event.Data.get()));
    if (!IsReceiptOutcome(event.Result))
        return;
    std::int32_t tid = 0;
    bool success = false;
    std::int32_t numbers[4] = {0, 0, 0, 0};
    // Every pump is offered the event with the transaction id, without stopping at the first; it
    // is for the pump to recognise its own.
    if (devices::ReceiptEventForPumps(event, tid, success, numbers))
        for (pumps::TPump* pump : forecourt_->pumps.Items())
            pump->OnReceiptEvent(tid, success, numbers);
    // Comes last and runs even when the event was not one for the pumps, because a card operation
    // may wait for this register transaction.
    RegisterPendingFiscalReceipt(event);
}

void TData::HandleCrmEvent(const TCrmEvent& event)
{
    switch (event.kind) {
    case TCrmEvent::Kind::TranResult:
        HandleTranResult(event.result);
        break;
    case TCrmEvent::Kind::TermAdded:
        if (TEvts* evts = Evts())
            evts->CardReaderListChanged.Signal(nullptr);
        // A newly connected terminal gets the prices at once only while a shift is open.
        if (IsRelayInProgress())
            notices_.Prices().SendPricesToCardTerminal(event.terminal);
        break;
    case TCrmEvent::Kind::TermRemoved:
        if (TEvts* evts = Evts())
            evts->CardReaderListChanged.Signal(nullptr);
        break;
    }
}

// False means that the table is absent or holds no such id. The contractor is changed even then:
// it is cleared and keeps only the requested id, so nothing from an earlier lookup remains.
bool TData::GetContractorInfo(std::int32_t id, TContractor& contractor)
{
    contractor = TContractor{};
    contractor.id = id;
    if (!data::DeskTableExists(connection_, "Contractors"))
        return false;
    const db::TDeskRows rows = connection_.Query("SELECT Name, Phones, INN FROM Contractors WHERE id = ?", {id});
    if (rows.Rows.empty())
        return false;
    const TRowView r(rows, 0);
    contractor.name = r.Text("Name");
    contractor.phones = r.Text("Phones");
    contractor.inn = r.Text("INN");
    return true;
}

// Writes one row per receipt line, numbered within this workstation. The commit is reached only
// after every line has been inserted, so a failure midway skips it and HandleEcrEvent logs the
// error.
void TData::StoreReturnReceipt(const devices::TEtnCheckPrinted& receipt)
{
    db::TDeskTransaction write(connection_);
    for (const devices::TEtnCheckLine& line : receipt.Lines) {
        // Asked again for each line, so it counts the row just inserted: after 7, a three-line
        // receipt gets 8, 9 and 10. For a workstation without rows MAX is null, IntOr gives 0 and
        // numbering starts at 1.
        const db::TDeskRows rows = connection_.Query("SELECT MAX(SeqNo) AS s FROM RetChecks WHERE WSID = ?", {Wsid()});
        const std::int32_t seq = TRowView(rows, 0).IntOr("s", 0) + 1;
        connection_.Exec("INSERT INTO RetChecks (WSID, SeqNo, PrintedAt, DocNumber, Section, PumpNumber, ProductCode, "
                         "WareCode, Amount, Price, PaidSumm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {Wsid(), seq, db::StoredDateTime(receipt.DocTime), PositiveOrNull(receipt.DocumentNumber),
                          line.Section, line.PumpNumber, PositiveOrNull(line.ProductCode),
                          PositiveOrNull(line.WareCode), line.Quantity, line.Price, line.Amount});
    }
    write.Commit();
}

// Matches a concluded receipt with the card operation that waited for it and reports the outcome
// through the takers. Events of register transactions nobody waits for end at the search.
void TData::RegisterPendingFiscalReceipt(const devices::TEcrEvent& event)
{
    auto it = std::find_if(pendingCardOps_.begin(), pendingCardOps_.end(),
                           [&](const TPendingCardOp& op) { return op.ecrTran == event.Tid; });
    if (it == pendingCardOps_.end())
        return;
    // Copied first, because the slot is then overwritten by the last entry before the list is
    // shortened. Removing A from A, B, C leaves C, B; the order carries no meaning, as entries are
    // found by ecrTran.
    const TPendingCardOp op = *it;
    *it = pendingCardOps_.back();
    pendingCardOps_.pop_back();
    // The entry is already gone at this point, so an event of another operation uses up the wait
    // without a report.
    if (event.Op != TEcrOperation::EcrOpRegister && event.Op != TEcrOperation::EcrOpReturn)
        return;
    TStationCardResults none(*this);
    ICardResultTakers& takers = cardResultTakers ? *cardResultTakers : none;
    const auto* printed = dynamic_cast<const devices::TEtnCheckPrinted*>(event.Data.get());
    // An unsuccessful event, or one without check data, is reported as a null receipt, so the card
    // side still learns that the wait is over.
    if (!devices::IsEcrEventSuccess(event) || !printed) {
        takers.RegisterFiscalReceipt(op.terminal, op.cardTran, nullptr);
        return;
    }
    TTerminalReceipt receipt;
    receipt.isReturn = event.Op == TEcrOperation::EcrOpReturn;
    receipt.documentNumber = printed->DocumentNumber;
    receipt.printedAt = printed->DocTime;
    receipt.total = devices::TotalOfPrintedCheck(printed);
    // Only the first line describes the position, while the total covers the whole check. With no
    // lines the position fields keep their defaults.
    if (!printed->Lines.empty()) {
        const devices::TEtnCheckLine& first = printed->Lines.front();
        receipt.section = first.Section;
        receipt.price = first.Price;
        receipt.quantity = first.Quantity;
        receipt.amount = first.Amount;
        receipt.productCode = first.ProductCode;
        receipt.wareCode = first.WareCode;
    }
    takers.RegisterFiscalReceipt(op.terminal, op.cardTran, &receipt);
}

// Answers whether the register accepted the credit. A refusal returns before the log record and
// the shift's credit total, so neither counts an unregistered sum.
bool TData::RegisterCardMoneyCredit(std::int32_t section, Currency credit, const std::string& cardNumber,
                                    bool logRecord)
{
    pumps::TCreditSale sale;
    sale.section = section;
    sale.vatRate = settings_.cardCreditVat;
    // The register takes a positive sum and a direction. A credit of -500.00 becomes a return of
    // 500.00, while the log record and the credit total below receive the signed -500.00.
    sale.isReturn = credit.Raw() < 0;
    sale.sum = sale.isReturn ? Currency::FromRaw(-credit.Raw()) : credit;
    sale.price = sale.sum;
    sale.units = 1;
    sale.itemName = "Кредитование карты" + (cardNumber.empty() ? std::string() : " № " + cardNumber);
    if (!pumps::FiscalOf(forecourt_->services).RegisterCreditSale(sale))
        return false;
    if (logRecord)
        if (data::TRudEventLog* log = forecourt_->services.eventLog) {
            data::TCardCreditRec rec;
            rec.card = cardNumber;
            rec.nr = section;
            rec.sum = credit;
            log->LogCardCredit(rec);
        }
    // Added whether or not a log record was wanted, so credits on bonus card terminals count in
    // the total too.
    AddCardCreditSum(credit);
    return true;
}

}  // namespace station

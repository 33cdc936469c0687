// The queued card operations: each checks what it can at once, takes a new
// transaction id and has the terminal's worker queue the transaction. A
// check that fails publishes the failed result (-6) before returning, so
// the caller always has an id and its result.
#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/card_reader_manager.h"

namespace station {

using terminals::TOpData;

// Turns a failed check into an ordinary result: a transaction is built only to carry the code and
// the text, and is published without passing through a worker's queue. Callers can therefore
// return its id like any other. The result is published before the caller has received the id.
std::int32_t TCardReaderManager::FailTransaction(std::int32_t termId, const std::string& text, TOpData* params)
{
    Log(text);
    const std::int32_t id = NewTranId();
    auto tran = terminals::NewCardReaderTransaction(id, params, terminals::kTranNone, termId, GetTermName(termId));
    tran->SetResultCode(NR_CT_REJECTED);
    tran->SetErrorText(text);
    PublishResult(*tran);
    // The dialog is only for attended mode; otherwise the log and the published result carry the
    // text.
    if (terminals::CardHostServices().IsAttendedMode()) core::ShowError(text, "Ошибка");
    return id;
}

// Common path of the operations that need no choice beforehand. The callback runs inside this
// call, so the lambdas below may capture their arguments by reference. What they hand to the
// worker as a pointer, such as &params, is different: it is used after this call returns and must
// stay alive until the result arrives.
std::int32_t TCardReaderManager::Queue(std::int32_t termId,
                                       const std::function<void(TCardReaderWrapper&, std::int32_t)>& queue)
{
    // The worker is fetched before an id is taken, so a failing look-up uses up no transaction id.
    TCardReaderWrapper& w = GetWrapper(termId);
    const std::int32_t id = NewTranId();
    queue(w, id);
    return id;
}

std::int32_t TCardReaderManager::OpenShift(std::int32_t termId, std::int32_t shiftNumber, TOpData*,
                                           rtl::TDateTime start)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermOpenShift(id, shiftNumber, start); });
}

// The arguments arrive as end, start, while the wrapper takes start, end. Both have the same type,
// so the compiler would not notice a swap.
std::int32_t TCardReaderManager::CloseShift(std::int32_t termId, std::int32_t shiftNumber, TOpData*,
                                            rtl::TDateTime end, rtl::TDateTime start)
{
    return Queue(termId,
                 [&](TCardReaderWrapper& w, std::int32_t id) { w.TermCloseShift(id, shiftNumber, start, end); });
}

// The record is used only for a failed result; the queued collection gets the shift number and the
// two times. As in CloseShift, end comes before start in the arguments and after it in the
// wrapper's call.
std::int32_t TCardReaderManager::MakeCollection(std::int32_t termId, std::int32_t shiftNumber, TOpData* params,
                                                rtl::TDateTime end, rtl::TDateTime start)
{
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", params);
    // The driver's entry is checked here so that an unsupported collection is answered at once
    // with a readable text instead of going through the queue.
    if (!GetWrapper(termId).ReaderInterface()->MakeCollection)
        return FailTransaction(termId, "Терминал " + d->userTermName + " не поддерживает инкассацию", params);
    return Queue(termId,
                 [&](TCardReaderWrapper& w, std::int32_t id) { w.TermMakeCollection(id, shiftNumber, start, end); });
}

// Checks the terminal and the payment kind, then queues the request for a debit by money or by
// quantity. Quantity is only a wish: a driver without PreDebitFuelByQty gets the money form even
// when byMoney is false, so the caller must read params.ByQuantity afterwards to learn which form
// was taken.
std::int32_t TCardReaderManager::PreDebitFuel(bool byMoney, std::int32_t termId, TOpData& params, void* request,
                                              std::int32_t fuelingPointId, std::int32_t paymentId)
{
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    // The payment id of a terminal's fuel payment is its fuelPaymentID shifted by
    // kTermPaymentBase. Any other id belongs to another terminal or another kind of payment and is
    // refused before something is queued.
    if (paymentId != d->fuelPaymentID + terminals::kTermPaymentBase)
        return FailTransaction(termId, "Некорректный тип оплаты для терминала " + d->userTermName, &params);
    params.FuelingPointID = fuelingPointId;
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        if (byMoney || !w.ReaderInterface()->PreDebitFuelByQty) {
            // Set before the transaction is queued, because the worker is given a pointer to this
            // same record. The request object goes along only in the money form.
            params.ByQuantity = false;
            w.TermPreDebitFuelByMoney(id, request, &params);
        } else {
            params.ByQuantity = true;
            w.TermPreDebitFuelByQty(id, &params);
        }
    });
}

// Falls back in the opposite direction to PreDebitFuel: a debit by money becomes one by quantity
// when the driver lacks DebitFuelByMoney. A debit by quantity is not turned into one by money.
std::int32_t TCardReaderManager::DebitFuel(bool byMoney, std::int32_t termId, TOpData& params, std::int32_t amount,
                                           std::int32_t fuelingPointId, std::int32_t paymentId)
{
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    if (paymentId != d->fuelPaymentID + terminals::kTermPaymentBase)
        return FailTransaction(termId, "Некорректный тип оплаты для терминала " + d->userTermName, &params);
    TCardReaderWrapper& w = GetWrapper(termId);
    const NrCardInterface& ri = *w.ReaderInterface();
    // With byMoney set and no DebitFuelByMoney this is false, and the next check then asks for
    // DebitFuelByQty. The amount argument is used only when this is true; the quantity form works
    // from the record alone.
    const bool money = byMoney && ri.DebitFuelByMoney;
    if (!money && !ri.DebitFuelByQty) {
        const std::string text = "Терминал " + d->userTermName + " не поддерживает дебетование топлива";
        Log(text);
        // Unlike the two checks above, this one raises: there is no id and no published result, so
        // a caller has to be ready for the exception.
        throw rtl::Exception(text);
    }
    // Both fields are filled before queueing, since the worker may start reading the record as
    // soon as it is queued.
    params.FuelingPointID = fuelingPointId;
    params.ByQuantity = !money;
    const std::int32_t id = NewTranId();
    if (money)
        w.TermDebitFuelByMoney(id, amount, &params);
    else
        w.TermDebitFuelByQty(id, &params);
    return id;
}

// The discount-card counterpart of PreDebitFuel with the same fallback to money. There is no
// payment id to check, as these cards share kLnrPaymentId across terminals.
std::int32_t TCardReaderManager::PreDebitFuelLnr(bool byMoney, std::int32_t termId, TOpData& params, void* request,
                                                 std::int32_t fuelingPointId)
{
    if (!Descriptor(termId))
        return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    params.FuelingPointID = fuelingPointId;
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        if (byMoney || !w.ReaderInterface()->PreDebitFuelLnrByQty) {
            params.ByQuantity = false;
            w.TermPreDebitFuelLnrByMoney(id, request, &params);
        } else {
            params.ByQuantity = true;
            w.TermPreDebitFuelLnrByQty(id, &params);
        }
    });
}

// Queues the discount-card debit in the form the driver can carry out, falling back in either
// direction, and records the choice in params.ByQuantity.
std::int32_t TCardReaderManager::DebitFuelLnr(bool byMoney, std::int32_t termId, TOpData& params, std::int32_t amount,
                                              std::int32_t fuelingPointId)
{
    if (!Descriptor(termId))
        return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    params.FuelingPointID = fuelingPointId;
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        const NrCardInterface& ri = *w.ReaderInterface();
        // The wanted form is used if its entry exists, otherwise the other one. By money with only
        // DebitFuelLnrByQty present gives quantity; by quantity with only DebitFuelLnrByMoney
        // present gives money.
        const bool money = (byMoney && ri.DebitFuelLnrByMoney) || (!byMoney && !ri.DebitFuelLnrByQty);
        params.ByQuantity = !money;
        if (money)
            w.TermDebitFuelLnrByMoney(id, amount, &params);
        else
            w.TermDebitFuelLnrByQty(id, &params);
    });
}

// Shared by the refunds, the money-card debits and the credits. The terminal comes from
// params.TermID, which callers must have set. The kind chooses the wrapper's method, and the
// optional predicate tells whether the driver has the entry needed. The record is passed on by
// pointer and must outlive the call until the result.
std::int32_t TCardReaderManager::QueueRefundOp(TOpData& params, std::uint8_t kind, const char* entryText,
                                               bool (*has)(const NrCardInterface&))
{
    const std::int32_t termId = params.TermID;
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    TCardReaderWrapper& w = GetWrapper(termId);
    // A null predicate means that support is not checked here and the transaction is queued
    // regardless.
    if (has && !has(*w.ReaderInterface()))
        return FailTransaction(termId, "Терминал " + d->userTermName + " не поддерживает" + entryText, &params);
    // The id is taken only after the checks: FailTransaction takes its own, so a refused operation
    // has exactly one id.
    const std::int32_t id = NewTranId();
    switch (kind) {
        case terminals::kTranRefundFuel: w.TermRefundFuel(id, &params); break;
        case terminals::kTranRefundFuelWithoutCard: w.TermRefundFuelWithoutCard(id, &params); break;
        case terminals::kTranRefundFuelLnr: w.TermRefundFuelLnr(id, &params); break;
        case terminals::kTranRefundFuelLnrWithoutCard: w.TermRefundFuelLnrWithoutCard(id, &params); break;
        case terminals::kTranRefundMoneyCard: w.TermRefundMoneyCard(id, &params); break;
        case terminals::kTranRefundMoneyLnrCard: w.TermRefundMoneyLnrCard(id, &params); break;
        case terminals::kTranDebitMoneyCard: w.TermDebitMoneyCard(id, &params); break;
        case terminals::kTranDebitMoneyLnrCard: w.TermDebitMoneyLnrCard(id, &params); break;
        case terminals::kTranPreDebitMoneyLnrCard: w.TermPreDebitMoneyLnrCard(id, &params); break;
        case terminals::kTranCreditFuelCardByQty: w.TermCreditFuelCardByQty(id, &params); break;
        case terminals::kTranCreditFuelCardByMoney: w.TermCreditFuelCardByMoney(id, &params); break;
        case terminals::kTranCreditFuelPurseByMoney: w.TermCreditFuelPurseByMoney(id, &params); break;
        // A kind without a method of its own goes to the general queue call together with its
        // number, so a new kind works here without another case.
        default: w.TermQueue(id, kind, &params); break;
    }
    return id;
}

// Queued without asking whether the driver has RefundFuel; the pump model can ask that beforehand
// through Offers with Feature::Refund.
std::int32_t TCardReaderManager::RefundFuelOnTerm(TOpData& params)
{
    return QueueRefundOp(params, terminals::kTranRefundFuel, "", nullptr);
}
std::int32_t TCardReaderManager::RefundFuelWithoutCardOnTerm(TOpData& params)
{
    return QueueRefundOp(params, terminals::kTranRefundFuelWithoutCard, "", nullptr);
}
std::int32_t TCardReaderManager::RefundFuelLnrOnTerm(TOpData& params)
{
    return QueueRefundOp(params, terminals::kTranRefundFuelLnr, "", nullptr);
}
// The only one of these refunds that checks the driver's entry before queueing; the others pass a
// null predicate.
std::int32_t TCardReaderManager::RefundFuelLnrWithoutCardOnTerm(TOpData& params)
{
    return QueueRefundOp(params, terminals::kTranRefundFuelLnrWithoutCard,
                         " возврат по объему на ЛНР-карту без карты",
                         [](const NrCardInterface& ri) { return ri.RefundFuelLnrWithoutCard != nullptr; });
}
std::int32_t TCardReaderManager::RefundMoneyCardOnTerm(TOpData& params)
{
    return QueueRefundOp(params, terminals::kTranRefundMoneyCard, "", nullptr);
}
std::int32_t TCardReaderManager::RefundMoneyLnrCardOnTerm(TOpData& params)
{
    return QueueRefundOp(params, terminals::kTranRefundMoneyLnrCard, "", nullptr);
}

std::int32_t TCardReaderManager::DebitMoneyCard(std::int32_t termId, std::int32_t paymentId, TOpData& params)
{
    params.TermID = termId;
    terminals::TCardTermDescriptor* d = Descriptor(termId);
    // The payment kind is compared with moneyPaymentID here, not with fuelPaymentID as for fuel.
    // With no descriptor the comparison is skipped, and QueueRefundOp then publishes the "not
    // found" result, so that case is reported once.
    if (d && paymentId != d->moneyPaymentID + terminals::kTermPaymentBase)
        return FailTransaction(termId, "Некорректный тип оплаты для терминала " + d->userTermName, &params);
    return QueueRefundOp(params, terminals::kTranDebitMoneyCard, " не поддерживает дебетование денежного кошелька",
                         [](const NrCardInterface& ri) { return ri.DebitMoneyCard != nullptr; });
}

// Needs no payment id, unlike DebitMoneyCard; the terminal and the driver's entry are checked in
// QueueRefundOp.
std::int32_t TCardReaderManager::DebitMoneyLnrCard(std::int32_t termId, TOpData& params)
{
    params.TermID = termId;
    return QueueRefundOp(params, terminals::kTranDebitMoneyLnrCard,
                         " не поддерживает дебетование денежного кошелька ЛНР-карты",
                         [](const NrCardInterface& ri) { return ri.DebitMoneyLnrCard != nullptr; });
}

std::int32_t TCardReaderManager::PreDebitMoneyLnrCard(std::int32_t termId, TOpData& params)
{
    params.TermID = termId;
    return QueueRefundOp(params, terminals::kTranPreDebitMoneyLnrCard,
                         " не поддерживает опроса дебетования денежного кошелька ЛНР-карты",
                         [](const NrCardInterface& ri) { return ri.PreDebitMoneyLnrCard != nullptr; });
}

// The three credits below follow one pattern: the terminal is written into the record, because
// QueueRefundOp reads it there, and the predicate names the one driver entry that this credit
// needs. Having one credit entry says nothing about the other two.
std::int32_t TCardReaderManager::CreditFuelCardByQty(std::int32_t termId, TOpData& params)
{
    params.TermID = termId;
    return QueueRefundOp(params, terminals::kTranCreditFuelCardByQty, " не поддерживает кредитование топливного кошелька",
                         [](const NrCardInterface& ri) { return ri.CreditFuelCardByQty != nullptr; });
}

std::int32_t TCardReaderManager::CreditFuelCardByMoney(std::int32_t termId, TOpData& params)
{
    params.TermID = termId;
    return QueueRefundOp(params, terminals::kTranCreditFuelCardByMoney,
                         " не поддерживает кредитование денежного кошелька",
                         [](const NrCardInterface& ri) { return ri.CreditFuelCardByMoney != nullptr; });
}

std::int32_t TCardReaderManager::CreditFuelPurseByMoney(std::int32_t termId, TOpData& params)
{
    params.TermID = termId;
    return QueueRefundOp(params, terminals::kTranCreditFuelPurseByMoney,
                         " не поддерживает кредитование деньгами топливного кошелька",
                         [](const NrCardInterface& ri) { return ri.CreditFuelPurseByMoney != nullptr; });
}

// The terminal is taken from the record, so TermID must be set before the call.
std::int32_t TCardReaderManager::QueryCardNumber(TOpData& params)
{
    return Queue(params.TermID, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermQueryCardNumber(id, &params); });
}

// The worker gets a pointer to info, so the caller must keep it alive until the result with the
// returned id. QueryCardInfoForSale shows how to do that with an operation as the owner.
std::int32_t TCardReaderManager::QueryCardInfo(std::int32_t termId, terminals::TFormattedInfo& info)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        w.TermQueryInfo(id, terminals::kTranQueryCardInfo, &info);
    });
}

std::int32_t TCardReaderManager::QueryCardInfoForSale(std::int32_t termId)
{
    // The operation is created first because its FormattedInfo is the buffer the worker fills.
    // Registering it under the transaction id lets whoever receives the result find that buffer
    // again. OnResult does not remove operations of this kind.
    auto op = NewCardOperation(termId, terminals::kTranQueryCardInfo);
    const std::int32_t id = QueryCardInfo(termId, op->FormattedInfo());
    if (id > 0) operations_.SetTranID(op, id);
    return id;
}

// Same path as QueryCardInfo with another transaction kind; info must likewise live until the
// result.
std::int32_t TCardReaderManager::QueryTermInfo(std::int32_t termId, terminals::TFormattedInfo& info)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        w.TermQueryInfo(id, terminals::kTranQueryTermInfo, &info);
    });
}

// There is no descriptor check here, so no failed result is published for an unknown terminal: the
// only look-up is GetWrapper inside Queue.
std::int32_t TCardReaderManager::QueryMaxDebitFuelLnr(std::int32_t termId, TOpData& params)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        w.TermQueue(id, terminals::kTranQueryMaxDebitFuelLnr, &params);
    });
}

std::int32_t TCardReaderManager::QueryCardInfoCheckLines(std::int32_t termId, TOpData& params)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        w.TermQueue(id, terminals::kTranQueryCardInfoCheckLines, &params);
    });
}

// Two ids are involved: termTranId names the transaction to be finalized, while the returned id is
// that of the new queued operation and is the one its result carries.
std::int32_t TCardReaderManager::FinalizeTermTran(std::int32_t termId, std::int32_t termTranId)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermFinalizeTermTran(id, termTranId); });
}

// Passes the event to the terminals one after another, skipping drivers without the entry, and
// waits for each before going on. All of them get the same record.
void TCardReaderManager::HandleLinkSessionEvent(TOpData& params)
{
    constexpr std::int32_t kLinkSessionWaitMs = 500;
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_) {
        if (!w->ReaderInterface()->HandleLinkSessionEvent) continue;
        const std::int32_t id = NewTranId();
        w->TermQueue(id, terminals::kTranLinkSessionEvent, &params);
        // The wait is limited to 500 ms per terminal and runs with wrapperLock_ held. With three
        // such terminals the lock can be held for about 1.5 seconds, so a longer limit directly
        // delays everyone who needs the workers.
        w->WaitTransaction(id, kLinkSessionWaitMs, true);
    }
}

// Each worker gets its own transaction id. The ids are not returned, so the caller cannot match
// the results.
void TCardReaderManager::QueueType53ToAll()
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_) w->TermBroadcastCommand(NewTranId());
}

// Both entries are required: a menu is offered only if the driver can list it and can also be
// notified.
bool TCardReaderManager::TermHasDriverMenu(std::int32_t termId)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    return w && w->ReaderInterface()->GetTermMenu && w->ReaderInterface()->NotifyTerm;
}

// Asks the driver for its menu directly in the calling thread, not through the worker's queue. The
// result is empty when there is no menu, when the driver throws or when it returns a null list.
std::vector<std::pair<std::string, std::int32_t>> TCardReaderManager::CallTermEntry(std::int32_t termId)
{
    std::vector<std::pair<std::string, std::int32_t>> items;
    // This check also covers the FindWrapper call on the next line, which is dereferenced without
    // a test of its own.
    if (!TermHasDriverMenu(termId)) return items;
    NrCardInterface* ri = FindWrapper(termId)->ReaderInterface();
    void* menu = nullptr;
    try {
        ri->GetTermMenu(ri, &menu);
    } catch (...) {
        Log("terminal " + std::to_string(termId) + ": the driver's menu failed");
        return items;
    }
    // A driver that lists without end is cut short rather than followed.
    constexpr std::size_t kMaxItems = 64;
    // The driver's array has no length: an entry with a null caption ends it, and a null array
    // yields no items. Captions are copied into UTF-8 strings, so the result does not depend on
    // the driver's memory.
    for (const auto* i = static_cast<const NrTermMenuItem*>(menu); i && i->caption && items.size() < kMaxItems; ++i)
        items.emplace_back(rtl::codec::ToUtf8(i->caption), i->code);
    return items;
}

std::int32_t TCardReaderManager::QueueType47(std::int32_t termId, std::int32_t first, std::int32_t second)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermNotifyTerm(id, first, second); });
}

// The worker writes the limit into params, so the record must live until the result. The overload
// that takes a TMaxDebitQuery does this by keeping the record in maxDebits_.
std::int32_t TCardReaderManager::QueryMaxDebit(std::int32_t termId, TOpData& params)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        w.TermQueue(id, terminals::kTranQueryMaxDebit, &params);
    });
}

std::int32_t TCardReaderManager::BonusCardTransaction(std::int32_t termId, TOpData& params)
{
    if (!Descriptor(termId))
        return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermBonusCardTransaction(id, &params); });
}

// The operation type and the flags travel beside the record, not inside it. QueueCardOperation
// uses this to repeat the failed step of a chain with the flags stored for it.
std::int32_t TCardReaderManager::DoCashCardTransaction(std::int32_t termId, std::int32_t tranType, TOpData& params,
                                                       std::int32_t flags)
{
    if (!Descriptor(termId))
        return FailTransaction(termId, "Терминал с кодом " + std::to_string(termId) + " не найден", &params);
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) {
        w.TermDoCashCardTransaction(id, tranType, &params, flags);
    });
}

std::int32_t TCardReaderManager::OrderFinished(std::int32_t termId, TOpData& params)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermOrderFinished(id, &params); });
}

std::int32_t TCardReaderManager::ManualRefund(std::int32_t termId, TOpData& params)
{
    return Queue(termId, [&](TCardReaderWrapper& w, std::int32_t id) { w.TermManualRefund(id, &params); });
}

// Works in two steps: a transaction still waiting is taken out of the queue and the driver is not
// disturbed; otherwise the driver is asked to abort. A driver without AbortOperation is left alone
// altogether, queue included.
void TCardReaderManager::AbortTransaction(std::int32_t termId, std::int32_t tranId)
{
    TCardReaderWrapper* w = FindWrapper(termId);
    if (!w || !w->ReaderInterface()->AbortOperation) return;
    // A tranId of zero or less skips the queue and goes straight to the driver.
    if (tranId > 0 && w->RemoveQueued(tranId)) {
        Log("Operation on terminal " + std::to_string(termId) + " aborted by extracting transaction from queue");
        return;
    }
    std::int32_t r = 0;
    try {
        // The driver is given no transaction id, only its own interface, so the request concerns
        // whatever it is doing now. The call is made in this thread, because the worker itself may
        // be busy inside the operation to be aborted.
        r = w->ReaderInterface()->AbortOperation(w->ReaderInterface());
    } catch (...) {
        r = NR_CT_CANCELLED;
    }
    if (r != 0) {
        Log("Failed to abort operation on terminal " + std::to_string(termId) + ": " + terminals::CrTermStrError(r));
        core::ShowError("Не удалось прервать операцию, ответ терминала:\r\n" + terminals::CrTermStrError(r), "Ошибка");
    } else {
        Log("Succeeded to abort operation on terminal " + std::to_string(termId));
    }
}

// ---- pumps::ICardTransactions ----

std::int32_t TCardReaderManager::PreDebitFuel(std::int32_t terminal, TOpData& op, bool byMoney)
{
    // The payment kind in the record chooses the card family. For ordinary fuel cards the same
    // PaymentType is also passed as the payment id, so it must match the terminal's fuel payment
    // or the operation is refused.
    if (op.PaymentType == terminals::kLnrPaymentId)
        return PreDebitFuelLnr(byMoney, terminal, op, nullptr, op.FuelingPointID);
    return PreDebitFuel(byMoney, terminal, op, nullptr, op.FuelingPointID, op.PaymentType);
}

std::int32_t TCardReaderManager::DebitFuel(std::int32_t terminal, TOpData& op, bool byMoney)
{
    // Hundredths, rounded half away from zero: 10.5 gives 1050 and -10.5 gives -1050. The drivers'
    // quantity form does not receive this value.
    const std::int32_t amount = static_cast<std::int32_t>(op.Sum * 100.0 + (op.Sum >= 0 ? 0.5 : -0.5));
    if (op.PaymentType == terminals::kLnrPaymentId)
        return DebitFuelLnr(byMoney, terminal, op, amount, op.FuelingPointID);
    return DebitFuel(byMoney, terminal, op, amount, op.FuelingPointID, op.PaymentType);
}

}  // namespace station

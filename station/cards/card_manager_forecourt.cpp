// What the pump model asks of the card manager when it settles a job on its
// card: the features a terminal's driver offers for a payment, the discount
// card and refund operations, the registration of what was delivered, the
// refunds without card before a start, and the aborts of the operator.
//
// Every question answers "no" for a terminal without a worker: the pump
// model asks before it acts and must never see the "не проинициализирован"
// error the manager's own questions raise.
#include "station/cards/card_reader_manager.h"

namespace station {

using terminals::TOpData;

namespace {

// This payment kind selects the discount-card entry points here: Offers checks another driver slot
// for it, and LnrCardPresent is false for any other kind.
bool IsLnr(std::int32_t paymentKind) { return paymentKind == terminals::kLnrPaymentId; }

}  // namespace

// Answers from three sources: whether the driver filled the matching entry in its NrCardInterface,
// the terminal's flags, and the manager's own Term... questions. The wrapper and the descriptor
// are both checked first, because the cases below rely on them. ZeroDebit is refused for every
// terminal, and a value outside the enumeration falls through to the final "no".
bool TCardReaderManager::Offers(std::int32_t terminal, Feature feature, std::int32_t paymentKind)
{
    TCardReaderWrapper* w = FindWrapper(terminal);
    if (!w || !Descriptor(terminal)) return false;
    const NrCardInterface& ri = *w->ReaderInterface();
    switch (feature) {
        // The two refunds are separate driver entries, so a driver may fill one and leave the
        // other null. With kLnrPaymentId a driver that has only RefundFuel answers "no".
        case Feature::Refund: return IsLnr(paymentKind) ? ri.RefundFuelLnr != nullptr : ri.RefundFuel != nullptr;
        case Feature::LnrRefund: return ri.RefundFuelLnr != nullptr;
        case Feature::OrderFinished: return ri.OrderFinished != nullptr;
        case Feature::Finalize: return ri.FinalizeTermTran != nullptr;
        case Feature::LnrPreDebit: return TermPostDebitLnrEnabled(terminal);
        case Feature::Bonus: return TermSupportsBonusCards(terminal);
        case Feature::MoneyCards: return (TermFlags(terminal) & (terminals::kTermMoneyCard | terminals::kTermMoneyLnrCard)) != 0;
        case Feature::RegistersReceipts: return ri.RegisterFiscalReceipts != nullptr;
        case Feature::PrintsCopies: return TermNeedsCheckCopy(terminal, paymentKind);
        case Feature::RefundWithoutCard: return SupportsRefundWithoutCard(terminal, paymentKind);
        case Feature::RepeatDeferredFirst: return TermAutoRetryCashCardTran(terminal);
        case Feature::ZeroDebit: return false;
    }
    return false;
}

bool TCardReaderManager::CashCardOpAllowed(std::int32_t terminal, std::int32_t type)
{
    return TermAllowsOp(terminal, type, 0);
}

// Does not talk to the reader: the answer follows from the payment kind and from
// TermPostDebitLnrEnabled. The two look-ups come first so that the later question is not reached
// for a terminal without a worker.
bool TCardReaderManager::LnrCardPresent(std::int32_t terminal, std::int32_t paymentKind)
{
    return FindWrapper(terminal) && Descriptor(terminal) && IsLnr(paymentKind) && TermPostDebitLnrEnabled(terminal);
}

std::int32_t TCardReaderManager::RefundFuel(std::int32_t terminal, TOpData& op)
{
    // RefundFuelOnTerm takes its terminal from the record, not from an argument, so TermID has to
    // be set before the call.
    op.TermID = terminal;
    return RefundFuelOnTerm(op);
}

std::int32_t TCardReaderManager::PreDebitFuelLnr(std::int32_t terminal, TOpData& op, bool byMoney)
{
    // Passes the pumping point already in the record, so the longer overload stores the same value
    // back. There is no request object on this path, hence the null.
    return PreDebitFuelLnr(byMoney, terminal, op, nullptr, op.FuelingPointID);
}

std::int32_t TCardReaderManager::DebitFuelLnr(std::int32_t terminal, TOpData& op, bool byMoney)
{
    // The amount is passed on in hundredths, rounded half away from zero. A plain cast would cut:
    // 19.99 * 100 is slightly below 1999 in binary and would give 1998, while adding 0.5 first
    // gives 1999. For a negative sum 0.5 is subtracted, so -19.99 gives -1999.
    const std::int32_t amount = static_cast<std::int32_t>(op.Sum * 100.0 + (op.Sum >= 0 ? 0.5 : -0.5));
    return DebitFuelLnr(byMoney, terminal, op, amount, op.FuelingPointID);
}

std::int32_t TCardReaderManager::RefundFuelLnr(std::int32_t terminal, TOpData& op)
{
    op.TermID = terminal;
    return RefundFuelLnrOnTerm(op);
}

void TCardReaderManager::RegisterUndelivered(TOpData& op, std::int32_t ml) { SetDebitRefundQty(op.TranID, ml); }

// The debit is found by op.TermID and op.TranID, so both must still be those of the original debit
// when the delivered quantity is recorded.
void TCardReaderManager::RegisterPayment(TOpData& op, std::int32_t ml, rtl::Currency amount)
{
    RecordDebitOutcome(op.TermID, op.TranID, amount.ToDouble(), ml);
}

void TCardReaderManager::FinalizeTransaction(std::int32_t terminal, std::int32_t tranId)
{
    // FinalizeTermTran queues through GetWrapper, so the look-up keeps a terminal without a worker
    // from getting that far. The id of the queued transaction is dropped.
    if (FindWrapper(terminal)) FinalizeTermTran(terminal, tranId);
}

bool TCardReaderManager::TransactionRunning(std::int32_t tranId)
{
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_)
        if (w->HasTransaction(tranId)) return true;
    return false;
}

// Finds the terminal that holds the transaction and hands over to the overload that knows the
// terminal. If no worker holds it, nothing happens.
void TCardReaderManager::AbortTransaction(std::int32_t tranId)
{
    std::int32_t holder = -1;
    {
        std::lock_guard lock(wrapperLock_);
        for (auto& [termId, w] : wrappers_)
            if (w->HasTransaction(tranId)) holder = termId;
    }
    // Called after the lock is released: the overload calls the driver and may show an error
    // dialog, and other threads should not wait for wrapperLock_ meanwhile.
    if (holder != -1) AbortTransaction(holder, tranId);
}

std::int32_t TCardReaderManager::BonusTerminal()
{
    std::int32_t termId = -1;
    return FindNirtCardTerm(termId) ? termId : -1;
}

bool TCardReaderManager::RefundsWaitBeforeStart(std::int32_t terminal, std::int32_t paymentKind)
{
    return TermMakesRefundsBeforeDebit(terminal, paymentKind);
}

bool TCardReaderManager::HasRegisteredDebits(std::int32_t terminal, std::int32_t paymentKind)
{
    return CountPendingDebits(terminal, paymentKind) > 0;
}

std::vector<std::int32_t> TCardReaderManager::QueueRefundsWithoutCard(std::int32_t terminal, std::int32_t paymentKind)
{
    std::vector<std::int32_t> ids;
    RefundWithoutCard(terminal, paymentKind, true,
                      [&](std::int32_t, std::int32_t id, std::int32_t, double, std::int32_t, const std::string&) {
                          // Only the transaction id of each reported refund is kept; the caller
                          // can match later results against these ids.
                          ids.push_back(id);
                      });
    return ids;
}

// Removes the debit that the refund belongs to, found by op.TranID, so it no longer counts as
// pending.
void TCardReaderManager::MarkRefunded(TOpData& op) { RemoveDebit(op.TranID); }

// Returns a copy of the ids, so the caller can walk it without the lock. A worker may be gone by
// the time its id is used, which is why the other calls look it up again.
std::vector<std::int32_t> TCardReaderManager::Readers()
{
    std::vector<std::int32_t> ids;
    std::lock_guard lock(wrapperLock_);
    for (auto& [termId, w] : wrappers_) ids.push_back(termId);
    return ids;
}

}  // namespace station

// The rest of what the pump model and the pump panels ask of the card
// manager: the bonus pre-check, the refunds without card completed before a
// start, the debit marked in progress, receipts registered on a terminal,
// the payment-card chains a reader repeats later, the smart-card limit of a
// panel's order; and the manager's own small services around them: product
// prices for the terminals, the delayed-addition flags, the shift's owed
// remainders in the event log.
//
// Like the other questions of the pump model, these answer "no" for a
// terminal without a worker and never raise.
#include <algorithm>
#include <cmath>

#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/terminals/shared/receipt_objects.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/variant_convert.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_operation_event.h"
#include "station/cards/card_ops_receipt.h"
#include "station/cards/card_reader_manager.h"

namespace station {

using terminals::TOpData;

// Same question as CashCardOpAllowed, with the third argument left to the caller instead of fixed
// at 0.
bool TCardReaderManager::CashCardCheckKind(std::int32_t terminal, std::int32_t type, int k)
{
    return TermAllowsOp(terminal, type, k);
}

// Asks the bonus settlement whether this sale would earn a discount or a bonus. The return value
// says whether either applies; noCardFirst is set in every case, also when the answer is "no". A
// discount alone gives true with noCardFirst true, while a bonus gives noCardFirst false.
bool TCardReaderManager::CalcBonusAndDiscount(std::int32_t paymentKind, std::int32_t productCode, bool discountCard,
                                              double amount, double price, double litres, bool& noCardFirst)
{
    ICardBonusSettlement::TSaleCheck sale;
    sale.paymentKind = paymentKind;
    sale.productCode = productCode;
    sale.discountCard = discountCard;
    sale.amount = amount;
    sale.price = price;
    sale.litres = litres;
    bool discount = false, bonus = false;
    const bool applies = CardBonusSettlement().PreCheckSale(sale, discount, bonus);
    // Only a bonus needs its card before the payment; a discount alone can
    // be given when the card comes.
    noCardFirst = !bonus;
    return applies && (discount || bonus);
}

// Gathers what the pump model needs to finish a refund from the manager's operation and hands it
// over. When there is nothing to complete, because the operation is unknown, there is no forecourt
// or the kind is not one of the four fuel refunds, performed is returned unchanged.
bool TCardReaderManager::CompleteDeferredRefund(std::int32_t tranId, bool performed)
{
    const auto op = operations_.Find(tranId);
    if (!op || !forecourt_) return performed;
    const std::uint8_t kind = op->Kind();
    const bool withoutCard =
        kind == terminals::kTranRefundFuelWithoutCard || kind == terminals::kTranRefundFuelLnrWithoutCard;
    if (!withoutCard && kind != terminals::kTranRefundFuel && kind != terminals::kTranRefundFuelLnr) return performed;
    const TOpData& p = op->Params();
    pumps::TDeferredRefund r;
    r.reader = op->TermID();
    r.readerName = GetTermName(r.reader);
    // Refunds without card keep their own kind, while the two refunds with card share one value.
    // The lnr flag set next preserves the difference between those two.
    r.operationKind = withoutCard ? kind : 20;
    r.lnr = kind == terminals::kTranRefundFuelLnrWithoutCard || kind == terminals::kTranRefundFuelLnr;
    r.cardNumber = p.CardNumber;
    // The operation may lack the card number; the stored debit is then the second source. The
    // pointer from FindAny is used only while the lock is held, and the number is converted to
    // UTF-8 before it is stored.
    if (r.cardNumber.empty()) {
        auto lock = debits_->Lock();
        if (const TDebitAndRefundData* d = debits_->FindAny(p.TranID))
            r.cardNumber = rtl::codec::ToUtf8(d->CardNumber1251());
    }
    r.ml = p.Quantity;
    // The base price is preferred when it is positive. With BasePrice 0 and Price 50 the refund is
    // reported at 50.
    r.price = p.BasePrice > 0 ? p.BasePrice : p.Price;
    r.cost = p.Sum;
    r.fpNo = p.FuelingPointID;
    r.productCode = p.ProductCode;
    r.slip = p.CheckLines;
    // This is the id of the debit being refunded, not the tranId of the refund's own transaction.
    // DeletePendingRefund later uses it to remove the debit.
    r.debitTranId = p.TranID;
    r.slipCopy = TermNeedsCheckCopy(r.reader, r.lnr ? terminals::kLnrPaymentId : 0);
    return forecourt_->CompleteDeferredRefund(r, performed, true);
}

// Prints the slip that the terminal returned with the operation, then a copy if the caller allows
// copies and the terminal needs one for this card family. Without a forecourt or with an empty
// slip nothing is printed.
void TCardReaderManager::PrintCardReaderSummary(const TCardOperation& op, bool copies)
{
    const std::string& slip = op.Params().CheckLines;
    if (!forecourt_ || slip.empty()) return;
    const std::uint8_t kind = op.Kind();
    const bool lnr = kind == terminals::kTranRefundFuelLnr || kind == terminals::kTranRefundFuelLnrWithoutCard;
    pumps::PrintTerminalSlips(*forecourt_, slip, false);
    if (copies && TermNeedsCheckCopy(op.TermID(), lnr ? terminals::kLnrPaymentId : 0))
        pumps::PrintTerminalSlips(*forecourt_, slip, true);
}

void TCardReaderManager::CompleteDebit(TOpData& op)
{
    // A negative TranID means that there is no registered debit to mark; 0 is accepted as an id.
    if (op.TranID >= 0) MarkDebitInProgress(op.TranID);
}

// The pointer must lead to four numbers, or be null when there is no receipt. Null is still
// reported to the terminal, with an empty list reference and success set to false, so the driver
// learns of that outcome as well.
void TCardReaderManager::RegisterReceiptOnTerminal(std::int32_t terminal, std::int32_t cardTranId,
                                                   const std::int32_t* numbers)
{
    rtl::IntfPtr<rtl::IInterface> receipts;
    if (numbers) {
        auto list = terminals::TReceiptFactory::NewReceiptList();
        list->Add(terminals::TReceiptFactory::NewReceiptData(1, 0, rtl::Now(), 0, 0,
                                                             terminals::TReceiptFactory::NewReceiptPositionList(),
                                                             numbers[0], numbers[1], numbers[2], numbers[3]));
        receipts = list;
    }
    RegisterFiscalReceipts(terminal, cardTranId, receipts, numbers != nullptr);
}

// Queues the registration if the driver has the entry for it and returns no id. The wrapper can
// disappear between this look-up and the one in Queue, so standard exceptions are logged here and
// do not reach the pump model.
void TCardReaderManager::RegisterFiscalReceipts(std::int32_t terminal, std::int32_t cardTranId,
                                                rtl::IntfPtr<rtl::IInterface> receipts, bool success)
{
    TCardReaderWrapper* w = FindWrapper(terminal);
    if (!w || !w->ReaderInterface()->RegisterFiscalReceipts) return;
    try {
        // The capture by reference is sufficient because Queue runs the callback before it
        // returns.
        Queue(terminal, [&](TCardReaderWrapper& worker, std::int32_t id) {
            worker.TermRegisterFiscalReceipts(id, cardTranId, receipts, success);
        });
    } catch (const std::exception& e) {
        // The worker went away since the look-up: the receipt stays unregistered.
        Log(std::string("receipt not registered on the terminal: ") + e.what());
    }
}

// ---- payment-card chains repeated later ----

std::vector<pumps::TCashCardTranRecord> TCardReaderManager::CashCardRecords(std::int32_t reader)
{
    std::vector<TCashCardTranData> chains;
    std::vector<pumps::TCashCardTranRecord> out;
    // Zero or a negative count both end in an empty list, so the caller cannot tell "none" from an
    // error.
    if (GetCashCardTrans(reader, &chains) <= 0) return out;
    for (const TCashCardTranData& c : chains) {
        pumps::TCashCardTranRecord r;
        r.tranNo = c.TranID;
        r.cardNumber = c.CardNumber;
        r.flags = static_cast<std::uint32_t>(c.LastFailedFlags);
        // The amount is passed as the raw integer of the currency value, the price as a double; a
        // reader of the record must not treat the two alike.
        r.amount = c.Sum.Raw();
        r.quantity = c.Quantity;
        r.price = c.Price.ToDouble();
        r.failedOp = c.LastFailedOp;
        out.push_back(std::move(r));
    }
    return out;
}

// Returns 0 if the chain is unknown, belongs to another reader or has a negative quantity, 1 if it
// has no failed step (LastFailedOp is -1), and 2 if a failed step is waiting to be repeated.
std::int32_t TCardReaderManager::TransactionState(std::int32_t reader, std::int32_t tranNo)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranNo);
    if (it == cashCardTrans_.end() || it->second->TermID != reader || it->second->Quantity < 0) return 0;
    return it->second->LastFailedOp == -1 ? 1 : 2;
}

// Replaces the whole flag word, so a caller that wants to change one bit must pass the others as
// well. The change is saved under the same lock, so memory and storage are not updated by two
// threads in different orders. A record of another reader is left untouched.
void TCardReaderManager::MarkCashCardRecord(std::int32_t reader, std::int32_t tranNo, std::uint32_t flags)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranNo);
    if (it == cashCardTrans_.end() || it->second->TermID != reader) return;
    it->second->LastFailedFlags = static_cast<std::int32_t>(flags);
    SaveCashCardTran(*it->second);
}

// Repeats the failed step of a stored payment-card chain. Returns -1 without queueing for any
// other kind, for a terminal without a worker or descriptor, and for a chain that is missing,
// belongs to another reader, has a negative quantity or has no failed step.
std::int32_t TCardReaderManager::QueueCardOperation(std::int32_t kind, std::int32_t reader, TOpData& op)
{
    if (kind != terminals::kTranCashCard || !FindWrapper(reader) || !Descriptor(reader)) return -1;
    std::int32_t operation = -1, flags = 0;
    {
        std::lock_guard lock(cashCardLock_);
        // The chain is found by op.OrigTranID, not by TranID. The step and its flags are copied
        // out so that the lock can be released before the operation is queued.
        auto it = cashCardTrans_.find(op.OrigTranID);
        if (it == cashCardTrans_.end() || it->second->TermID != reader || it->second->Quantity < 0) return -1;
        operation = it->second->LastFailedOp;
        // Bit 2 only marks the chain as taken for registration here.
        flags = it->second->LastFailedFlags & ~0x4;
    }
    if (operation < 0) return -1;
    // The caller's record is gone before the worker runs: the operation
    // keeps its own copy until the result.
    auto cardOp = NewCardOperation(reader, terminals::kTranCashCard);
    TOpData& p = cardOp->Params();
    // The assignment overwrites the whole record, so TermID has to be set after it. From here on
    // the worker sees this copy, which belongs to cardOp.
    p = op;
    p.TermID = reader;
    const std::int32_t id = DoCashCardTransaction(reader, operation, p, flags);
    // Under this id OnResult finds the operation and drops it once the result has been delivered.
    operations_.SetTranID(cardOp, id);
    return id;
}

void TCardReaderManager::DeletePendingRefund(const pumps::TDeferredRefund& refund)
{
    // A negative id means that the refund has no stored debit, so there is nothing to remove.
    if (refund.debitTranId >= 0) RemoveDebit(refund.debitTranId);
}

// ---- the smart-card limit of a panel's order ----

bool TCardReaderManager::CanQueryMaxDebit(std::int32_t terminal)
{
    TCardReaderWrapper* w = FindWrapper(terminal);
    return w && Descriptor(terminal) && w->ReaderInterface()->QueryMaxDebit != nullptr;
}

// Queues the query with a record of its own, which OnResult later turns into the answer for the
// panel. Returns -1 if the terminal cannot be asked or queueing fails; no record is kept then.
std::int32_t TCardReaderManager::QueryMaxDebit(const TMaxDebitQuery& query)
{
    if (!CanQueryMaxDebit(query.terminal)) return -1;
    auto params = std::make_shared<TOpData>();
    // The record is initialised first and the query's values are written over it; the other way
    // round they could be lost.
    terminals::InitCardTranParams(*params);
    params->TermID = query.terminal;
    params->FuelingPointID = query.fuelingPoint;
    params->ProductCode = query.productCode;
    params->Price = query.price.ToDouble();
    std::int32_t id = -1;
    try {
        id = QueryMaxDebit(query.terminal, *params);
    } catch (const std::exception& e) {
        Log(std::string("max debit query not queued: ") + e.what());
        return -1;
    }
    // The result is delivered in this (the main) thread after this call.
    std::lock_guard lock(maxDebitLock_);
    // Moving the shared pointer does not move the record, so the address already given to the
    // worker stays valid.
    maxDebits_[id] = std::move(params);
    return id;
}

// Has two independent jobs: it publishes the answer to a max-debit query, and it releases the
// manager's own operations whose result has arrived. A result that belongs to neither passes
// without effect.
void TCardReaderManager::OnResult(const TCardTranResultEvent& e)
{
    std::shared_ptr<TOpData> maxDebit;
    {
        std::lock_guard lock(maxDebitLock_);
        if (auto it = maxDebits_.find(e.TranID); it != maxDebits_.end()) {
            // The record is taken out of the map under the lock and used after it, so publishing
            // does not hold maxDebitLock_. Erasing the entry also means that a second result with
            // the same id publishes no second answer.
            maxDebit = std::move(it->second);
            maxDebits_.erase(it);
        }
    }
    // A transaction the watch failed while its worker still hangs in the
    // driver: the driver writes into its record when it returns, so, like
    // the worker, the record is kept for good.
    bool timedOut = false;
    {
        std::lock_guard lock(watchLock_);
        timedOut = timedOut_.contains(e.TranID);
    }
    // The extra shared pointer on the heap is deliberately not freed: its reference keeps the
    // record's memory valid however late the driver returns.
    if (maxDebit && timedOut) (void)new std::shared_ptr<TOpData>(maxDebit);
    if (maxDebit) {
        pumps::TMaxDebitResult r;
        r.tranId = e.TranID;
        // The limits are filled in even when the result code is not 0, so a receiver must look at
        // success before using them.
        r.success = e.ResultCode == 0;
        r.answer.moneyLimit = maxDebit->MaxDebitFlag != 0;
        r.answer.money = rtl::Currency::FromDouble(maxDebit->MaxDebitSum);
        r.answer.volumeMl = maxDebit->MaxDebitQty;
        dispatcher_.Publisher().Publish(rtl::UiMessage{pumps::kMsgMaxDebitAnswer, r});
    }
    // The manager's own operations live until their result has reached
    // every listener (a pump completes its refund from it): dropped after.
    const auto op = operations_.Find(e.TranID);
    if (!op) return;
    const std::uint8_t kind = op->Kind();
    // Only these four kinds are dropped here; the other operations stay in operations_ for their
    // own users to remove. A timed-out operation is kept in memory by the same means as the
    // max-debit record above.
    if (kind == terminals::kTranRefundFuelWithoutCard || kind == terminals::kTranRefundFuelLnrWithoutCard ||
        kind == terminals::kTranSetProductPrices || kind == terminals::kTranCashCard) {
        if (timedOut) (void)new std::shared_ptr<TCardOperation>(op);
        const std::int32_t id = e.TranID;
        // Removal is posted, not done at once, so listeners still being called can find the
        // operation. The posted call holds its own reference and compares it with the entry, so if
        // another operation has been stored under this id meanwhile, that one is left alone.
        dispatcher_.Post(postTarget_, [this, id, op] {
            if (operations_.Find(id) == op) operations_.Remove(id);
        });
    }
}

// ---- the payment selectors' card payments ----

std::vector<pumps::ICardTransactions::TCardPaymentItem> TCardReaderManager::CardPaymentTypes(
    bool cardOnly, bool withDiscountCards, std::int32_t excludeTerminal)
{
    // With cardOnly the list is built from the wanted card kinds without the excluded terminal and
    // then cut down to the ready ones. Otherwise the manager's general list is taken as it is, and
    // withDiscountCards and excludeTerminal have no influence.
    TCardPayments list;
    if (cardOnly) {
        std::int32_t kinds = terminals::kTermFuelLnrCard | terminals::kTermCashCard;
        if (withDiscountCards) kinds |= terminals::kTermCashCardDsc;
        GetCardPayments(kinds, excludeTerminal, list, true);
        // Only terminals with a ready worker take a card now.
        std::erase_if(list, [&](const TCardPayment& p) { return !IsTermReady(p.TermId); });
    } else {
        std::int32_t version = 0;
        list = GetCardPaymentsForList(version);
    }
    std::vector<TCardPaymentItem> items;
    for (const TCardPayment& p : list) items.push_back({p.PaymentId, p.TermId, p.PaymentName, p.Kind});
    return items;
}

// ---- product prices ----

void TCardReaderManager::SetProductPrices(std::int32_t termId, const std::vector<TCardProductPrice>& prices)
{
    // Queues a price table for one terminal, if its driver accepts one. An empty price list is
    // still sent, with a count of 0.
    std::lock_guard lock(wrapperLock_);
    TCardReaderWrapper* w = FindWrapper(termId);
    if (!w || !w->ReaderInterface()->SetProductPrices) return;
    // The driver's entries hold bare pointers to the names, so the strings and the entries must
    // live and die together. Hence one shared table for both.
    struct TTable {
        std::vector<std::string> names;
        std::vector<NrProductPrice> entries;
    };
    auto table = std::make_shared<TTable>();
    table->names.reserve(prices.size());
    for (const TCardProductPrice& p : prices) table->names.push_back(rtl::codec::FromUtf8(p.name));
    // The entries are built in a second loop, when the list of names no longer grows: a
    // reallocation after c_str() was taken could leave entries with dangling names.
    for (std::size_t i = 0; i < prices.size(); ++i)
        table->entries.push_back(
            NrProductPrice{1, prices[i].productCode, table->names[i].c_str(), prices[i].price.Raw()});
    auto op = NewCardOperation(termId, terminals::kTranSetProductPrices);
    op->Params().PriceCount = static_cast<std::int32_t>(table->entries.size());
    op->Params().PriceTable = table->entries.data();
    // PriceTable is a bare pointer into the table, so the operation has to own the table for as
    // long as the worker may read it. OnResult drops the operation after the result.
    op->Keep(table);
    const std::int32_t id = NewTranId();
    // Registered before queueing, so the operation and its table already have an owner in
    // operations_ when the worker can first touch them.
    operations_.SetTranID(op, id);
    w->TermQueue(id, terminals::kTranSetProductPrices, &op->Params());
}

void TCardReaderManager::SetProductPricesAll(const std::vector<TCardProductPrice>& prices)
{
    // SetProductPrices locks wrapperLock_ again in the same thread, so this has to remain a
    // recursive mutex. The ids are collected first, so the loop that queues does not depend on
    // iterators into wrappers_.
    std::lock_guard lock(wrapperLock_);
    std::vector<std::int32_t> ids;
    for (auto& [id, w] : wrappers_) ids.push_back(id);
    for (std::int32_t id : ids) SetProductPrices(id, prices);
}

// ---- delayed additions, the shift's remainders, text lines ----

void ReadCardManagerTables(TCardManagerStart& start, db::IDeskConnection& connection)
{
    // Builds a reader that tells whether a table has rows; a failing query counts as "no rows".
    // The reader refers to the connection without owning it and keeps only the pointer to the
    // table name, so the connection must outlive every later call and the name should be a
    // literal.
    auto hasRows = [&connection](const char* table) {
        return [&connection, table] {
            try {
                const db::TDeskRows r = connection.Query(std::string("select count(*) from ") + table);
                return !r.Rows.empty() && !r.Rows[0].empty() && rtl::VarToInt(r.Rows[0][0]) > 0;
            } catch (const std::exception&) {
                return false;
            }
        };
    };
    start.readDelayedCardAdds = hasRows("DelayedCardAdds");
    start.readDelayedBonusAdds = hasRows("DelayedBonusAdds");
    start.readStopList = [&connection] {
        try {
            return ReadStopList(connection);
        } catch (const std::exception&) {
            return std::vector<TNrCardStopList::Row>{};
        }
    };
    // The readers are run once now for the starting values and stay in start, so the same
    // questions can be asked again later.
    start.delayedCardAdds = start.readDelayedCardAdds();
    start.delayedBonusAdds = start.readDelayedBonusAdds();
    start.stopList = start.readStopList();
}

// Both delayed-addition flags are read again whatever the argument is; only the stop list depends
// on it. With flags 0 the list stays as it is, with 0x10 or 0x30 it is loaded anew. A reader that
// was not supplied is skipped and its old value remains.
void TCardReaderManager::ReloadDelayedAdds(std::int32_t flags)
{
    if (readDelayedCardAdds_) delayedCardAdds_ = readDelayedCardAdds_();
    if (readDelayedBonusAdds_) delayedBonusAdds_ = readDelayedBonusAdds_();
    if ((flags & 0x10) && readStopList_) stopList_.Load(readStopList_());
}

// Writes one event for each stored payment-card chain of the current shift that still has a
// remainder. The shift comes from the debit store, and the chains are only read, under their lock.
void TCardReaderManager::LogCashCardTransOfShift()
{
    const std::int32_t shift = debits_->RelayId();
    std::lock_guard lock(cashCardLock_);
    for (const auto& [id, rec] : cashCardTrans_) {
        const TCashCardTranDataRecord& r = *rec;
        // Leaves out chains of other shifts, those whose last failed step is not 4, those with a
        // negative quantity and those whose terminal is no longer configured.
        if (r.ShiftID != shift || r.LastFailedOp != 4 || r.Quantity < 0 || !Descriptor(r.TermID)) continue;
        TCardOperationValues v;
        v.OperationID = r.OperationID;
        v.CardNumber = r.CardNumber;
        v.TermID = r.TermID;
        v.TranID = r.TranID;
        v.FuelingPointID = r.FuelingPointID;
        v.ProductCode = r.ProductCode;
        v.Quantity = r.Quantity;
        v.Price = r.Price;
        v.Sum = r.Sum;
        // A receipt value of the driver splits the amount between the
        // receipt and the rest in the ratio of that value to the amount
        // registered first.
        const std::int64_t x = r.Value1;
        // If one of these conditions fails, the event carries the full sum and RequestedSum is
        // left at its default. The test for a positive x also keeps a zero receipt value from
        // dividing the sum.
        if (r.Version > 256 && !r.Text2.empty() && x > 0) {
            const double a = static_cast<double>(r.Sum.Raw());
            const double o = static_cast<double>(r.FirstSum.Raw());
            // In raw units, with a receipt value of 30, a first sum of 70 and a current sum of 50,
            // the first part is 30 * 50 / 100 = 15. The product is formed in double, so large raw
            // amounts do not overflow the 64-bit integer.
            const auto first = static_cast<std::int64_t>(std::llround(x * a / (x + o)));
            v.Sum = rtl::Currency::FromRaw(first);
            // The rest is obtained by subtraction, not by a second division, so both parts add up
            // to the sum exactly. With 1, 2 and 100 the parts are 33 and 67.
            v.RequestedSum = rtl::Currency::FromRaw(r.Sum.Raw() - first);
        }
        RecordCardOperation(eventLog_, kCardOpShiftRemainder, true, true, v);
    }
}

std::vector<std::string> TCardReaderManager::TextToLines(const std::string& text) { return CheckTextLines(text); }

}  // namespace station

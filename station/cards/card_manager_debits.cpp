// The manager's registered debits (refund runs, reservations, the debits
// of a card) and its payment-card chains in cctran.dat (the worker's
// find, store, failure and close, and the rotation at a shift opening).
//
// Lock order as everywhere in the manager: the workers lock before the
// debits lock; the payment-card lock is taken alone.
#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "station/cards/card_reader_manager.h"

namespace station {

using terminals::TOpData;

// ---- registered debits ----

void TCardReaderManager::SetDebitRefundQty(std::int32_t tranId, std::int32_t quantity)
{
    // The debited quantity, product and price are read before the store changes the record,
    // because the settlement needs the values from before the refund was set. With 20000 debited
    // and 5000 to refund, Settle gets 15000 as the quantity kept and 5000 as the quantity
    // returned.
    TDebitAndRefundData* r = debits_->Find(tranId);
    if (!r) return;
    const std::int32_t debited = r->Quantity;
    const std::int32_t product = r->ProductCode;
    const double price = r->RequestedValue.ToDouble();
    std::string error;
    // Two kinds of failure are told apart: false ends the call without a settlement, while true
    // with an error text means the change was taken but not stored, so it is logged and the bonus
    // is still settled.
    if (!debits_->SetRefundQty(tranId, quantity, error)) return;
    if (!error.empty()) Log("debit " + std::to_string(tranId) + " not stored: " + error);
    CardBonusSettlement().Settle(tranId, debited - quantity, product, price, quantity);
}

void TCardReaderManager::MarkMoneyDebitForRefund(std::int32_t tranId)
{
    std::string error;
    if (!debits_->MarkMoneyDebitForRefund(tranId, error)) Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::MarkDebitInProgress(std::int32_t tranId)
{
    std::string error;
    if (!debits_->MarkInProgress(tranId, error)) Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::RecordDebitOutcome(std::int32_t, std::int32_t tranId, double amount, std::int32_t dispensed)
{
    CardBonusSettlement().StoreDelayed(tranId);
    std::string error;
    if (!debits_->RecordOutcome(tranId, amount, dispensed, rtl::Now(), error))
        Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::RemoveDebit(std::int32_t tranId)
{
    std::string error;
    // The debit is marked as refunded through the store, not erased here. A failure is logged and
    // not reported to the caller.
    if (!debits_->MarkRefunded(tranId, error)) Log("debit " + std::to_string(tranId) + " not stored: " + error);
}

void TCardReaderManager::MoneyDebitFinished(std::int32_t tranId) { MarkMoneyDebitForRefund(tranId); }

void TCardReaderManager::StoreDelayedBonus(std::int32_t tranId) { CardBonusSettlement().StoreDelayed(tranId); }

void TCardReaderManager::RetryUnsavedDebits()
{
    if (debits_->UnsavedCount() == 0) return;
    std::string error;
    // The error text is logged only when debits remain unsaved after the retry.
    const std::size_t left = debits_->RetryUnsaved(error);
    if (left > 0) Log("debits still not stored: " + std::to_string(left) + ": " + error);
}

std::size_t TCardReaderManager::SavePendingRefunds()
{
    // One more attempt is made first, so the result counts the debits that still failed to store;
    // 0 means nothing is waiting.
    RetryUnsavedDebits();
    return debits_->UnsavedCount();
}

bool TCardReaderManager::IsRefundable(const TDebitAndRefundData& r)
{
    // RefundState doubles as the quantity to refund, so a value below 1 means there is nothing to
    // give back. Negative fueling point or product numbers also rule the debit out.
    if (r.RefundState < 1 || r.FuelingPointID < 0 || r.ProductCode < 0) return false;
    // A debit that is still completing qualifies only if its terminal can refund an unclosed
    // transaction for these flags.
    return !r.Completing || TermRefundsUnclosedTran(r.TermID, r.Flags);
}

std::int32_t TCardReaderManager::CountRefundableDebits(std::int32_t termId, std::int32_t paymentId)
{
    std::int32_t n = 0;
    debits_->ForEach([&](TDebitAndRefundData& r) {
        if ((termId == -1 || r.TermID == termId) && IsRefundable(r)) {
            const bool lnr = (r.Flags & kPurseDiscountCard) != 0;
            // Payment 0 counts both kinds of debit. A card terminal payment also counts debits
            // with the discount-card flag, since RefundWithoutCard sends those the plain way for
            // such a payment; the LNR payment counts flagged debits alone.
            if (paymentId == 0 || IsCardTermPaymentId(paymentId) || (paymentId == terminals::kLnrPaymentId && lnr))
                ++n;
        }
        // True asks ForEach for the next debit; false would end the walk.
        return true;
    });
    return n;
}

std::int32_t TCardReaderManager::CountPendingDebits(std::int32_t termId, std::int32_t paymentId)
{
    const bool plain = IsCardTermPaymentId(paymentId);
    const bool lnr = paymentId == terminals::kLnrPaymentId;
    // Payments that belong to neither kind have no pending debits by definition here, so the walk
    // is skipped.
    if (!plain && !lnr) return 0;
    std::int32_t n = 0;
    debits_->ForEach([&](TDebitAndRefundData& r) {
        const bool isLnr = (r.Flags & kPurseDiscountCard) != 0;
        // Unlike IsRefundable, this test does not look at Completing, so debits still being
        // completed are counted too. The kinds are also kept strictly apart: a flagged debit
        // counts for the LNR payment and not for a plain one.
        if (r.TermID == termId && r.RefundState >= 1 && r.FuelingPointID >= 0 && r.ProductCode >= 0 &&
            isLnr == lnr)
            ++n;
        return true;
    });
    return n;
}

bool TCardReaderManager::HasRefundForCard(std::int32_t termId, std::int32_t kinds, std::int32_t& reg,
                                          const std::string& cardNumber)
{
    reg = -1;
    bool found = false;
    // The records hold card numbers in code page 1251, so the UTF-8 argument is converted once
    // before the comparisons.
    const std::string card1251 = rtl::codec::FromUtf8(cardNumber);
    debits_->ForEach([&](TDebitAndRefundData& r) {
        // Debits without a card number are passed over, so an empty argument cannot match them.
        if (r.TermID != termId || r.CardNumber1251().empty() || r.CardNumber1251() != card1251 || !IsRefundable(r))
            return true;
        const bool lnr = (r.Flags & kPurseDiscountCard) != 0;
        // The first refundable debit of the card ends the search whatever its kind. Bit 1 of kinds
        // accepts plain debits and bit 2 flagged ones, so with kinds 1 and a flagged debit the
        // result is false although reg holds its id. Callers must not take a set reg for success.
        reg = r.TranID;
        found = lnr ? (kinds & 2) != 0 : (kinds & 1) != 0;
        return false;
    });
    return found;
}

std::int32_t TCardReaderManager::GetDebitStateForCard(std::int32_t termId, std::int32_t kinds, std::int32_t& reg,
                                                      const std::string& cardNumber)
{
    reg = -1;
    std::int32_t state = 0;
    const std::string card1251 = rtl::codec::FromUtf8(cardNumber);
    const std::int32_t relay = debits_->RelayId();
    std::vector<TDebitAndRefundData*> matching;
    debits_->ForEach([&](TDebitAndRefundData& r) {
        // Only debits of the current relay count. RefundState is not tested, so a debit with
        // nothing left to refund can still match and determine the state.
        if (r.TermID == termId && r.ShiftID == relay && r.ProductCode >= 0 && r.CardNumber1251() == card1251 &&
            (!r.Completing || TermRefundsUnclosedTran(r.TermID, r.Flags)))
            matching.push_back(&r);
        return true;
    });
    // Walking backwards picks the last matching debit that ForEach visited whose kind is wanted;
    // others are passed over, not treated as the answer.
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
        const bool lnr = ((*it)->Flags & kPurseDiscountCard) != 0;
        if (!(lnr ? (kinds & 2) : (kinds & 1))) continue;
        reg = (*it)->TranID;
        // The result is 0 without a match, -1 when the chosen debit has RefundState -1, and 1 for
        // any other value.
        state = (*it)->RefundState == -1 ? -1 : 1;
        break;
    }
    return state;
}

bool TCardReaderManager::RefundDebitForCard(std::int32_t termId, std::int32_t& tranId, TOpData& params,
                                            const std::string& cardNumber, const RefundCallback& callback)
{
    const std::string name = GetTermName(termId);
    std::int32_t reg = -1;
    // Kinds 3 accepts both sorts of debit, so reg alone tells whether one was found.
    HasRefundForCard(termId, 3, reg, cardNumber);
    TDebitAndRefundData* r = reg == -1 ? nullptr : debits_->Find(reg);
    if (!r) {
        core::ShowError("Для картридера " + name + " и карты " + terminals::MaskedCardNumber(cardNumber) +
                            " отсутствует информация об отложенных возвратах",
                        "Ошибка");
        return false;
    }
    const bool lnr = (r->Flags & kPurseDiscountCard) != 0;
    TCardReaderWrapper& w = GetWrapper(termId);
    // A null entry in the reader's interface means the terminal lacks the operation. This is
    // checked before a transaction id is taken or params are filled.
    if (lnr ? !w.ReaderInterface()->RefundFuelLnr : !w.ReaderInterface()->RefundFuel) {
        core::ShowError(lnr ? "Картридер " + name + " не поддерживает операцию возврата на ЛНР-карту"
                            : "Картридер " + name + " не поддерживает операцию возврата на карту",
                        "Ошибка");
        return false;
    }
    params.TermID = termId;
    params.TranID = r->TranID;
    // Quantities are in thousandths and the sum uses the granted price: 5000 at 45.50 gives 5000 *
    // 45.50 / 1000 = 227.50. The requested price goes to Price, the granted one to BasePrice.
    params.Quantity = r->RefundState;
    params.Price = r->RequestedValue.ToDouble();
    params.Sum = r->RefundState * r->GrantedValue.ToDouble() / 1000.0;
    params.ByQuantity = (r->Flags & kPurseByQuantity) != 0;
    params.FuelingPointID = r->FuelingPointID;
    params.ProductCode = r->ProductCode;
    params.BasePrice = r->GrantedValue.ToDouble();
    // Two ids are in play: params.TranID names the original debit, while tranId returns the new id
    // under which the refund itself runs.
    tranId = NewTranId();
    if (lnr)
        w.TermRefundFuelLnr(tranId, &params);
    else
        w.TermRefundFuel(tranId, &params);
    // The third argument tells the callback the way of the refund: 0 plain and 1 LNR with the
    // card, 2 plain and 3 LNR without it.
    if (callback) callback(termId, tranId, lnr ? 1 : 0, r->GrantedValue.ToDouble(), r->RefundState, cardNumber);
    return true;
}

bool TCardReaderManager::ReserveTerm(std::int32_t termId) { return debits_->Reserve(termId); }
void TCardReaderManager::ReleaseTerm(std::int32_t termId) { debits_->Release(termId); }

TCardReaderManager::TRefundCounts TCardReaderManager::RefundWithoutCard(std::int32_t termId, std::int32_t paymentId,
                                                                       bool all, const RefundCallback& callback,
                                                                       TCardOperations* operations)
{
    TRefundCounts counts;
    // Workers lock first, then the debits lock (see the top of the file).
    std::lock_guard workersLock(wrapperLock_);
    auto debitLock = debits_->Lock();
    TCardReaderWrapper* w = FindWrapper(termId);
    debits_->ForEach([&](TDebitAndRefundData& r) {
        if (r.TermID != termId || !IsRefundable(r)) return true;
        const bool lnr = (r.Flags & kPurseDiscountCard) != 0;
        // A flagged debit goes the LNR way for payment 0 or the LNR payment. For a card terminal
        // payment it falls through to the plain way, and an unflagged debit is skipped for the LNR
        // payment.
        const bool lnrWay = lnr && (paymentId == 0 || paymentId == terminals::kLnrPaymentId);
        const bool plainWay = !lnrWay && (paymentId == 0 || IsCardTermPaymentId(paymentId));
        if (!lnrWay && !plainWay) return true;
        const bool supported = w && (lnrWay ? w->ReaderInterface()->RefundFuelLnrWithoutCard != nullptr
                                            : w->ReaderInterface()->RefundFuelWithoutCard != nullptr);
        // A terminal without a wrapper counts as unsupported too. The walk goes on, so even with
        // all false a later debit that can be refunded is still reached.
        if (!supported) {
            ++(lnrWay ? counts.lnrUnsupported : counts.plainUnsupported);
            return true;
        }
        auto op = NewCardOperation(termId, lnrWay ? terminals::kTranRefundFuelLnrWithoutCard
                                                  : terminals::kTranRefundFuelWithoutCard);
        TOpData& p = op->Params();
        p.TranID = r.TranID;
        p.Quantity = r.RefundState;
        p.Price = r.RequestedValue.ToDouble();
        p.Sum = r.RefundState * r.GrantedValue.ToDouble() / 1000.0;
        p.ByQuantity = (r.Flags & kPurseByQuantity) != 0;
        p.FuelingPointID = r.FuelingPointID;
        p.ProductCode = r.ProductCode;
        p.BasePrice = r.GrantedValue.ToDouble();
        const std::int32_t id = NewTranId();
        // Kept before it is queued: its result may arrive at once.
        (operations ? *operations : operations_).SetTranID(op, id);
        if (lnrWay)
            w->TermRefundFuelLnrWithoutCard(id, &p);
        else
            w->TermRefundFuelWithoutCard(id, &p);
        ++counts.queued;
        if (callback)
            callback(termId, id, lnrWay ? 3 : 2, r.GrantedValue.ToDouble(), r.RefundState,
                     rtl::codec::ToUtf8(r.CardNumber1251()));
        // With all false the walk stops after the first refund queued; skipped and unsupported
        // debits do not stop it.
        return all;
    });
    return counts;
}

std::int32_t TCardReaderManager::RefundWithoutCardAll(const RefundCallback& callback)
{
    std::int32_t total = 0;
    // RefundWithoutCard takes the same lock again inside the loop, so wrapperLock_ must allow its
    // owner to lock it repeatedly.
    std::lock_guard workersLock(wrapperLock_);
    // The ids are copied first, so the loop does not depend on iterators into wrappers_ while
    // refunds are being queued.
    std::vector<std::int32_t> ids;
    for (auto& [id, w] : wrappers_) ids.push_back(id);
    for (std::int32_t id : ids) {
        if (!ReserveTerm(id)) continue;
        const TRefundCounts c = RefundWithoutCard(id, 0, true, callback);
        // A terminal with queued refunds stays reserved when this method returns; the reservation
        // is given back here only if nothing was queued.
        if (c.queued == 0) ReleaseTerm(id);
        total += c.queued;
    }
    return total;
}

// ---- payment-card records ----

void TCardReaderManager::LoadCashCardTrans()
{
    std::string error;
    auto file = files_.OpenForUpdate(CashCardFile(), TCashCardTranDataRecord::kCashCardFileTimeoutMs, error);
    std::lock_guard lock(cashCardLock_);
    cashCardTrans_.clear();
    // Without the file the map stays empty and the transaction counter is left as it was.
    if (!file) return;
    std::int32_t maxId = 0;
    try {
        while (file->Position() < file->Size()) {
            auto r = std::make_unique<TCashCardTranDataRecord>(CashCardFile());
            r->Load(*file);
            // The maximum covers records of terminals that are not configured as well, so their
            // ids are not handed out again while they remain in the file. Among kept records with
            // equal ids, the later one in the file wins.
            maxId = std::max(maxId, r->TranID);
            if (termIds_.contains(r->TermID)) cashCardTrans_[r->TranID] = std::move(r);
        }
    } catch (const std::exception& e) {
        // A read error ends the loading but keeps the records already read, and the counter below
        // is still raised past them.
        if (eventLog_)
            eventLog_->LogException(std::string("Ошибка чтения файла операций по платежным картам: ") + e.what(), {});
    }
    // The counter is only ever raised. With 120 in it and 150 in the file it becomes 150; if
    // another thread has moved it to 160 meanwhile, the failed exchange reloads cur and the loop
    // ends.
    for (std::int32_t cur = nextTranId_.load(); maxId > cur && !nextTranId_.compare_exchange_weak(cur, maxId);) {
    }
}

bool TCardReaderManager::RotateCashCardFile(std::string& error)
{
    namespace fs = std::filesystem;
    const std::string file = CashCardFile();
    auto backup = [&](int n) { return CashCardBackupName(file, n); };
    std::error_code ec;
    std::lock_guard lock(cashCardLock_);
    // Shifting starts at the oldest copy, so each name is free before the next copy moves into it:
    // 6 becomes 7, then 5 becomes 6, down to 1 becoming 2. The other direction would push one copy
    // over the rest.
    for (int n = 6; n >= 1; --n)
        if (fs::exists(backup(n), ec)) fs::rename(backup(n), backup(n + 1), ec);
    if (!fs::exists(file, ec)) return true;
    fs::remove(backup(1), ec);
    // The file is copied, not moved, so the working file remains in place if a later step fails.
    // This call resets ec, so the check below concerns the copy alone.
    fs::copy_file(file, backup(1), ec);
    if (ec) {
        error = "не удалось сохранить копию " + backup(1) + ": " + ec.message();
        return false;
    }
    std::vector<std::unique_ptr<TCashCardTranDataRecord>> kept;
    try {
        auto in = files_.OpenForUpdate(file, TCashCardTranDataRecord::kCashCardFileTimeoutMs, error);
        if (!in) return false;
        while (in->Position() < in->Size()) {
            auto r = std::make_unique<TCashCardTranDataRecord>(file);
            r->Load(*in);
            const terminals::TCardTermDescriptor* d = Descriptor(r->TermID);
            // RemoveCashCardTran writes -1 as the quantity of a finished chain, so a quantity of 0
            // still counts as open.
            const bool open = r->Quantity >= 0;
            const bool unknownOutcome = r->LastFailedOp == -1;
            // An open chain is carried over if its terminal is known and either no failed
            // operation was recorded or the descriptor asks to keep such chains. Other open chains
            // are dropped from the file and reported.
            if (d && open && (unknownOutcome || d->DontClearCashCardTran)) {
                kept.push_back(std::move(r));
                continue;
            }
            if (!open) continue;  // a finished chain needs no word
            const std::string line = "Операция по платежной карте " + std::to_string(r->TranID) + " терминала " +
                                     std::to_string(r->TermID) + " не перенесена в новую смену";
            Log(line);
            if (eventLog_) eventLog_->LogInfo(line);
        }
    } catch (const std::exception& e) {
        // What could not be read stays in the backup; the file is left as it is.
        error = e.what();
        return false;
    }
    const std::string temp = file + ".tmp";
    // A temporary file left by an earlier run must go first, or its old contents could mix with
    // the kept records.
    fs::remove(temp, ec);
    {
        auto out = files_.OpenForUpdate(temp, TCashCardTranDataRecord::kCashCardFileTimeoutMs, error);
        if (!out) return false;
        try {
            for (auto& r : kept) {
                // The position read from the old file does not hold in the new one, where dropped
                // records leave no gap.
                r->FilePos = -1;
                r->SaveToStream(*out);
            }
        } catch (const std::exception& e) {
            error = e.what();
            // The stream is closed before the removal, since some platforms refuse to delete an
            // open file.
            out.reset();
            fs::remove(temp, ec);
            return false;
        }
    }
    // The inner block has closed the new file by now. Until this rename the old file is untouched,
    // so a failure while writing the kept records leaves it usable.
    fs::rename(temp, file, ec);
    if (ec) {
        error = "не удалось заменить " + file + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool TCardReaderManager::FindCashCardTran(std::int32_t tranId, TCashCardTranData& out)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranId);
    // A negative quantity marks a closed chain, which is reported as not found; out is then left
    // unchanged.
    if (it == cashCardTrans_.end() || it->second->Quantity < 0) return false;
    out.Assign(*it->second);
    out.Quantity = it->second->Quantity;
    out.Price = it->second->Price;
    out.Sum = it->second->Sum;
    return true;
}

// Callers hold cashCardLock_, which keeps the record and its file write together. A failed write
// is logged here and not returned to them.
void TCardReaderManager::SaveCashCardTran(TCashCardTranDataRecord& record)
{
    std::string error;
    if (record.Save(files_, error)) return;
    // The record stays in memory: the chain can still be completed or
    // refunded during this run.
    Log("payment-card operation " + std::to_string(record.TranID) + " not stored: " + error);
    if (eventLog_) eventLog_->LogException("Ошибка записи файла операций по платежным картам: " + error, {});
}

void TCardReaderManager::StoreCashCardTran(const TCashCardTranData& data) { RegisterCashCardTran(data); }

void TCardReaderManager::RegisterCashCardTran(const TCashCardTranData& data)
{
    auto record = std::make_unique<TCashCardTranDataRecord>(CashCardFile());
    record->Assign(data);
    record->Quantity = data.Quantity;
    record->Price = data.Price;
    record->Sum = data.Sum;
    record->FirstQuantity = data.FirstQuantity;
    record->FirstPrice = data.FirstPrice;
    record->FirstSum = data.FirstSum;
    // The relay open now takes precedence over the shift in the data, which serves when there is
    // no relay (-1).
    record->ShiftID = debits_->RelayId() != -1 ? debits_->RelayId() : data.ShiftID;
    std::lock_guard lock(cashCardLock_);
    // The reference is taken before the pointer moves into the map; the record itself stays where
    // it is. An entry with the same id is replaced.
    TCashCardTranDataRecord& r = *record;
    cashCardTrans_[data.TranID] = std::move(record);
    SaveCashCardTran(r);
}

void TCardReaderManager::CashCardTranFailed(std::int32_t tranId, std::int32_t operation, std::int32_t flags,
                                            double price, std::int32_t quantity, double sum)
{
    UpdateCashCardTran(tranId, operation, flags, price, quantity, sum);
}

void TCardReaderManager::UpdateCashCardTran(std::int32_t tranId, std::int32_t operation, std::int32_t flags,
                                            double price, std::int32_t quantity, double sum)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranId);
    if (it == cashCardTrans_.end()) return;
    TCashCardTranDataRecord& r = *it->second;
    // Once this is no longer -1, GetCashCardTrans lists the chain and rotation no longer treats
    // its outcome as unknown.
    r.LastFailedOp = operation;
    r.LastFailedFlags = flags;
    r.Price = rtl::Currency::FromDouble(price);
    // Quantity and sum can only go down, while the price is overwritten each time. From 10000, a
    // report of 7000 gives 7000, and a later report of 9000 changes nothing.
    if (quantity < r.Quantity) r.Quantity = quantity;
    const rtl::Currency s = rtl::Currency::FromDouble(sum);
    if (s < r.Sum) r.Sum = s;
    SaveCashCardTran(r);
}

void TCardReaderManager::CloseCashCardTran(std::int32_t tranId) { RemoveCashCardTran(tranId); }

void TCardReaderManager::RemoveCashCardTran(std::int32_t tranId)
{
    std::lock_guard lock(cashCardLock_);
    auto it = cashCardTrans_.find(tranId);
    if (it == cashCardTrans_.end()) return;
    // The closing mark is written to the file before the entry leaves memory, because rotation
    // recognises a finished chain by this negative quantity. An unknown id is ignored, so closing
    // twice does no harm.
    it->second->Quantity = -1;
    SaveCashCardTran(*it->second);
    cashCardTrans_.erase(it);
}

std::int32_t TCardReaderManager::GetCashCardTrans(std::int32_t termId, std::vector<TCashCardTranData>* list)
{
    // Any exception becomes -1, which callers must tell apart from 0 for no records. Entries
    // appended to list before the failure stay there.
    try {
        std::lock_guard lock(cashCardLock_);
        std::int32_t n = 0;
        for (const auto& [id, r] : cashCardTrans_) {
            // Chains with no failed operation recorded are left out, as are closed ones. A null
            // list gives the count alone.
            if (r->TermID != termId || r->LastFailedOp == -1 || r->Quantity < 0) continue;
            ++n;
            if (list) {
                // The caller gets copies, so it can use them after the lock is released and the
                // records have changed.
                TCashCardTranData copy;
                copy.Assign(*r);
                copy.Quantity = r->Quantity;
                copy.Price = r->Price;
                copy.Sum = r->Sum;
                list->push_back(std::move(copy));
            }
        }
        return n;
    } catch (...) {
        return -1;
    }
}

std::size_t TCardReaderManager::CashCardTranCount()
{
    // This counts the records of every terminal held in memory, including those without a failed
    // operation that GetCashCardTrans leaves out.
    std::lock_guard lock(cashCardLock_);
    return cashCardTrans_.size();
}

}  // namespace station

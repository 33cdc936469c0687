// The registered purse debits of this workstation, keyed by transaction id,
// in memory and in cardrefs.dat. A card worker records each successful
// pre-debit and debit here and looks a debit up when it refunds it; the
// card manager loads the file at start, walks the open debits for refunds
// and compacts the file when a shift opens.
//
// A debit's quantity to refund (RefundState): 0 open (outcome not known
// yet, or everything dispensed), above 0 still to give back, -1 closed.
//
// Rules a reader must know:
//  1. A record is kept in memory even when it could not be stored; Record
//     then answers false with the reason, and the record waits in the
//     unsaved list until a later save (RetryUnsaved, or any save of the
//     register) stores it. Nothing is dropped because the disk failed.
//  2. A debit that may still owe the card something (quantity to refund
//     above 0, or marked in progress) survives shift openings and restarts
//     until it is closed, whatever shift it came from.
//  3. Compaction never deletes the file: the kept records go into a
//     temporary file that is renamed over cardrefs.dat; a failed rename
//     leaves the old file whole.
//  4. Records dropped from memory by a compaction stay allocated until the
//     next one, so a pointer from Find stays valid for the rest of a
//     transaction.
//  5. One re-entrant lock (the manager's DebitLock) guards the map, the
//     file and the reserved terminals. Whoever also needs the manager's
//     workers lock takes that one first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "station/cards/card_debit_record.h"

namespace station {

class TCardDebitRegister {
public:
    TCardDebitRegister(std::string fileName, ICardFileOpener& files, std::int32_t timeoutMs = kCardFileTimeoutMs);

    // Takes the record (replacing one of the same id) and stores it as new.
    bool Record(std::unique_ptr<TDebitAndRefundData> record, std::string& error);
    // The record of the id unless it was refunded; nullptr otherwise.
    TDebitAndRefundData* Find(std::int32_t tranId);
    // The record of the id, closed or not; nullptr when unknown.
    TDebitAndRefundData* FindAny(std::int32_t tranId);
    // Refund done: RefundState -1, the in-progress mark cleared, written in
    // place.
    bool MarkRefunded(std::int32_t tranId, std::string& error);
    // Refund of that quantity failed and waits: RefundState := quantity.
    bool RefundFailed(std::int32_t tranId, std::int32_t quantity, std::string& error);

    // ---- the manager's side ----
    // The shift new records are given (kept as the worker set it while -1).
    void SetRelayId(std::int32_t relayId);
    std::int32_t RelayId() const;

    struct TLoadResult {
        std::int32_t maxTranId = 0;
        std::int32_t kept = 0;
        std::int32_t dropped = 0;
        std::string error;  // the read error that ended the loading
    };
    // Reads cardrefs.dat into memory (replacing what is there): a debit
    // stored in progress with nothing to refund becomes refundable in full;
    // debits of other terminals (ownTerminal false) and settled debits of
    // earlier shifts stay out of memory. The file is not changed.
    TLoadResult Load(const std::function<bool(std::int32_t termId)>& ownTerminal);
    // Drops what no refund can need any more (closed debits, and debits of
    // earlier shifts that owe nothing), from memory and, with rewriteFile,
    // from the file. False with the reason when the file could not be
    // rewritten (memory is compacted anyway, the old file stays whole).
    bool Compact(bool rewriteFile, std::string& error);
    // Saves the records whose save failed; the number still unsaved.
    std::size_t RetryUnsaved(std::string& error);
    std::size_t UnsavedCount() const;

    // Quantity to refund of an open debit (0 before): true when set (a save
    // that failed leaves its reason in error and the record unsaved). A
    // debit whose quantity to refund was set already is not changed.
    bool SetRefundQty(std::int32_t tranId, std::int32_t quantity, std::string& error);
    // A failed money refund makes the whole money debit refundable again.
    bool MarkMoneyDebitForRefund(std::int32_t tranId, std::string& error);
    bool MarkInProgress(std::int32_t tranId, std::string& error);
    // The fuelling's end: the mark cleared, the time, dispensed quantity
    // and amount recorded.
    bool RecordOutcome(std::int32_t tranId, double amount, std::int32_t dispensed, rtl::TDateTime now,
                       std::string& error);

    // The lock for walks of several steps (re-entrant).
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(lock_); }
    // Under the lock: every record in id order until fn returns false.
    void ForEach(const std::function<bool(TDebitAndRefundData&)>& fn);

    // Terminals reserved for a refund run.
    bool Reserve(std::int32_t termId);
    void Release(std::int32_t termId);

private:
    bool Rewrite(TDebitAndRefundData& record, std::string& error);
    // A save that failed leaves the record in the unsaved list.
    bool Store(TDebitAndRefundData& record, bool newRecord, std::string& error);
    bool WriteCompacted(const std::vector<TDebitAndRefundData*>& kept, std::string& error);
    static bool Needed(const TDebitAndRefundData& r, std::int32_t relayId);

    std::string fileName_;
    ICardFileOpener& files_;
    std::int32_t timeoutMs_;
    mutable std::recursive_mutex lock_;
    std::int32_t relayId_ = -1;
    std::map<std::int32_t, std::unique_ptr<TDebitAndRefundData>> records_;
    std::set<std::int32_t> unsaved_;
    std::vector<std::unique_ptr<TDebitAndRefundData>> retired_;
    std::set<std::int32_t> reserved_;
};

}  // namespace station

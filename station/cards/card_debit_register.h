// The registered purse debits of this workstation, keyed by transaction id,
// in memory and in cardrefs.dat. A card worker records each successful
// pre-debit and debit here and looks a debit up when it refunds it.
//
// Rules a reader must know:
//  1. A record is kept in memory even when it could not be stored; Record
//     then answers false with the reason, so the caller can report it
//     instead of taking the debit for safely stored.
//  2. Records are never dropped here (compaction belongs to the card
//     manager), so a pointer from Find stays valid while the register lives.
//  3. One lock guards the map and the file writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "station/cards/card_debit_record.h"

namespace station {

class TCardDebitRegister {
public:
    TCardDebitRegister(std::string fileName, ICardFileOpener& files, std::int32_t timeoutMs = kCardFileTimeoutMs);

    // Takes the record (replacing one of the same id) and stores it as new.
    bool Record(std::unique_ptr<TDebitAndRefundData> record, std::string& error);
    // The record of the id unless it was refunded; nullptr otherwise.
    TDebitAndRefundData* Find(std::int32_t tranId);
    // Refund done: RefundState -1, written in place.
    bool MarkRefunded(std::int32_t tranId, std::string& error);
    // Refund of that quantity failed and waits: RefundState := quantity.
    bool RefundFailed(std::int32_t tranId, std::int32_t quantity, std::string& error);

private:
    bool Rewrite(TDebitAndRefundData& record, std::string& error);

    std::string fileName_;
    ICardFileOpener& files_;
    std::int32_t timeoutMs_;
    std::mutex lock_;
    std::map<std::int32_t, std::unique_ptr<TDebitAndRefundData>> records_;
};

}  // namespace station

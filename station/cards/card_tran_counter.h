// The day's count of card transactions per payment kind and card, with
// which the card transaction manager limits how many transactions one card
// may make in a day. Worker threads of the card terminals and the main
// thread call it; every operation takes the counter's lock.
//
// Rules a reader must know:
//  1. Counts belong to the day of the last update: the first call on a
//     later day clears them (pending marks stay, their transactions are
//     still running).
//  2. A transaction is counted when it starts, with a pending mark; Finish
//     takes the mark away, counts a transaction that had no mark, and takes
//     back the count when the amount stayed below the threshold.
//  3. Counts never fall below 0, and a decrement never creates a record.
//
// The kind key is the card payment type's index (payment type id minus
// 0x50000001), 0 or -1.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/rtl/datetime.h"

namespace station {

class TCardTranCounter {
public:
    using Clock = std::function<rtl::TDateTime()>;

    // now: local time; the system clock when empty.
    explicit TCardTranCounter(Clock now = {});

    // True when today is later than the day of the last update; the counts
    // are cleared then.
    bool ResetIfNewDay();
    std::int32_t GetCount(std::int32_t kind, const std::string& card);
    void Update(std::int32_t kind, const std::string& card, std::int32_t delta, rtl::TDateTime time);
    void Increment(std::int32_t kind, const std::string& card, bool markPending, rtl::TDateTime time);
    void Decrement(std::int32_t kind, const std::string& card, rtl::TDateTime time);
    void Finish(std::int32_t kind, const std::string& card, double threshold, double amount, rtl::TDateTime time);
    // The count of the pending mark of kind and card (0 without one).
    std::int32_t PendingCount(std::int32_t kind, const std::string& card);

private:
    bool ResetIfNewDayLocked();
    void UpdateLocked(std::int32_t kind, const std::string& card, std::int32_t delta, rtl::TDateTime time);
    static std::string MarkKey(std::int32_t kind, const std::string& card);

    std::mutex lock_;
    Clock now_;
    std::map<std::int32_t, std::map<std::string, std::int32_t>> counts_;
    std::map<std::string, std::int32_t> pending_;
    rtl::TDateTime lastUpdate_;
};

// The process-wide counter, made on first use.
TCardTranCounter& CardTranCounter();

// A card UID for the stop list: (uid << 8) | the XOR of its four bytes; the
// top byte is shifted out.
std::uint32_t UidWithCheckByte(std::uint32_t uid);

}  // namespace station

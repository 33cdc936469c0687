// The per-card debit control: how soon the same card may be debited again
// (TermDebitTimeout) and how many debits a card may make in a day
// (TermMaxTranCount), fed by the station's own event records (pump starts,
// outputs, cancelled debits, program starts) as they are stored and, at
// start, by replaying the event files.
//
// A card is counted under a key: the terminal's fuel payment code for a
// fuel-card payment on a terminal that controls fuel debits, -1 for a
// discount (LNR) card on a terminal that controls those.
//
// Rules a reader must know:
//  1. Quantities of fuel are millilitres: below 1000 dispensed means the
//     fuelling did not really happen, and the card is free again.
//  2. Event handling never raises; errors come back as text for the log.
//  3. One lock guards the lists; the daily counter has its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/datetime.h"
#include "station/cards/card_tran_counter.h"

namespace data {
class TDataRec;
}

namespace station {

// One card that may not be debited again before Expires.
struct TDebitTimeoutRec {
    std::string CardNumber;
    rtl::TDateTime Expires;
};

class TCardDebitControl {
public:
    using Clock = std::function<rtl::TDateTime()>;
    // Terminal descriptors by id and the list of all of them (in order).
    using Terminals = terminals::TCardReaderDriverManager*;

    explicit TCardDebitControl(TCardTranCounter& counter, Clock now = {});

    void Configure(std::int32_t timeoutSec, std::int32_t maxCount);
    std::int32_t TimeoutSec() const { return timeoutSec_; }
    std::int32_t MaxCount() const { return maxCount_; }
    bool Active() const { return timeoutSec_ > 0 || maxCount_ > 0; }

    // One event record (types 1, 4, 14, 17 and 42 matter); "" or the error.
    std::string HandleEvent(const data::TDataRec& record, Terminals terms);
    // A raw stored record: decoded first (only the types above). "" or the
    // error text.
    std::string DecodeEvent(const void* data, std::size_t length, Terminals terms);

    // 0, -29 (debited too recently) or -31 (daily count reached).
    std::int32_t CheckCardDebit(std::int32_t key, const std::string& cardNumber);

    void Register(std::int32_t key, const std::string& card, std::int32_t seconds, rtl::TDateTime time);
    void Remove(std::int32_t key, const std::string& card);
    // Every registration ends at most TermDebitTimeout seconds from now.
    void ShortenAll();
    void Clear();
    // Live registrations of a key (tests, the benchmark).
    std::size_t Count(std::int32_t key);

    // The key of a card paid with paymentId on termId, when it has one.
    static bool KeyOf(std::int32_t paymentId, const terminals::TCardTermDescriptor* term, std::int32_t& key);

private:
    void HandleCard(std::int32_t type, std::int32_t key, const std::string& card, std::int32_t dispensed,
                    rtl::TDateTime time);

    TCardTranCounter& counter_;
    Clock now_;
    std::int32_t timeoutSec_ = 0;
    std::int32_t maxCount_ = 0;
    std::mutex lock_;
    std::map<std::int32_t, std::vector<TDebitTimeoutRec>> lists_;
};

}  // namespace station

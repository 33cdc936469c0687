// Small services of the station data module that need no database of their
// own: the used-coupon files the back office sends (".ucn"), the names and
// the purge of saved shift reports, the lottery ticket rule, the numbering
// id of a coupon and the output-block answer cache of an auxiliary
// workstation. TData calls them with its tables' values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"

namespace station {

// ---- Used-coupon files ----

constexpr std::uint32_t kUsedCouponMagic = 0x50741F1Fu;  // bytes 1F 1F 74 50

// Reads a used-coupon file's bytes and hands each record (series id, coupon
// number) to insert in file order. A wrong magic raises "Corrupted used
// coupons file"; a declared length that is negative or more than the stream
// can inflate to is refused the same way before anything is allocated; a
// block shorter than declared or ending in a partial record raises a read
// error after the whole records before it were handed over.
void ReadUsedCoupons(std::string_view file, const std::function<void(std::uint16_t, std::int32_t)>& insert);

// The numbering id of a coupon: the series id when its kind numbers by
// series (or the kind is unknown), else the kind's code in the upper 16 bits.
std::int32_t CouponNumberingId(std::uint16_t seriesId, std::int32_t couponCode, bool numbersBySeries);

// ---- Saved reports ----

// dataDir + "reports/" + "YYYY-MM-DD-hh-mm" + suffix; the folder is made (an
// error is ignored).
std::string MakeReportFileName(const std::string& dataDir, const std::string& suffix, rtl::TDateTime time);
// Keeps the newest `keep` report files of dataDir + "reports"; returns the
// number deleted. A missing folder is made (raises when it cannot be).
int PurgeOldReports(const std::string& dataDir, int keep);

// ---- Office exchange folders ----

// The outbound folder of the office exchange: dataDir + "outbox" (the
// exchange folders' default root), made with its parents when missing;
// ends with "/".
std::string OutboundDirName(const std::string& dataDir);

// ---- Lottery ----

struct TLotteryRules {
    bool shiftInProgress = false;
    bool lotteryOn = false;
    bool cashlessTickets = false;
    bool bySum = false;
    std::int64_t ticketSum = 0;      // 1/10000 of the currency
    std::int32_t volumePerTicketMl = 0;
};

// Whether a sale earns a ticket.
bool EarnsLotteryTicket(const TLotteryRules& rules, bool cashPayment, std::int64_t cost, std::int32_t volumeMl);
// The ticket to issue from the relay row's next number (0 means 1); next
// becomes the value to store.
std::int32_t TakeLotteryTicket(std::int32_t& next);

// ---- Shift menu ----

// Whether a workstation may open or close its own shift: always on the main
// computer; elsewhere only while the station shift runs, and not when its
// own shift is closed and was the one of this station shift already.
bool CanChangeRelayState(bool mainComputer, bool stationShiftInProgress, bool ownShiftInProgress,
                         std::optional<std::int32_t> ownRelayId, std::int32_t stationRelayId);

// ---- Output block of an auxiliary workstation ----

class TOutputBlockCache {
public:
    // The cached answer when it came less than 500 ms before now.
    std::optional<bool> Get(std::uint32_t nowMs) const;
    void Put(bool blocked, std::uint32_t nowMs);

private:
    bool valid_ = false;
    bool answer_ = false;
    std::uint32_t stamp_ = 0;
};

// IsFuelOutputBlocked on an auxiliary workstation: local reasons 3 and 5
// block at once; else the cache (unless forced) or ask().
bool AuxOutputBlocked(int localReason, bool force, TOutputBlockCache& cache, std::uint32_t nowMs,
                      const std::function<bool()>& ask);

}  // namespace station

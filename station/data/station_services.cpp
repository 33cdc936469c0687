// Used-coupon files, report names and purge, the lottery rule and the
// output-block cache.
#include "station/data/station_services.h"

#include <fnmatch.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace station {

namespace {

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters: 01 02
// 00 00 gives 513. The top byte is widened to unsigned first, as shifting it by 24 could overflow
// int.
std::uint32_t Le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Deflate cannot compress better than about 1032 to 1; anything declaring
// more than that is no honest file and must not make us allocate it.
constexpr std::uint64_t kMaxInflateRatio = 1032;

[[noreturn]] void Corrupted() { throw std::runtime_error("Corrupted used coupons file"); }
[[noreturn]] void ReadError() { throw std::runtime_error("Stream read error"); }

}  // namespace

// Expects the magic, the inflated size as four little-endian bytes, then a zlib stream of 6-byte
// records: a 16-bit and a signed 32-bit value. Whole records reach insert before the final check,
// so a call that ends in ReadError may already have inserted some.
void ReadUsedCoupons(std::string_view file, const std::function<void(std::uint16_t, std::int32_t)>& insert)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < 4 || Le32(bytes) != kUsedCouponMagic)
        Corrupted();
    if (file.size() < 8)
        ReadError();
    const auto declared = static_cast<std::int32_t>(Le32(bytes + 4));
    const std::size_t compressed = file.size() - 8;
    // Has to precede the allocation below. With 10 compressed bytes the largest size accepted is
    // 10 * 1032 + 64 = 10384.
    if (declared < 0 || static_cast<std::uint64_t>(declared) > compressed * kMaxInflateRatio + 64)
        Corrupted();
    std::vector<unsigned char> block(static_cast<std::size_t>(declared));
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("zlib");
    z.next_in = const_cast<unsigned char*>(bytes + 8);
    z.avail_in = static_cast<uInt>(compressed);
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    int rc = Z_OK;
    // Ends once the block is full or inflate returns anything but Z_OK; input that runs out early
    // shows up below as a short block.
    while (z.avail_out > 0 && rc == Z_OK)
        rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = block.size() - z.avail_out;
    inflateEnd(&z);
    std::size_t at = 0;
    for (; at + 6 <= got; at += 6)
        insert(static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8)),
               static_cast<std::int32_t>(Le32(block.data() + at + 2)));
    // A broken stream, a block shorter than declared or a partial record.
    if (got < block.size() || at != got || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR))
        ReadError();
}

// Numbers are kept either per series or per coupon code. A code goes into the upper 16 bits, so
// code 3 gives 196608, beyond the range of a 16-bit series id; code -1 falls back to the series.
std::int32_t CouponNumberingId(std::uint16_t seriesId, std::int32_t couponCode, bool numbersBySeries)
{
    if (couponCode == -1 || numbersBySeries)
        return seriesId;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(couponCode) << 16);
}

std::string MakeReportFileName(const std::string& dataDir, const std::string& suffix, rtl::TDateTime time)
{
    const std::filesystem::path folder = std::filesystem::path(dataDir) / "reports";
    std::error_code ignored;
    // Creates only the last level, so dataDir must exist already; a failure here surfaces when the
    // caller opens the file.
    std::filesystem::create_directory(folder, ignored);
    const rtl::DateParts date = rtl::DecodeDate(time);
    const rtl::TimeParts clock = rtl::DecodeTime(time);
    char name[40];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d-%02d-%02d", date.year, date.month, date.day, clock.hour,
                  clock.minute);
    return (folder / (name + suffix)).string();
}

namespace {

// The saved-report mask; '?' stands for any one character.
bool ReportName(const std::string& name) { return fnmatch("\?\?\?\?-\?\?-\?\?-\?\?-\?\?.*", name.c_str(), FNM_PERIOD) == 0; }

}  // namespace

// Keeps the newest reports and returns how many were deleted: with 10 matching names and keep 7,
// the first 3 go. A keep of zero or less drops every match, and a file that cannot be removed is
// skipped and not counted.
int PurgeOldReports(const std::string& dataDir, int keep)
{
    const std::filesystem::path folder = std::filesystem::path(dataDir) / "reports";
    std::error_code error;
    if (!std::filesystem::is_directory(folder)) {
        std::filesystem::create_directories(folder, error);
        if (error)
            throw std::runtime_error("Unable to create directory " + folder.string() + " [" +
                                     std::to_string(error.value()) + "]");
        return 0;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && ReportName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    if (static_cast<int>(names.size()) < keep)
        return 0;
    // Names start with a zero-padded date and time, so alphabetical order is also oldest first.
    std::sort(names.begin(), names.end());
    int deleted = 0;
    const std::size_t drop = names.size() - static_cast<std::size_t>(std::max(keep, 0));
    for (std::size_t i = 0; i < drop; ++i)
        if (std::filesystem::remove(folder / names[i], error))
            ++deleted;
    return deleted;
}

std::string OutboundDirName(const std::string& dataDir)
{
    const std::filesystem::path folder = std::filesystem::path(dataDir) / "outbox";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("Unable to create directory " + folder.string() + " [" +
                                 std::to_string(error.value()) + "]");
    return folder.string() + "/";
}

// Both thresholds are inclusive: a sale that exactly reaches the sum or the volume earns a ticket.
bool EarnsLotteryTicket(const TLotteryRules& rules, bool cashPayment, std::int64_t cost, std::int32_t volumeMl)
{
    if (!rules.shiftInProgress || !rules.lotteryOn)
        return false;
    if (!cashPayment && !rules.cashlessTickets)
        return false;
    if (rules.bySum)
        return rules.ticketSum <= cost;
    return volumeMl >= rules.volumePerTicketMl;
}

// Zero means no number has been given out yet: the first call returns 1 and leaves next at 2.
std::int32_t TakeLotteryTicket(std::int32_t& next)
{
    const std::int32_t ticket = next == 0 ? 1 : next;
    next = ticket + 1;
    return ticket;
}

std::optional<bool> TOutputBlockCache::Get(std::uint32_t nowMs) const
{
    // An answer stored at 1000 is served up to 1499 and expires at 1500. A clock reading below the
    // stamp, as after the 32-bit counter wraps, counts as a miss.
    if (valid_ && nowMs >= stamp_ && nowMs - stamp_ < 500)
        return answer_;
    return std::nullopt;
}

void TOutputBlockCache::Put(bool blocked, std::uint32_t nowMs)
{
    valid_ = true;
    answer_ = blocked;
    stamp_ = nowMs;
}

// Local reasons 3 and 5 decide at once, without touching the cache or calling ask. With force the
// cached answer is bypassed, yet the fresh one is still stored for later callers.
bool AuxOutputBlocked(int localReason, bool force, TOutputBlockCache& cache, std::uint32_t nowMs,
                      const std::function<bool()>& ask)
{
    if (localReason == 3 || localReason == 5)
        return true;
    if (!force)
        if (const auto cached = cache.Get(nowMs))
            return *cached;
    const bool blocked = ask();
    cache.Put(blocked, nowMs);
    return blocked;
}

// An auxiliary workstation with its own shift open may change it while the station shift runs.
// With none open, it may do so only if its last relay differs from the station's: own 41 against
// station 42 passes, 42 against 42 does not, and an empty own id passes because it equals no
// number.
bool CanChangeRelayState(bool mainComputer, bool stationShiftInProgress, bool ownShiftInProgress,
                         std::optional<std::int32_t> ownRelayId, std::int32_t stationRelayId)
{
    if (mainComputer)
        return true;
    if (!stationShiftInProgress)
        return false;
    // Closed already within this station shift: a second own shift would
    // split the station shift's figures.
    return ownShiftInProgress || ownRelayId != stationRelayId;
}

}  // namespace station

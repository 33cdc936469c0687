// Card activity limits: daily and monthly limits per account and product
// that the station sets in table ActLimits and that override the limits
// written on a client card's purses. A terminal driver asks for them with
// one entry per purse; the loader fills in the limits that apply today.
//
// Entry (15 words per purse, as the driver hands them over):
//   word 0   low byte: purse type
//   word 1   product code
//   word 2   daily limit (replaced when a daily row applies)
//   word 3   monthly limit (replaced for purse types 4 and 5 only)
//   word 4   count of equivalent product codes, then up to ten codes
//
// Rows apply from StartTime on, through EndTime unless it is empty. For one
// product and limit type the row that started last wins; of rows that
// started on that same day, the one that ends first. The query runs on the
// main thread (the caller hands Load over with DoInUI).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TDbAdapter;
}

namespace station {

using TActLimitEntry = std::array<std::uint32_t, 15>;

enum ActLimitType : std::int32_t {
    kActLimitMonthly = 0,
    kActLimitDaily = 1,
};

struct TActLimitRow {
    std::int32_t productCode = 0;
    std::int32_t limitType = 0;
    std::int32_t limitValue = 0;
    rtl::TDateTime startTime;
    bool hasEnd = false;
    rtl::TDateTime endTime;
};

class TActLimitsLoader {
public:
    TActLimitsLoader(std::int32_t accountNumber, std::span<TActLimitEntry> entries)
        : account_(accountNumber), entries_(entries)
    {
    }

    // Reads the account's rows that apply on the day of today (local) and
    // overrides the entries' limits.
    void Load(data::TDbAdapter& adapter, rtl::TDateTime today);
    // The rows newest start first, as Load reads them.
    static std::vector<TActLimitRow> ReadRows(data::TDbAdapter& adapter, std::int32_t accountNumber,
                                              rtl::TDateTime today);
    static bool FindLimit(const std::vector<TActLimitRow>& rows, std::int32_t productCode, std::int32_t limitType,
                          std::int32_t& value);

private:
    std::int32_t account_;
    std::span<TActLimitEntry> entries_;
};

}  // namespace station

/*
 * Replaces the limit words of purse entries with the values stored for one account. Load runs the
 * whole path: ReadRows fetches the account's rows once and keeps those in force on the given day,
 * sorted newest start first, and FindLimit then picks a row for each entry and limit type.
 * FindLimit relies on that sort order, so rows from elsewhere must be sorted the same way. An
 * entry word with no matching row keeps the value it came with.
 */
#include "station/cards/act_limits.h"

#include <algorithm>
#include <cmath>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"

namespace station {

std::vector<TActLimitRow> TActLimitsLoader::ReadRows(data::TDbAdapter& adapter, std::int32_t accountNumber,
                                                     rtl::TDateTime today)
{
    // Days are compared here, not in SQL: a start stored with a time of day
    // still applies from that day on, whatever form the store keeps it in.
    auto rows = adapter.OpenRecordSet(data::FormatSQL(
        "SELECT ProductCode, LimitType, LimitValue, StartTime, EndTime FROM ActLimits WHERE AccountNumber = %d",
        {accountNumber}));
    const double day = std::floor(today.Value());
    std::vector<TActLimitRow> out;
    rows->Rewind();
    while (rows->FetchNext()) {
        TActLimitRow r;
        r.productCode = rows->GetInt(0, 0);
        r.limitType = rows->GetInt(1, 0);
        r.limitValue = rows->GetInt(2, 0);
        r.startTime = rows->GetDateTimeFieldValue(rtl::Variant(3));
        r.hasEnd = !rows->GetFieldIsNull(rtl::Variant(4));
        if (r.hasEnd) r.endTime = rows->GetDateTimeFieldValue(rtl::Variant(4));
        // Both ends count as whole days: with today at 45000.6, a row ending at 45000.0 still
        // applies, and one starting at 45001.0 does not.
        if (std::floor(r.startTime.Value()) > day || (r.hasEnd && std::floor(r.endTime.Value()) < day)) continue;
        out.push_back(r);
    }
    // Newest start first; rows that started together keep the store's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const TActLimitRow& a, const TActLimitRow& b) { return a.startTime > b.startTime; });
    return out;
}

bool TActLimitsLoader::FindLimit(const std::vector<TActLimitRow>& rows, std::int32_t productCode,
                                 std::int32_t limitType, std::int32_t& value)
{
    const TActLimitRow* best = nullptr;
    auto endsEarlier = [](const TActLimitRow& a, const TActLimitRow& b) {
        if (!a.hasEnd) return false;
        return !b.hasEnd || a.endTime < b.endTime;
    };
    for (const TActLimitRow& r : rows) {
        if (r.productCode != productCode || r.limitType != limitType) continue;
        if (!best) {
            // The first match already has the latest start day, so a later row can displace it
            // just by sharing that day and ending sooner. Equal ends keep the row found first.
            best = &r;
        } else if (std::floor(r.startTime.Value()) == std::floor(best->startTime.Value()) && endsEarlier(r, *best)) {
            best = &r;
        }
    }
    if (!best) return false;
    value = best->limitValue;
    return true;
}

void TActLimitsLoader::Load(data::TDbAdapter& adapter, rtl::TDateTime today)
{
    const std::vector<TActLimitRow> rows = ReadRows(adapter, account_, today);
    for (TActLimitEntry& entry : entries_) {
        const auto product = static_cast<std::int32_t>(entry[1]);
        const std::uint8_t purseType = entry[0] & 0xFF;
        std::int32_t value = 0;
        if (FindLimit(rows, product, kActLimitDaily, value)) entry[2] = static_cast<std::uint32_t>(value);
        if ((purseType == 4 || purseType == 5) && FindLimit(rows, product, kActLimitMonthly, value))
            entry[3] = static_cast<std::uint32_t>(value);
    }
}

}  // namespace station

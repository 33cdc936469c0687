// A shop receipt as the benchmarks over a shift of sales record it: the
// check, then one line of each given ware, one piece at its price.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "data/shop/shop_storage.h"
#include "platform/rtl/currency.h"

namespace bench {

// The lines as (ware, price); returns the check's id.
inline std::int32_t RecordBenchReceipt(data::TShopStorage& storage, const data::TCheckRecord& check,
                                       const std::vector<std::pair<std::int32_t, double>>& lines)
{
    const std::int32_t id = storage.RecordCheck(check);
    for (const auto& line : lines) {
        data::TSellRecord sell;
        sell.wsid = check.wsid;
        sell.checkId = id;
        sell.timeStamp = check.checkTime;
        sell.wareCode = line.first;
        sell.amount = 1;
        sell.price = line.second;
        sell.cost = line.second;
        sell.origPrice = rtl::Currency::FromDouble(line.second);
        storage.RecordSell(sell);
    }
    return id;
}

}  // namespace bench

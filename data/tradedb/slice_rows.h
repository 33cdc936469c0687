// The rows of a stock slice on the trade database, deleted in one place:
// the warehouse's slice upkeep and the workstation's shift closing both
// remove slices, and both must remove the items and prices with the slice
// so that no orphan rows are read into a later slice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/datetime.h"

namespace data {
class TShopStorage;
}

namespace data::tradedb {

class ITradeStatements;

// Deletes the slice's items, its prices and its wslices row, in the
// caller's transaction (or each in its own when none is open).
void DeleteSliceRows(ITradeStatements& db, std::int32_t sliceCode);

// The workstation's removal of slices when a shift closes.
class TWareSliceUtils {
public:
    explicit TWareSliceUtils(ITradeStatements& db) : db_(db) {}
    // One transaction; on failure it is rolled back and the error passes on.
    void DeleteSlice(std::int32_t sliceCode);
    // Every slice made after the moment, one transaction per slice.
    void DeleteSlicesCreatedAfter(rtl::TDateTime moment);

private:
    ITradeStatements& db_;
};

// What the main workstation's shift closing does on a shop in the trade
// database, after the shift's report: the slices made since the shift began
// go (they were made over a shift still selling), the shift joins the ware
// statistics, and the warehouse hears "RelayClosed". The shift is closed
// already, so each step's failure is given to log and the next step still
// runs. A shop on the station's desktop tables has none of this.
void CloseShiftInTradeDb(TShopStorage& shop, rtl::TDateTime shiftStart,
                         const std::function<void(const std::string&)>& log);

}  // namespace data::tradedb

// Stock slices: the saved quantity, average self price and retail price of
// every ware at a moment, from which every later stock computation starts
// instead of from the beginning of the data. This unit holds the slice in
// memory (one remainder per ware) and its three tables:
//
//   wslices        code, created_at, name "Срез <code>", is_active
//   wslice_items   slice_code, ware_code, quantity, self_price, is_valid,
//                  invalid_at (NULL), CORRECT_IN_TIME, INCORRECT_AT (NULL)
//   wslice_prices  slice_code, ware_code, retail_price (no row for -1)
//
// A slice is written inactive and made active at the end of the one save
// transaction, so that a half-written slice is never read. An active
// slice's rows never change; a disabled one is rebuilt under its code.
//
// CORRECT_IN_TIME tells the balance sheet whether a ware's remainder stayed
// at or above zero in the replay that made the slice; it is 0 for a ware
// whose remainder went negative.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/rtl/datetime.h"
#include "warehouse/stock/ware_remainder.h"

namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse::stock {

// One ware's remainder within a slice: never a service, no period totals.
class TSliceItem : public TWareRemainder {
public:
    TSliceItem(std::int32_t wareCode, const TRemainderValues& initial)
        : TWareRemainder(TWare{wareCode, 0}, rtl::TDateTime(), initial)
    {
    }
    // The remainder went negative on some line of this replay.
    bool WentNegative() const { return !MinusRemainderDocs().empty(); }
};

class TSlice {
public:
    // The ware's item, made with quantity and prices 0 when it has none.
    TSliceItem& GetRestSliceItem(std::int32_t wareCode);
    const TSliceItem* Find(std::int32_t wareCode) const;
    // The retail price in units of 1/10000, halves to even.
    static std::int64_t GetPrice(const TSliceItem& item);
    // GetPrice / 10000: the price the corrections compare with.
    static double SlicePrice(const TSliceItem& item) { return static_cast<double>(GetPrice(item)) / 10000.0; }
    // No item's last document was invalid.
    bool IsValid() const;

    bool Empty() const { return items_.empty(); }
    std::size_t Count() const { return items_.size(); }
    const std::map<std::int32_t, TSliceItem>& Items() const { return items_; }
    void Clear() { items_.clear(); }

private:
    std::map<std::int32_t, TSliceItem> items_;
};

struct TSliceRef {
    std::int32_t Code = -1;
    rtl::TDateTime Moment{};
};

// The newest active slice strictly before the moment, or code -1 moment 0.
TSliceRef GetNearestSlice(data::tradedb::ITradeStatements& db, rtl::TDateTime moment);
// Reads the slice's items into an empty slice; a ware without a price row
// gets retail price 0. Validity is not read: the replay decides it afresh.
void LoadSliceItems(data::tradedb::ITradeStatements& db, std::int32_t code, TSlice& slice);
// A new slice code from GEN_WSLICES_ID.
std::int32_t NewSliceCode(data::tradedb::ITradeStatements& db);
// Writes the slice under the code (its old rows replaced) in one
// transaction and makes it active; rolls back and raises on failure.
void WriteSlice(data::tradedb::ITradeStatements& db, const TSlice& slice, std::int32_t code, rtl::TDateTime moment);
// Disables every slice made at or after the moment.
void DisableSlicesAfter(data::tradedb::ITradeStatements& db, rtl::TDateTime moment);
// Whether any slice (disabled ones too) lies strictly after the moment.
bool HaveSlicesAfter(data::tradedb::ITradeStatements& db, rtl::TDateTime moment);
// Whether a disabled slice lies at or before the moment.
bool HaveDisabledSlicesUpTo(data::tradedb::ITradeStatements& db, rtl::TDateTime moment);
// The current remainders of the ware table become the slice's, in one
// transaction: every ware to 0 first, then each item's quantity, self price
// and retail price (to 1/10000). quantityColumn is "mainQty" or "amount".
void ApplySliceToCurrentRems(data::tradedb::ITradeStatements& db, const TSlice& slice,
                             const std::string& quantityColumn);

}  // namespace warehouse::stock

/*
 * Builds the per-product rows of the shift pane from the Products table and the forecourt model.
 * Load fixes which products are shown and in what order, then Calculate fills in the figures, and
 * TimerRefresh repeats just that second step. A product added to the table later therefore appears
 * after the next Load.
 */
#include "station/pumppanel/relay_info.h"

#include <algorithm>

#include "core/base/runtime/program_options.h"
#include "devices/pumps/product_state.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace pumppanel {

void TRelayInfo::Load()
{
    rows_.clear();
    // Stations without SortOrder keep the products in code order.
    const db::TDeskRows rows = data_.Connection().Query("SELECT * FROM \"Products\"");
    std::vector<std::pair<std::int32_t, std::int32_t>> order;  // sort order, code
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        const std::int32_t code = r.IntOr("ProductCode", -1);
        order.emplace_back(r.IntOr("SortOrder", code), code);
    }
    // Pairs compare by sort order, then by code, so equal sort orders fall back to code order:
    // (1,7), (3,3), (1,5) gives products 5, 7, 3.
    std::stable_sort(order.begin(), order.end());
    for (const auto& [sortOrder, code] : order) {
        pumps::TProductState* product = data_.Forecourt().products.Find(code);
        if (!product)
            continue;
        TRelayInfoRow row;
        row.productCode = code;
        row.productName = product->ProductName;
        rows_.push_back(row);
    }
    Calculate();
}

void TRelayInfo::Calculate()
{
    for (TRelayInfoRow& row : rows_) {
        // Looked up afresh by code on each pass; a product the model no longer finds keeps its
        // last figures.
        pumps::TProductState* product = data_.Forecourt().products.Find(row.productCode);
        if (!product)
            continue;
        row.price = product->GetPrice();
        row.realization = product->GetPumpsCashVolume();
        row.otherRealization = product->GetPumpsCashlessVolume();
        row.totalRealization = row.realization + row.otherRealization;
        row.realizationCost = product->GetPumpsCashAmount();
        row.remainder = product->ActualRemainder();
    }
}

bool TRelayInfo::TimerRefresh()
{
    if (data_.Shift().opening || data_.Shift().closing)
        return false;
    Calculate();
    return true;
}

bool TRelayInfo::CashColumns() const { return core::CashPaymentsAllowed(); }

}  // namespace pumppanel

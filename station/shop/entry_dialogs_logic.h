// What the small table dialogs of the workstation decide without their
// widgets: the fuel prices of the shift's product rows ("&Цены") and the
// tanks' reserve remainders ("&Резервные остатки"). They read and write the
// station tables directly; the caller then has the data module load what
// changed (TData::LoadProductPrices, TData::LoadTankReserveRemainders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/variant.h"

namespace db {
class IDeskConnection;
}

namespace station {

// One product of the shift: its name and price (Null when none is set).
struct TPriceRow {
    std::int32_t productCode = 0;
    std::string productName;
    rtl::Variant price;
};
// The product rows in product order, with the names of the products table.
std::vector<TPriceRow> ReadPriceRows(db::IDeskConnection& connection);
// A typed price ("," or "." as the separator; empty: none) as the stored
// value: checked and rounded as the shift's rows are (CheckedShiftPrice:
// "Не задана цена.", "Неправильная цена." shown, then a silent abort).
rtl::Currency CheckedTypedPrice(const std::string& typed);
// Writes one product's price.
void StorePrice(db::IDeskConnection& connection, std::int32_t productCode, rtl::Currency price);
// Closing the change mode: the first product still without a price fails
// with "Не задана цена нефтепродукта"; -1 when all have one.
std::int32_t ProductWithoutPrice(const std::vector<TPriceRow>& rows);

// One tank's reserve remainder in litres.
struct TReserveRow {
    std::int32_t tankNo = 0;
    double reserve = 0;
};
std::vector<TReserveRow> ReadReserveRows(db::IDeskConnection& connection);
// A typed reserve: empty is 0; a negative or unreadable value is refused
// with "Неправильное значение лимита" (false, error set).
bool CheckedTypedReserve(const std::string& typed, double& reserve, std::string& error);
// Writes the reserves in one transaction.
void StoreReserves(db::IDeskConnection& connection, const std::vector<TReserveRow>& rows);

}  // namespace station

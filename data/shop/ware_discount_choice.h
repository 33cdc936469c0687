// What the ware discounts window ("Скидки для товаров") shows: the manual
// discounts of the shop's discount set, each with what it applies to, the
// meaning of its kind and its value as the operator reads it. The sale
// window applies the chosen discount itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace station {

class TWareDiscounts;

struct TWareDiscountChoiceRow {
    std::int32_t id = -1;
    std::uint8_t type = 2;  // 0 a ware group, 1 a ware, 2 the receipt sum
    std::string name;
    std::string desc;
    std::string typeMeaning;
    bool isPercent = false;
    double value = 0;
    std::string userFriendlyValue;
};

// "на группу товаров", "на товар", "на сумму чека"; "" for another kind.
std::string WareDiscountTypeMeaning(int type);
// "<value>%" for a percentage, else the value as money and the currency.
std::string WareDiscountValueText(bool isPercent, double value);

// The name of a group (type 0) or ware (type 1) by code; "" when unknown.
using TWareNameLookup = std::function<std::string(int type, std::int32_t code)>;
// The manual discounts of the set, in its order.
std::vector<TWareDiscountChoiceRow> ManualWareDiscountRows(TWareDiscounts& discounts, const TWareNameLookup& names);
// The row of a discount id; 0 (the first) when absent.
int PreselectWareDiscount(const std::vector<TWareDiscountChoiceRow>& rows, std::int32_t id);
// The station's names: "SELECT groupName FROM wareGroups WHERE groupCode = "
// and "SELECT name FROM wares WHERE code = " over the process's adapter.
TWareNameLookup StationWareNames();

}  // namespace station

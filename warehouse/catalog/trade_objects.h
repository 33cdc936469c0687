// The trade objects dictionary ("Торговые объекты"): the stations, shops
// and warehouses this one exchanges goods and documents with, each with a
// code, a type and a name. The window only shows them; configuration
// installation fills the table.
//
// A trade database made without the column ObjType (the schema source
// makes TradeObjs without one) lists its objects with no type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace data {
class TWarehouseDbm;
}

namespace warehouse {

inline constexpr const char* kTradeObjectsCaption = "Торговые объекты";

// The type's name, empty for a type outside 0 to 8 or none.
std::string TradeObjectTypeName(const rtl::Variant& objType);
// The type list, by type number 0 to 8.
const std::vector<std::string>& TradeObjectTypeNames();

struct TTradeObjectRow {
    std::int32_t code = 0;
    rtl::Variant objType;  // Null: none
    std::string name;
};

// Every row of TradeObjs by code.
std::vector<TTradeObjectRow> ReadTradeObjects(data::TWarehouseDbm& dbm);

// The grid's columns: field and title, in order.
struct TTradeObjectColumn {
    const char* field;
    const char* title;
};
inline constexpr TTradeObjectColumn kTradeObjectColumns[] = {
    {"code", "Код"}, {"objType", "Тип объекта (код)"}, {"name", "Наименование"}, {"ObjTypeName", "Тип объекта"}};

// The navigator's buttons: first, previous, next, last and refresh.
TNavButtons TradeObjectsNavigator();

}  // namespace warehouse

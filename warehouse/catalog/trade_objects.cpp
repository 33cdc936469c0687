#include "warehouse/catalog/trade_objects.h"

#include "data/modules/warehouse_dbm.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace catalog_values;

}  // namespace

const std::vector<std::string>& TradeObjectTypeNames()
{
    // "АЗC и магазин" is written with the Latin C, as the stations show it.
    static const std::vector<std::string> names{
        "АЗС",        "АЗC и магазин",          "Склад",          "Магазин", "Терминал самообслуживания",
        "<не задано>", "Контроллер технологического оборудования", "Терминал карт", "Пункт налива нефтебазы"};
    return names;
}

std::string TradeObjectTypeName(const Variant& objType)
{
    if (Absent(objType))
        return {};
    const std::int32_t type = rtl::VarToInt(objType);
    const auto& names = TradeObjectTypeNames();
    return type >= 0 && type < static_cast<std::int32_t>(names.size()) ? names[static_cast<std::size_t>(type)]
                                                                         : std::string();
}

std::vector<TTradeObjectRow> ReadTradeObjects(data::TWarehouseDbm& dbm)
{
    const bool kinds = dbm.FieldExists("TradeObjs", "ObjType");
    const db::TDeskRows rows = dbm.SelectRowsFb(kinds ? "SELECT Code, ObjType, Name FROM TradeObjs ORDER BY Code"
                                                      : "SELECT Code, CAST(NULL AS INTEGER), Name FROM TradeObjs ORDER BY Code",
                                                {});
    std::vector<TTradeObjectRow> objects;
    for (const auto& r : rows.Rows)
        objects.push_back({Absent(r[0]) ? 0 : rtl::VarToInt(r[0]), Absent(r[1]) ? Variant() : r[1],
                           Absent(r[2]) ? std::string() : rtl::VarToStr(r[2])});
    return objects;
}

TNavButtons TradeObjectsNavigator()
{
    using B = TNavButton;
    return {B::First, B::Prior, B::Next, B::Last, B::Refresh};
}

}  // namespace warehouse

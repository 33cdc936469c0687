#include "data/shop/ware_discount_choice.h"

#include "core/base/money/utils_money.h"
#include "data/db/db_adapter.h"
#include "data/shop/ware_discounts.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace station {

std::string WareDiscountTypeMeaning(int type)
{
    switch (type) {
    case 0:
        return "на группу товаров";
    case 1:
        return "на товар";
    case 2:
        return "на сумму чека";
    default:
        return "";
    }
}

std::string WareDiscountValueText(bool isPercent, double value)
{
    if (isPercent)
        return rtl::FormatFloat("0.##", value) + "%";
    return core::utils::CurrStr(rtl::Currency::FromDouble(value), false) + " " + rtl::DefaultFormatSettings().currencyString;
}

std::vector<TWareDiscountChoiceRow> ManualWareDiscountRows(TWareDiscounts& discounts, const TWareNameLookup& names)
{
    std::vector<TWareDiscountChoiceRow> rows;
    discounts.EnsureLoaded();
    for (std::int32_t i = 0; i < discounts.Count(); ++i) {
        const TWareDiscount* d = discounts.GetAt(i);
        if (!d || !d->manual)
            continue;
        TWareDiscountChoiceRow row;
        row.id = d->id;
        row.type = d->kind;
        row.name = d->name;
        row.isPercent = d->isPercent;
        row.value = d->value;
        if (d->kind == 0)
            row.desc = "группа: " + (names ? names(0, d->appliedCode) : std::string());
        else if (d->kind == 1)
            row.desc = "товар: " + (names ? names(1, d->appliedCode) : std::string());
        row.typeMeaning = WareDiscountTypeMeaning(d->kind);
        row.userFriendlyValue = WareDiscountValueText(d->isPercent, d->value);
        rows.push_back(std::move(row));
    }
    return rows;
}

int PreselectWareDiscount(const std::vector<TWareDiscountChoiceRow>& rows, std::int32_t id)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return static_cast<int>(i);
    return 0;
}

TWareNameLookup StationWareNames()
{
    return [](int type, std::int32_t code) {
        rtl::Variant v;
        if (type == 0)
            data::dbx::SelectValue("SELECT groupName FROM wareGroups WHERE groupCode = " + std::to_string(code), v);
        else
            data::dbx::SelectValue("SELECT name FROM wares WHERE code = " + std::to_string(code), v);
        return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
    };
}

}  // namespace station

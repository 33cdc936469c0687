/*
 * Converts between the price display's parameter string and an editable table with one row per
 * product. LoadParams rebuilds the rows from the product list given to the constructor, and
 * SaveParams turns the rows back into a string. The string refers to a product by its ordinal in
 * that list, not by its code, so loading and saving must see the same order.
 */
#include "configurator/app/price_display_params.h"

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

std::vector<TDisplayProduct> PriceDisplayProducts()
{
    std::vector<TDisplayProduct> out;
    std::unique_ptr<data::TArrayRecordSet> rs = data::dbx::OpenRecordSet(
        "SELECT ProductCode, ProductName FROM products p WHERE EXISTS "
        "(SELECT ProductCode FROM tanks t WHERE t.ProductCode = p.ProductCode) ORDER BY ProductCode");
    // No record set gives an empty list, just as a query without matches does.
    if (!rs)
        return out;
    for (std::int32_t i = 0; i < rs->GetRowCount(); ++i) {
        const rtl::Variant code = rs->GetRowFieldByIndexOrName(i, rtl::Variant(0));
        const rtl::Variant name = rs->GetRowFieldByIndexOrName(i, rtl::Variant(1));
        out.push_back({rtl::VarToInt(code), name.IsNull() ? std::string() : rtl::text::Trim(rtl::VarToStr(name))});
    }
    return out;
}

void TPriceDisplayParams::LoadParams(const std::string& params)
{
    const serial::TParametersString s{params};
    type = s.HasParam("ТКЦ2") ? TPriceDisplayType::Tkc2
           : s.HasParam("ТКЦ4") ? TPriceDisplayType::Tkc4
                                : TPriceDisplayType::Tkc1;
    noDateTime = s.HasParam("ndt");
    rows.clear();
    std::int32_t position = 0;
    for (const TDisplayProduct& p : products_) {
        ++position;
        // Without a matching entry the product's own position serves as its group. Otherwise the
        // lowest matching group wins: "n3:1" puts the first product in group 3. The default -1
        // matches nothing, since positions start at 1.
        std::int32_t group = position;
        for (std::int32_t g = 1; g <= 10; ++g)
            if (s.HasParam("n" + std::to_string(g)) && s.GetIntParam("n" + std::to_string(g), -1) == position) {
                group = g;
                break;
            }
        const bool mark = type == TPriceDisplayType::Tkc4 && s.HasParam("*" + std::to_string(group));
        rows.push_back({group, p.code, p.name, mark});
    }
}

std::string TPriceDisplayParams::SaveParams() const
{
    std::string out = type == TPriceDisplayType::Tkc2 ? "ТКЦ2" : type == TPriceDisplayType::Tkc4 ? "ТКЦ4" : "";
    if (noDateTime)
        out += out.empty() ? "ndt" : ";ndt";
    std::int32_t counter = 0;
    for (const TPriceDisplayRow& r : rows) {
        // The position written is the row's place in the table, so rows must stay in product
        // order: a first row with group 3 becomes "n3:1".
        ++counter;
        if (!out.empty())
            out += ";";
        out += "n" + std::to_string(r.group) + ":" + std::to_string(counter);
        if (type == TPriceDisplayType::Tkc4 && r.mark)
            out += ";*" + std::to_string(r.group);
    }
    return out;
}

}  // namespace configurator

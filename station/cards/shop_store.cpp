// The shop storage port over a database adapter (see shop_store.h).
#include "station/cards/shop_store.h"

#include "platform/rtl/variant_convert.h"

namespace station {

// Runs SQL text through the database adapter and builds the single-value and name lookups on top
// of its record sets.
std::unique_ptr<data::TArrayRecordSet> TAdapterShopStore::OpenRecordSet(std::string_view sql)
{
    return adapter_.OpenRecordSet(sql);
}

void TAdapterShopStore::ExecSQL(std::string_view sql) { adapter_.ExecSQL(sql); }

// No row, or a row without fields, gives an empty Variant, which the name lookups must tell apart
// from text.
rtl::Variant TAdapterShopStore::SelectValue(std::string_view sql)
{
    std::unique_ptr<data::TArrayRecordSet> rows = adapter_.OpenRecordSet(sql);
    rows->Rewind();
    if (!rows->FetchNext() || rows->GetFieldCount() == 0) return {};
    // The field is picked by its index, so only the first column of the first row counts.
    return rows->GetFieldValue(rtl::Variant(0));
}

std::string TAdapterShopStore::GetWareGroupName(std::int32_t groupCode)
{
    const rtl::Variant v = SelectValue("SELECT name FROM wareGroups WHERE groupCode = " + std::to_string(groupCode));
    // An unknown code and a NULL name both end as an empty string.
    return v.IsEmpty() || v.IsNull() ? std::string() : rtl::VarToStr(v);
}

std::string TAdapterShopStore::GetWareName(std::int32_t wareCode)
{
    const rtl::Variant v = SelectValue("SELECT name FROM wares WHERE code = " + std::to_string(wareCode));
    return v.IsEmpty() || v.IsNull() ? std::string() : rtl::VarToStr(v);
}

}  // namespace station

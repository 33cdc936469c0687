/*
 * Carries shop queries over to the storage behind a reference, so that storage must outlive the
 * store. SQL arrives as a view and is copied into a string for each call. Selects come back as an
 * in-memory record set that the caller owns.
 */
#include "data/shop/shop_store.h"

#include "data/shop/shop_storage.h"
#include "platform/rtl/variant_convert.h"

namespace station {

// Both lists are emptied, so a caller that reuses its vectors does not keep the rows of an earlier
// load.
void IShopStore::LoadSoldWares(std::vector<data::TSoldGroupRow>& groups, std::vector<data::TSoldWareRow>& wares)
{
    groups.clear();
    wares.clear();
}

void TShopStorageStore::LoadSoldWares(std::vector<data::TSoldGroupRow>& groups,
                                      std::vector<data::TSoldWareRow>& wares)
{
    storage_.LoadSoldWares(groups, wares);
}

bool TShopStorageStore::UsesFB() { return storage_.UsesFB(); }

std::unique_ptr<data::TArrayRecordSet> TShopStorageStore::OpenRecordSet(std::string_view sql)
{
    // The rows move into the set: a catalogue select brings a row per ware.
    db::TDeskRows rows = storage_.OpenRecordSet(std::string(sql));
    auto set = std::make_unique<data::TArrayRecordSet>(std::move(rows.Columns), std::move(rows.Rows));
    set->Rewind();
    return set;
}

void TShopStorageStore::ExecSQL(std::string_view sql) { storage_.ExecSQL(std::string(sql)); }

rtl::Variant TShopStorageStore::SelectValue(std::string_view sql) { return storage_.SelectValue(std::string(sql)); }

std::string TShopStorageStore::ConvertBooleanForSQL(bool value) { return storage_.ConvertBooleanForSQL(value); }

std::string TShopStorageStore::GetWareGroupName(std::int32_t groupCode) { return storage_.GetWareGroupName(groupCode); }

std::string TShopStorageStore::GetWareName(std::int32_t wareCode)
{
    // The code is bound as a parameter, not joined into the text.
    const rtl::Variant v = storage_.SelectValue("SELECT Name FROM Wares WHERE Code = ?", {rtl::Variant(wareCode)});
    // A NULL name and a missing ware both give an empty string.
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

}  // namespace station

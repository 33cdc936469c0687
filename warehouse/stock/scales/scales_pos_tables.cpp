/*
 * Reads and edits the WaresScalesPos rows directly through the adapter, each call running its own
 * statements and keeping no copy of the list.
 */
#include "warehouse/stock/scales/scales_pos_tables.h"

#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

TScalesPosTables::TScalesPosTables(data::TShopStorageAdapter& db, std::function<std::int32_t()> nextId)
    : db_(db), nextId_(std::move(nextId))
{
}

std::vector<TScalesPosTable> TScalesPosTables::List()
{
    std::vector<TScalesPosTable> tables;
    for (const auto& r : db_.Query("SELECT Id, tableName FROM WaresScalesPos ORDER BY Id").Rows) {
        TScalesPosTable t;
        t.id = rtl::VarToInt(r[0]);
        // A null name, like an empty one, becomes an empty string.
        t.name = r[1].IsNull() || r[1].IsEmpty() ? std::string() : rtl::VarToStr(r[1]);
        tables.push_back(std::move(t));
    }
    return tables;
}

std::int32_t TScalesPosTables::Insert()
{
    std::int32_t id = 0;
    if (nextId_) {
        id = nextId_();
    } else {
        // RDB$DATABASE holds one row, so GEN_ID advances the generator exactly once and one id
        // comes back.
        const auto rows = db_.Query("SELECT GEN_ID(ScalesPosTableGen, 1) FROM RDB$DATABASE");
        id = rtl::VarToInt(rows.Rows.at(0).at(0));
    }
    db_.Exec("INSERT INTO WaresScalesPos (Id, tableName) VALUES (?, ?)", {id, std::string()});
    return id;
}

void TScalesPosTables::Rename(std::int32_t id, const std::string& name)
{
    // Cut before the update, so a 40-character name is stored as its first 32 characters.
    db_.Exec("UPDATE WaresScalesPos SET tableName = ? WHERE Id = ?", {rtl::text::Left(name, 32), id});
}

}  // namespace warehouse

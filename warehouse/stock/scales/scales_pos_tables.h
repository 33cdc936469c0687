// The tables of ware positions (WaresScalesPos) as the window "Таблицы
// позиций товаров в весах" (TWaresScalesPosFrm) edits them: the list, a new
// table numbered from the generator, its name typed in the grid.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace data {
class TShopStorageAdapter;
}

namespace warehouse {

struct TScalesPosTable {
    std::int32_t id = 0;
    std::string name;
};

class TScalesPosTables {
public:
    // nextId: the table id generator; empty: ScalesPosTableGen of the
    // trade database.
    explicit TScalesPosTables(data::TShopStorageAdapter& db, std::function<std::int32_t()> nextId = {});

    std::vector<TScalesPosTable> List();
    // A new table without a name; its id.
    std::int32_t Insert();
    // The name as typed, cut to the column's 32 characters.
    void Rename(std::int32_t id, const std::string& name);

private:
    data::TShopStorageAdapter& db_;
    std::function<std::int32_t()> nextId_;
};

}  // namespace warehouse

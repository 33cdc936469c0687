// The shop storage as the warehouse program builds it: on its Firebird
// trade database only, with the warehouse's tolerances (shop_storage.h)
// and the operations its documents, catalogue and reports add.
#pragma once

#include <cstdint>
#include <string>

#include "data/shop/shop_storage.h"

namespace data {

class TibcDatabase;

class TWarehouseShopStorage final : public TShopStorage {
public:
    // The database is not owned; the storage is initialised at once.
    explicit TWarehouseShopStorage(TibcDatabase& database);

    // A service with bundle components.
    bool IsWareABundling(std::int32_t code);
    // The values of column ("WareCode" or "base_group_code") above 0 in the
    // group's mapping rows, joined with ";".
    std::string GetAltGroupsMapping(const std::string& column, std::int32_t altGroup);
    bool IsWareIncomeForbidden(std::int32_t code);
    // The nearest non-zero tax system from the group up; 0 when none.
    std::uint8_t GetGroupTaxSystem(std::int32_t group);
    // Raises each document line generator to the largest code of its
    // tables when it is behind.
    void CheckCodeGenerators();
};

}  // namespace data

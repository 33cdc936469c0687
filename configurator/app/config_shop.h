// The configurator's shop storage: the data module opens it as it is
// created, over the installation's Firebird trade database when the
// installation has its Firebird settings, else over the station's own shop
// tables; the database initialisation empties the shop's operational data
// through it.
//
// Before changing this, know:
//  1. A storage that fails to open is shown and the configurator goes on
//     without it: nothing of the shop is cleared then, and the shop pages
//     work on the station's tables.
//  2. Clearing goes on past a table that fails (a table this store lacks):
//     each failure is one log line under "APP". Only the stock reset of the
//     wares stops the initialisation, as the station tables' steps do.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace data {
class TShopStorage;
}

namespace configurator {

// Opens the storage (over Firebird when firebirdSettings); a failure raises
// the storage's own text ("Не удалось проинициализировать модуль работы с
// магазином" and the reason).
void OpenConfigShopStorage(data::TShopStorage& shop, bool firebirdSettings);

// The shop tables the initialisation empties, in their order: the trade
// database adds its slices, bill history and card and discount sales.
std::vector<std::string> ShopTablesToClear(bool firebird);

// The shop's part of the database initialisation, through the storage:
// the trade counters and the wares' stock and new prices reset, the
// operational tables emptied, the wares' prices cleared. processMessages
// runs after each table. Nothing happens when the storage is not open.
void ClearShopStorageTables(data::TShopStorage& shop, const std::function<void()>& processMessages);

}  // namespace configurator

// The statement account a shop sale is paid from, as the sale's statement
// step debits it: an account of the station data module's list accounts.
// Without it a sale paid by statement would be recorded under the
// account's payment code while the account was never debited.
#pragma once

#include <cstdint>
#include <memory>

#include "station/shop/shop_state_handlers.h"

namespace station {

class TData;

// The account of a statement payment code (0x20000000 + number); null for
// another code or a number the station does not know.
std::unique_ptr<IShopAccount> StationShopAccount(TData& data, std::int32_t paymentType);

}  // namespace station

// The display names of payment types in the warehouse program's reports
// and journals. The special codes and the list, LNR and coupon ranges are
// the event stream's (data/events/payment_types.h); only the coupon names
// come from the station's Coupons table, through the lookup the caller
// passes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace warehouse {

// The name of a coupon row by its id; nullopt when there is no such row.
using TCouponNameLookup = std::function<std::optional<std::string>(std::int32_t id)>;

std::string PaymentName(std::int32_t paymentType, const TCouponNameLookup& couponName);

}  // namespace warehouse

// What the sale journals ask of the payment change dialog: the payment a
// sale is changed to, coming in with the sale's own. The dialog itself
// (its payment list, statement accounts and coupon numbers) belongs to the
// payment windows; the journals reach it through one callback of this
// shape, absent until the window layer gives it.
#pragma once

#include <cstdint>
#include <string>

namespace station {

struct TPaymentChoice {
    std::int32_t paymentType = 0;
    std::string waybillNumber;
};

}  // namespace station

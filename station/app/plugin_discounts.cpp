/*
 * Passes the figures of a fuel order on to the plug-in manager in the types it takes, and hands
 * back the discounts or the answer it gives. No state is kept between calls.
 */
#include "station/app/plugin_discounts.h"

#include <limits>

#include "devices/terminals/shared/discount.h"
#include "station/plugins/plugin_manager.h"

namespace station {

void TPluginDiscounts::QuantityDiscounts(std::int32_t productCode, std::int64_t ml, rtl::Currency price,
                                         terminals::IDiscountList& list)
{
    if (!plugins_.HasDiscountByQty())
        return;
    // The plug-ins take the quantity as a 32-bit count of millilitres.
    const std::int64_t top = std::numeric_limits<std::int32_t>::max();
    // Clamped, because a bare cast would change the value: 3000000000 ml becomes 2147483647 and a
    // negative quantity becomes 0.
    const auto quantity = static_cast<std::int32_t>(ml < 0 ? 0 : ml > top ? top : ml);
    for (const TPluginDiscount& d : plugins_.GetDiscountByQty(productCode, quantity, price.Raw()))
        list.AddNew(d.type, kPluginDiscountKind, d.value, nullptr);
}

bool TPluginDiscounts::StartingPrepayJob(pumps::TPrepayJobCheck& order)
{
    const double price = order.price.ToDouble();
    // The dose goes out in litres, 20000 ml as 20.0. The price goes out twice, before and after
    // the order's discount.
    return plugins_.StartingPrepayJob(order.paymentKind, order.productCode, order.tankNo, order.fpNo, order.pumpNo,
                                      order.dose / 1000.0, order.amount.ToDouble(), price,
                                      (order.price - order.discount).ToDouble(), order.couponCount, order.accountId,
                                      order.pluginText);
}

}  // namespace station

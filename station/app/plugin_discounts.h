// The plug-ins as the forecourt asks them about a fuel order: their
// quantity discounts while an order's discounts are calculated, and their
// word on a prepaid order before it starts (they may refuse it, book it to
// an account, count coupons and add a line for the receipt). Both go to the
// loaded plug-ins of the plug-in manager; the station sets it as the
// forecourt's plug-ins while they are loaded.
#pragma once

#include <cstdint>

#include "devices/pumps/forecourt_services.h"

namespace station {

class TRudPluginManager;

// The source code of a discount a plug-in gave.
inline constexpr std::uint8_t kPluginDiscountKind = 6;

class TPluginDiscounts final : public pumps::IPluginDiscounts {
public:
    explicit TPluginDiscounts(TRudPluginManager& plugins) : plugins_(plugins) {}

    // Every plug-in's non-zero answer joins the list.
    void QuantityDiscounts(std::int32_t productCode, std::int64_t ml, rtl::Currency price,
                           terminals::IDiscountList& list) override;
    bool StartingPrepayJob(pumps::TPrepayJobCheck& order) override;

private:
    TRudPluginManager& plugins_;
};

}  // namespace station

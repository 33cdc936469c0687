// The station data module behind the pump views: defaults, dose limits and
// rounding from the station configuration, the shift from the relay state,
// the fuel output block from the data module's rule, the fiscal register
// from the forecourt's services and the payment types' receipts from the
// station's payment rules.
#pragma once

#include "station/pumppanel/pump_view_ports.h"

namespace station {
class TData;
}

namespace pumppanel {

class TDataViewStation : public IPumpViewStation {
public:
    // Reads the configuration row once.
    explicit TDataViewStation(station::TData& data);
    std::int32_t DefaultPaymentType() override;
    // No card payment or terminal goes with the station's default payment.
    std::int32_t DefaultPaymentSubId() override;
    std::int32_t MaxDoseMl() override { return maxDoseMl_; }
    std::int32_t MinStartDoseMl() override { return minStartMl_; }
    std::uint8_t DoseRoundType() override;
    bool ShiftOpen() override;
    bool RegisterPresent() override;
    bool PrintedOnRegister(std::int32_t paymentType) override;
    std::int32_t CurrencyDecimals() override;
    bool LoadingPoint() override;
    bool OutputBlocked(bool force) override;
    bool AdminMode() override;

private:
    station::TData& data_;
    std::int32_t maxDoseMl_ = 0, minStartMl_ = 0;
};

}  // namespace pumppanel

#include "station/pumppanel/pump_view_station.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/money/ucy.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/forecourt_services.h"
#include "station/data/station_data.h"

namespace pumppanel {

TDataViewStation::TDataViewStation(station::TData& data) : data_(data)
{
    // Each limit on its own: a database without one of the fields still
    // gets the other, and no limit rather than no views.
    auto field = [&](const char* name) -> rtl::Variant {
        try {
            const db::TDeskRows rows = data_.Connection().Query(std::string("SELECT \"") + name + "\" FROM \"afscfg\"");
            if (!rows.Rows.empty()) return rows.Rows.front()[0];
        } catch (const std::exception&) {
        }
        return {};
    };
    const rtl::Variant maxDigits = field("MaxDozeDigits"), minStart = field("MinStartDoze");
    // Litres as millilitres; a limit beyond the 32-bit millilitre range
    // limits nothing a pump could give.
    if (!rtl::VarIsNull(maxDigits) && !maxDigits.IsEmpty())
        maxDoseMl_ = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{rtl::VarToInt(maxDigits)} * 1000, 0, INT32_MAX));
    if (!rtl::VarIsNull(minStart) && !minStart.IsEmpty())
        minStartMl_ = static_cast<std::int32_t>(std::llround(rtl::VarToDouble(minStart) * 1000));
}

// The payment the start of work settled (cash where cash is taken).
std::int32_t TDataViewStation::DefaultPaymentType() { return data_.DefaultPayment().type; }
std::int32_t TDataViewStation::DefaultPaymentSubId() { return data_.DefaultPayment().subId; }
std::uint8_t TDataViewStation::DoseRoundType() { return static_cast<std::uint8_t>(data_.GetDozeRoundType()); }
bool TDataViewStation::ShiftOpen() { return data_.Forecourt().site.shiftOpen; }
bool TDataViewStation::LoadingPoint() { return data_.Forecourt().site.workplaceType == 8; }
bool TDataViewStation::OutputBlocked(bool force) { return data_.IsFuelOutputBlocked(force); }
bool TDataViewStation::RegisterPresent() { return pumps::FiscalOf(data_.Forecourt().services).Present(); }

bool TDataViewStation::PrintedOnRegister(std::int32_t paymentType)
{
    // Non-cash sales go on a receipt only on a register that prints them
    // (capability 0x10); without a register that is cash alone.
    pumps::IFiscalRegister& fiscal = pumps::FiscalOf(data_.Forecourt().services);
    const bool nonCashReceipts = fiscal.Present() && fiscal.Capability(4);
    return data_.PaymentRules().IsFiscalPaymentType(paymentType, -1, nonCashReceipts);
}

std::int32_t TDataViewStation::CurrencyDecimals() { return core::ucy::CurrencyDecimals(); }

bool TDataViewStation::AdminMode() { return data_.Forecourt().site.adminMode; }

}  // namespace pumppanel

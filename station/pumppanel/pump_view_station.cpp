#include "station/pumppanel/pump_view_station.h"

#include <cmath>

#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "station/data/station_data.h"

namespace pumppanel {

TDataViewStation::TDataViewStation(station::TData& data) : data_(data)
{
    const db::TDeskRows rows = data_.Connection().Query("SELECT \"MaxDozeDigits\", \"MinStartDoze\" FROM \"afscfg\"");
    if (!rows.Rows.empty()) {
        const auto& row = rows.Rows.front();
        if (!rtl::VarIsNull(row[0])) maxDoseMl_ = std::max(0, rtl::VarToInt(row[0])) * 1000;
        if (!rtl::VarIsNull(row[1])) minStartMl_ = static_cast<std::int32_t>(std::llround(rtl::VarToDouble(row[1]) * 1000));
    }
}

std::int32_t TDataViewStation::DefaultPaymentType() { return data_.GetDefaultListPaymentType(); }
std::uint8_t TDataViewStation::DoseRoundType() { return static_cast<std::uint8_t>(data_.GetDozeRoundType()); }
bool TDataViewStation::ShiftOpen() { return data_.Forecourt().site.shiftOpen; }
bool TDataViewStation::LoadingPoint() { return data_.Forecourt().site.workplaceType == 8; }
bool TDataViewStation::AdminMode() { return data_.Forecourt().site.adminMode; }

}  // namespace pumppanel

// What the station's report functions and journal reports read of the
// running workstation: the station database, its number, the forecourt
// model's named properties and calibration tables, and the payment names
// its card terminals declare. The program builds them once at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/reports/report_functions.h"
#include "platform/rtl/variant.h"

namespace pumps {
class TForecourt;
}

namespace station {
class TCardReaderManager;
class TData;
}

namespace station::ev {

// The named property of a tank (by number), pump (by identifier) or product
// (by code) as the model gives it ("<UNKNOWN PROP:name>" for a name it does
// not know); nullopt when the model has no such object.
std::optional<rtl::Variant> ForecourtProperty(pumps::TForecourt& forecourt, TModelObjectKind kind, std::int32_t id,
                                              const std::string& prop);

// The volume of a tank's level by its calibration table; false when the
// model has no such tank or the tank no table.
bool ForecourtTankTableVolume(pumps::TForecourt& forecourt, std::int32_t tankNo, double level, double& litres);

// The report functions' services over the station data module and the
// card transaction manager (null without one). The shop storage, the ware
// properties and the ware gain have no source at this workstation yet and
// read as absent.
TRudReportServices StationReportServices(TData& data, TCardReaderManager* cards);

}  // namespace station::ev

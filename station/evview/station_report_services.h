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

namespace data {
class TShopStorage;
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

// The report functions' services over the station data module, the card
// transaction manager (null without one) and the shop storage (null while
// there is none; an uninitialised one reads as none): the ware properties
// come from the shop storage, the ware gain is the shift's shop cash sales.
TRudReportServices StationReportServices(TData& data, TCardReaderManager* cards, data::TShopStorage* shop = nullptr);

}  // namespace station::ev

// The inventory report ("SchedFuelInv"): a row a tank with its measured
// and book figures, from the template file of that name when the station
// has one, else from our built-in layout. The report made at OK is kept as
// "LastFuelInv.frp" so it can be shown again.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/datetime.h"

namespace report {
struct TPreparedReport;
}

namespace logistics {

class TFuelInventory;

inline constexpr const char* kFuelInventoryTemplate = "SchedFuelInv";
// The source the template reads the rows from.
inline constexpr const char* kFuelInventorySource = "mtFuelInv";

// "LastFuelInv.frp" in the folder "reports" of the data folder.
std::string GetLastFuelInvReportPath();

// The report over the inventory's rows as they stand (calculated first by
// the caller); the station's name and the time as report variables.
std::unique_ptr<report::TPreparedReport> PrepareFuelInventoryReport(const TFuelInventory& inventory,
                                                                    const std::string& stationName,
                                                                    rtl::TDateTime when);

// Writes the prepared report to path: the folder made when missing, the
// old file gone first. False with the reason when it cannot be written;
// no partial file is left.
bool SaveFuelInventoryReport(const report::TPreparedReport& prepared, const std::string& path, std::string& error);

}  // namespace logistics

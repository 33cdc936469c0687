// What the overflows window shows besides its grid: the total cost of the
// shift's overflows and the title its report button gives the overflows
// report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace station::reports {

// The sum of the pumps' overflow costs, as money with the currency sign.
std::string TotalOverflowCostText(const std::vector<rtl::Currency>& costs);

// "<station> - Отчет по переливам за период с <start> по <end>": the end is
// now while the shift is open, else the shift's end.
std::string OverflowReportTitle(const std::string& stationName, rtl::TDateTime start,
                                std::optional<rtl::TDateTime> end, bool shiftOpen, rtl::TDateTime now);

}  // namespace station::reports

/*
 * Formats the overflow total and the report title from values the caller passes in, keeping no
 * state.
 */
#include "station/reports/overflows_logic.h"

#include "core/base/money/utils_money.h"
#include "platform/rtl/format_datetime.h"

namespace station::reports {

std::string TotalOverflowCostText(const std::vector<rtl::Currency>& costs)
{
    rtl::Currency total;
    for (const rtl::Currency& c : costs)
        total += c;
    return core::utils::CurrStr(total, true);
}

std::string OverflowReportTitle(const std::string& stationName, rtl::TDateTime start,
                                std::optional<rtl::TDateTime> end, bool shiftOpen, rtl::TDateTime now)
{
    // An open shift ignores any end passed in; a closed one without an end also runs up to now.
    const rtl::TDateTime last = shiftOpen || !end ? now : *end;
    return stationName + " - Отчет по переливам за период с " + rtl::FormatDateTime("dd/mm/yyyy hh:nn", start) +
           " по " + rtl::FormatDateTime("dd/mm/yyyy hh:nn", last);
}

}  // namespace station::reports

// The built-in layout of the shift report ("ShiftReport"): the shift row,
// the tanks' figures, the pump counters and the sales by product and
// payment type, over the statistics tables the data module keeps up to
// date. A template file of that name in the reports folder replaces it.
#pragma once

namespace station {

inline constexpr char kShiftReportName[] = "ShiftReport";

// Registers the layout with the report layer (once; later calls do nothing).
void RegisterShiftReportLayout();

}  // namespace station

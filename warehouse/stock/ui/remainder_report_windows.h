// The report periods and the stock remainder reports over the program's
// data module: the period dialogs' environment, the one set of remainder
// reports, the remainders settings window and the main menu's remainder
// items.
#pragma once

#include "warehouse/shell/ui/program_menu_entries.h"
#include "warehouse/stock/report_periods.h"

namespace warehouse {

namespace stock {
class TRemainderReports;
}

// The period dialogs over the data module, the station's open shift and
// the shared period dialog.
stock::TReportPeriodHost ProgramReportPeriodHost();
// The remainder reports over the data module; null before its storage.
stock::TRemainderReports* ProgramRemainderReports();
// "Остатки товаров": the settings window, which starts the report.
void ShowRemReportSettings();
// The main menu's remainder items; the context's services build a report's
// missing slices.
void RegisterRemainderMenuEntries(const TProgramMenuContext& context);

}  // namespace warehouse

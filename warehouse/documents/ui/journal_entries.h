// The documents room's part of the running program: the journal window
// for the menu's journal items, the slice building, slices list and
// period closing items, the viewers of kinds 8 and 9 (the closed and the
// current shifts' sales), and the journal's host over the data module.
#pragma once

#include <functional>

#include "warehouse/documents/slice_forms_logic.h"
#include "warehouse/documents/ui/doc_journal_window.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {

// The journal window's context over the program's data module.
TJournalWindowContext JournalWindowContext(const TProgramMenuContext& context);
// The slice forms' host over the program's data module and slice service.
TSliceFormsHost SliceFormsHost(const TProgramMenuContext& context);
// The period closing window's host, as the menu's "Закрытие периода" opens it.
TClosePeriodHost ClosePeriodHost(const TProgramMenuContext& context);

// Registers the entries, the viewers and the journal's host (main, after
// the stock room's windows). The main window's re-posting banner is
// reached through the two hooks once the window exists.
void RegisterDocumentsMenuEntries(const TProgramMenuContext& context);
void SetDocumentsMainWindowHooks(std::function<void()> checkReorganizingNeeded,
                                 std::function<void()> noteReorganizationNeeded);

// The viewers of kinds 8 and 9 through the stock room's windows.
void RegisterShiftSalesViewers();

}  // namespace warehouse

// The stock count editor joining the running program: the menu's
// "Инвентаризация", its viewer and editor for journal kind 0, the supplier
// receipt's count of negative-stock wares, and its environment read from
// the program's options.
#pragma once

#include "warehouse/editors/inventory_editor.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse::editors {

TInventoryEnv ProgramInventoryEnv(const TProgramMenuContext& context);

// Registers the stock count's entries (the context's objects outlive the main window).
void RegisterInventoryEntries(const TProgramMenuContext& context);
void UnregisterInventoryEntries();

}  // namespace warehouse::editors

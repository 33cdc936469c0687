// The return to supplier and the ware set editors joining the running
// program: the menu items, the journal's viewers of kinds 5 and 12 to 14,
// the ware sets' deletion and the receipt's deletion of its returns.
#pragma once

#include "warehouse/editors/provider_return_editor.h"
#include "warehouse/editors/ware_set_editor.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse::editors {

TProviderReturnEnv ProgramProviderReturnEnv(const TProgramMenuContext& context);
TWareSetEnv ProgramWareSetEnv(const TProgramMenuContext& context);

// The context's objects outlive the main window.
void RegisterReturnSetEntries(const TProgramMenuContext& context);
void UnregisterReturnSetEntries();

}  // namespace warehouse::editors

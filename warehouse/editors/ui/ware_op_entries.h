// The write-off, posting and revaluation editors' registration with the
// running program and their environments read from its options.
#pragma once

#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/ware_op_editor.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse::editors {

TWareOpEnv ProgramWareOpEnv(const TProgramMenuContext& context);
TRevalEnv ProgramRevalEnv(const TProgramMenuContext& context);

// Registers the three editors' viewers, menu items and the receipt's
// template files (the context's objects outlive the main window).
void RegisterWareOpEntries(const TProgramMenuContext& context);
void UnregisterWareOpEntries();

}  // namespace warehouse::editors

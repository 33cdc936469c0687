// The reservations' and cashless expenditures' registration with the
// running program: the menu items, the reservations journal, the viewer of
// journal kind 11 and its deletion, and the environments read from the
// program's options and the station database's clients.
#pragma once

#include "warehouse/editors/cashless_editor.h"
#include "warehouse/editors/reservation_editor.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse::editors {

TReservationEnv ProgramReservationEnv(const TProgramMenuContext& context);
TCashlessEnv ProgramCashlessEnv(const TProgramMenuContext& context);

void RegisterReserveCashlessEntries(const TProgramMenuContext& context);
void UnregisterReserveCashlessEntries();

}  // namespace warehouse::editors

// The main store's backup offer at exit: once a whole day has passed since
// the last backup (a database never backed up counts from day 0), the
// archiving dialog opens with the shift's order, and the moment is kept as
// the last backup.
#pragma once

#include <cstdint>

#include "platform/rtl/datetime.h"
#include "warehouse/shell/main_window_ports.h"

namespace warehouse {

// True when the integer part of now minus the last backup is not 0.
bool BackupDue(rtl::TDateTime lastBackup, rtl::TDateTime now);

// Offers the backup when due; true when the dialog was shown (the view may
// decline it, when nobody is there to answer).
bool BackupMainStore(IMainWindowView& view, IMainWindowData& data, std::int32_t relayOrder);

}  // namespace warehouse

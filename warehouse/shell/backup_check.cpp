#include "warehouse/shell/backup_check.h"

#include <cmath>

namespace warehouse {

bool BackupDue(rtl::TDateTime lastBackup, rtl::TDateTime now)
{
    return std::trunc(now - lastBackup) != 0.0;
}

bool BackupMainStore(IMainWindowView& view, IMainWindowData& data, std::int32_t relayOrder)
{
    if (!BackupDue(data.LastBackupTime(), data.Now()))
        return false;
    if (!view.ShowBackupDialog(relayOrder))
        return false;
    data.SetLastBackupTime(data.Now());
    return true;
}

}  // namespace warehouse

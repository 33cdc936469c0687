// See sqlite_backup.h.
#include "platform/db/sqlite_backup.h"

#include <sqlite3.h>

namespace db {

namespace {

constexpr int kPagesPerStep = 256;
constexpr int kBusyWaitMs = 20;

}  // namespace

int CopySqliteDatabase(sqlite3* source, sqlite3* target, bool* notStarted)
{
    if (notStarted) *notStarted = false;
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        if (notStarted) *notStarted = true;
        return sqlite3_errcode(target);
    }
    int rc = SQLITE_OK;
    // SQLITE_OK means pages remain, so the loop goes on. Busy and locked results are retried
    // without a limit; any other code ends the copy.
    do {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(kBusyWaitMs);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    // The journal mode is changed only after the backup is finished, because the backup holds the
    // target until then. The result of this statement does not affect rc.
    if (rc == SQLITE_DONE) sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    return rc;
}

}  // namespace db

// The one loop that copies an open SQLite database into another through the
// online backup interface. The desktop store's archives and the SQLite
// connection's backups both run it; each opens its target and words its own
// errors, this unit only copies.
//
// Pages go across in steps, so a writer on the source waits at most one step;
// a busy or locked source is waited out and retried. The copy is left as one
// self-contained file (rollback journal, no WAL beside it).
#pragma once

struct sqlite3;

namespace db {

// SQLITE_DONE when the whole database was copied, else the SQLite code that
// stopped it (the target's error code when the copy could not start, with
// notStarted set when given).
int CopySqliteDatabase(sqlite3* source, sqlite3* target, bool* notStarted = nullptr);

}  // namespace db

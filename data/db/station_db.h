// File-level work on the station database, one SQLite file "station.db3"
// in the station folder: telling a station folder, deleting tables by a
// file mask (the old callers deleted table files "Tmp*.db"; here each match
// is a DROP TABLE), archiving through SQLite's online backup, and restoring
// an archive.
//
// Restore replaces the file under every program that might have it open,
// so it takes the station lock first and refuses while anyone else holds
// it. It never writes into the live file: the archive is copied to a
// temporary file beside it, checked, and renamed into place after the old
// file's WAL and shared-memory files are removed (a stale WAL would
// otherwise be replayed onto the restored database).
#pragma once

#include <string>

#include "platform/db/desk_connection.h"
#include "platform/db/sqlite_desk_connection.h"

namespace data {
namespace stationdb {

inline constexpr const char* kStationDbFileName = "station.db3";

// The database file of a station folder.
std::string StationDbPath(const std::string& folder);
// The name of the station lock of a folder: one per station database.
std::string StationLockName(const std::string& folder);
// The folder holds a station database (a SQLite file under our name).
bool IsStationFolder(const std::string& folder);
// The folder's station database can be read: a SQLite file under our name
// that opens and whose configuration table reads. A file overwritten or cut
// short fails it, as does a folder without one. Reads only.
bool IsStationDbReadable(const std::string& folder);

// Drops every table whose name with ".db" appended matches the file mask
// ("*.db", "Tmp*.*"), in one transaction, with its index names; the count.
int DeleteTables(db::IDeskConnection& connection, const std::string& mask);

// Writes a consistent copy of the open database to target (replaced when
// present; written under a temporary name and renamed, so a failed archive
// never leaves a half file under the target's name).
void Archive(db::TSqliteDeskConnection& connection, const std::string& target);

// Replaces the station database of folder by the archive. lockFolder is
// where the station lock lives (empty: the user's runtime folder).
// EDatabaseError when the lock is held elsewhere, the archive is missing or
// is not a sound SQLite database; the live file is then left as it was.
void Restore(const std::string& folder, const std::string& archive, const std::string& lockFolder = {});

// A restore cut short (the program killed while it copied) leaves its
// temporary copy beside the database, as large as the database: the next
// start removes it with its side files, unless a restore holds the station
// lock now. True when a copy was removed.
bool RemoveRestoreLeftovers(const std::string& folder, const std::string& lockFolder = {});

}  // namespace stationdb
}  // namespace data

// The trade database in the station's archives: a backup file through the
// Firebird services manager (the station-local server's when the process
// shares its databases through it, else the embedded engine's) and the
// database restored from one.
//
// A backup reads the database in one snapshot transaction, so the shop may
// go on writing while it runs: the file holds the state at its start.
//
// A restore is made into a file beside the database and takes its place
// only when the engine has finished it, so a backup that cannot be restored
// leaves the current database as it was. A database that names a server
// ("host:path") cannot be renamed from here and is replaced in place.
#pragma once

#include <functional>
#include <string>

#include "data/firebird/fb_settings.h"

namespace data {

// Both answer false with the engine's lines and the error in log; the
// password is never in it.
bool BackupFirebirdDatabaseFile(const std::string& database, const FirebirdLogin& login,
                                const std::string& backupFile, std::string& log);
bool RestoreFirebirdDatabaseFile(const std::string& backupFile, const std::string& database,
                                 const FirebirdLogin& login, std::string& log);

// The archive hooks for the installation's trade database (its Firebird
// settings' DBPath and login, read when the hook runs): absent when the
// installation has no Firebird settings, so a station without a Firebird
// shop archives and restores its own tables only.
using TFirebirdArchiveHook = std::function<bool(const std::string& file, std::string& log)>;
TFirebirdArchiveHook InstallationFirebirdBackup();
TFirebirdArchiveHook InstallationFirebirdRestore();

}  // namespace data

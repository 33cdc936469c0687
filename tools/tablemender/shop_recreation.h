// The box "База магазина": the shop's Firebird database re-created by a
// backup and a restore through the server, which rewrites every page.
//
// The file is first renamed to its aside name (the file name, "_" and the
// first number from 1 with no such file), so the old file stays as a
// safety copy. A rename succeeds on Linux under a program that has the
// file open, so a database someone is attached to is found through the
// server's attachments and left alone. A backup that fails renames the
// file back, and a restore that fails with nothing under the database's
// name does the same: the shop never loses its database to a failed run.
// The login is the maintenance tools' (ReadMaintenanceToolLogin) and is
// never written to the log.
#pragma once

#include <functional>
#include <string>

#include "data/firebird/fb_settings.h"

namespace tools::tablemender {

inline constexpr const char* kShopArchiveName = "repair.backup";

// The Firebird steps of the re-creation (tests put their own here).
struct TShopServices {
    // Starts the station's local server the connection path addresses when
    // it is down, as a program starts it.
    std::function<void(const std::string& connectionPath, const std::string& settingsFile)> StartServer;
    // Whether anyone but us is attached to the database.
    std::function<bool(const std::string& connectionPath, const data::FirebirdLogin& login)> HeldOpen;
    std::function<bool(const std::string& database, const data::FirebirdLogin& login, const std::string& backupFile,
                       std::string& log)>
        Backup;
    std::function<bool(const std::string& backupFile, const std::string& database, const data::FirebirdLogin& login,
                       std::string& log)>
        Restore;
};
// Through the Firebird client: MON$ATTACHMENTS, the services manager.
TShopServices FirebirdShopServices();

// The database file on this computer for a DBPath: the path of a text
// without a server or with this computer's name, "localhost" or
// "127.0.0.1" (a "/port" after it ignored); "" for another server.
std::string ShopLocalFile(const std::string& dbPath, const std::string& thisComputer);

// The re-creation with the settings file's DBPath and login, reached the
// way the programs reach it (dbsetup::ProgramsConnectionPath: a file of this
// computer through the station's local server on ServerPort); the lines go
// to log. Answers the text of the error box (caption "Ошибка") for a
// missing, occupied or damaged file (one the server cannot read as a
// database: the box says so and where the shop database comes back from),
// "" otherwise.
std::string RecreateShopDatabase(const std::string& settingsFile, const std::string& thisComputer,
                                 const std::function<void(const std::string&)>& log,
                                 const TShopServices& services = FirebirdShopServices());

}  // namespace tools::tablemender

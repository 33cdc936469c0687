// Who the programs log in as when their Firebird database is on a server:
// the user and password are settings of the installation, kept in the
// Firebird settings file (trade.ini by default, beside its DBPath) as
//   User=<name>        default "SYSDBA" when the line is missing
//   Password=<secret>  no built-in value: without it none is sent and the
//                      server refuses the login
// The same file places the station's local server that shares the database
// (installation_firebird.h):
//   ServerRoot=<folder> default "fbserver" beside the file
//   ServerPort=<port>   default kLocalFirebirdPort (3056); never 3050
// Lines are name=value; names ignore case; the user name is code page 1251
// like every ini file, the password is sent as the bytes stored.
//
// A file that holds a password must be readable by its owner only: one
// readable by the group or by others is refused, so a secret that anyone
// on the computer could read is never used. The password never goes to a
// log, the SQL trace or an error text.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace data {

class TibcDatabase;

inline constexpr const char* kDefaultFirebirdUser = "SYSDBA";

NR_DECLARE_EXCEPTION(EFirebirdSettingsError, rtl::Exception);

struct FirebirdLogin {
    std::string user = kDefaultFirebirdUser;  // UTF-8
    std::string password;                     // bytes as stored
};

// The login of the file's text (missing keys keep their defaults).
FirebirdLogin ParseFirebirdSettings(std::string_view text);
// The login of the file; a missing file gives the defaults. Raises
// EFirebirdSettingsError when the file cannot be read, or holds a password
// and is open to the group or others.
FirebirdLogin ReadFirebirdSettings(const std::string& fileName);
// ReadFirebirdSettings of the installation's Firebird settings file
// (core::FirebirdParamsIniFileName).
FirebirdLogin ReadInstallationFirebirdSettings();
// The login of the maintenance tools (dbsetup's connection test, the shop
// database re-creation of tablemender): the settings file's User and
// Password like every program's; when the file holds no password, the
// administrator's default password of these tools is sent instead and a
// warning is logged each time. The programs themselves keep no built-in
// password. Raises like ReadFirebirdSettings.
FirebirdLogin ReadMaintenanceToolLogin(const std::string& fileName);
// Sets user_name and password of the database's parameters (an empty
// password removes nothing: it is simply not sent).
void ApplyFirebirdLogin(TibcDatabase& database, const FirebirdLogin& login);

}  // namespace data

// The one Firebird start-up call of every program of an installation
// (forecourt, config, skladarFB, the demo station's maker).
//
// An installation that keeps its shop in a Firebird trade database has its
// Firebird settings file (trade.ini, fb_settings.h). Its programs share that
// database through the station's local server (fb_local_server.h), whose
// place the same file gives:
//   ServerRoot=<folder>  the server's root; a relative folder is taken from
//                        the settings file's folder; default "fbserver"
//                        beside the file
//   ServerPort=<port>    its loopback port, 1..65535 but not 3050; default
//                        kLocalFirebirdPort (3056)
// The call prepares our Firebird root (firebird_root.h) in the program's
// data folder before the client library is first used, and routes every
// database of this computer through that server. Without the settings file
// nothing happens: the shop stays in the station's desktop tables and no
// Firebird file is touched.
#pragma once

#include <string>
#include <string_view>

#include "data/firebird/fb_local_server.h"

namespace data {

// The folder of our Firebird root inside a program's data folder.
inline constexpr const char* kFirebirdRootFolderName = "fbroot";
// The local server's root beside the settings file when ServerRoot is not
// given.
inline constexpr const char* kDefaultServerRootName = "fbserver";

// The station's local server that the settings text names (ServerRoot and
// ServerPort, defaults as above; settingsFile places a relative root).
// Raises EFirebirdSettingsError for a port that is not a number from 1 to
// 65535, or is 3050 (an empty value is the default).
LocalFirebirdServer ParseLocalServerSettings(std::string_view text, const std::string& settingsFile);
// The same of a file; raises EFirebirdSettingsError when it cannot be read.
LocalFirebirdServer ReadLocalServerSettings(const std::string& settingsFile);

// With the settings file: PrepareFirebirdRoot(rootFolder), then
// ShareDatabasesThroughLocalServer with the file's server; true. Without
// it: nothing, false. Raises (rtl::Exception, Russian text) when the file
// is unusable or the root cannot be made.
bool ShareFirebirdOfSettings(const std::string& settingsFile, const std::string& rootFolder);

// The installation's: its settings file (core::FirebirdParamsIniFileName)
// and the root in its data folder (core::RudDataDir() + "fbroot"). Called
// once at start-up, after the installation's folders are known
// (core::InitRudPath) and before anything opens a database. Logs the
// server's port and root when it shares.
bool ShareInstallationFirebird();

}  // namespace data

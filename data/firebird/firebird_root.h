// Our own Firebird root: the folder the client library reads its
// configuration from when the programs use the embedded engine.
//
// Debian's own configuration runs the embedded engine as SuperServer, which
// takes the database file exclusively, so a second process on the same file
// is refused. Our root holds a firebird.conf with ServerMode = SuperClassic,
// the system's plugins.conf, links to the system's plugins and message
// file, and an intl folder with copies of the system's character-set module
// and its configuration (through a link the engine cannot find WIN1251); FIREBIRD names it and FIREBIRD_LOCK a lock folder that
// every process on the computer shares. Then forecourt, skladarFB and config
// open one database file at once, see each other's commits and receive each
// other's database events.
//
// PrepareFirebirdRoot must run before the client library is first used
// (ib_api.h): the library reads the variables when it loads.
#pragma once

#include <string>

namespace data {

// Where Debian installs the engine's plugins, intl folder and messages.
inline constexpr const char* kSystemFirebirdFolder = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// Creates (or refreshes) the root in folder and the lock folder (default:
// "lock" inside the root), then sets FIREBIRD and FIREBIRD_LOCK for this
// process and the programs it starts. Raises rtl::Exception when a file or
// link cannot be made or the system's files are missing.
void PrepareFirebirdRoot(const std::string& folder, const std::string& lockFolder = {},
                         const std::string& systemFolder = kSystemFirebirdFolder);

// The files of a root without touching this process's environment: a
// server process started with FIREBIRD naming the folder (tests start one)
// gets its own configuration text in place of ours.
void WriteFirebirdRoot(const std::string& folder, const std::string& confText, const std::string& lockFolder = {},
                       const std::string& systemFolder = kSystemFirebirdFolder);

// The text of our firebird.conf.
std::string FirebirdRootConfText();

}  // namespace data

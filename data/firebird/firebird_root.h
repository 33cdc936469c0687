// Our own Firebird root: the folder the client library reads its
// configuration from when a program uses the embedded engine.
//
// The embedded engine (ServerMode = SuperClassic) serves a process that is
// a database's only user: the tools, backup and restore of a closed
// database, single-program tests. Programs that share a database on one
// computer reach it through the station's local server (fb_local_server.h),
// never through a shared embedded engine: SuperClassic processes on one file
// share the lock manager's memory, and one killed while it held that
// memory's mutex froze every other program on the file. (The embedded
// engine stays SuperClassic rather than Super: in Super mode its service
// threads still detach while a process that used the services manager and
// a remote attachment exits, and crash it.)
//
// The root holds our firebird.conf, the system's plugins.conf, links to the
// system's plugins and message file, and an intl folder with copies of the
// system's character-set module and its configuration (through a link the
// engine cannot find WIN1251). FIREBIRD names it and FIREBIRD_LOCK its lock
// folder.
//
// Programs starting together prepare one root at once: the files are
// written under the root's lock file (RootFileLock), each through a name of
// its own renamed into place, so no start fails and no reader ever sees a
// half-written file.
//
// PrepareFirebirdRoot must run before the client library is first used
// (ib_api.h): the library reads the variables when it loads.
#pragma once

#include <string>

namespace data {

// The lock file inside a root that its writers take in turn.
inline constexpr const char* kRootLockFileName = "root.lock";

// An exclusive lock on a file (made when missing), held until destruction;
// the constructor waits for another holder. The kernel drops the lock of a
// process that dies, however it dies. Raises rtl::Exception when the file
// cannot be opened or locked. The file is opened close-on-exec.
class RootFileLock {
public:
    explicit RootFileLock(const std::string& fileName);
    ~RootFileLock();
    RootFileLock(const RootFileLock&) = delete;
    RootFileLock& operator=(const RootFileLock&) = delete;

private:
    int fd_ = -1;
};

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

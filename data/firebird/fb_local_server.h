// The station's local Firebird server: how programs on one computer share a
// database.
//
// forecourt, skladarFB and config open one trade database at once. They do
// it through a Firebird server in Super mode that runs on this computer from
// a root of our own (its firebird.conf, security database, lock and
// temporary folders; never the system's server or port 3050) and listens on
// 127.0.0.1 only. A program attaches as "localhost/<port>:<path>" with the
// login of the installation's Firebird settings (fb_settings.h). A program
// that crashes, however it dies, only drops its own connection: the server
// alone holds the database file and its lock memory. (A shared embedded
// engine froze every other program when one died holding the lock file's
// mutex.)
//
// Who starts the server: the station's systemd unit (nr_fbserver in the
// foreground, shipped beside this unit), or else the first program that
// needs it. Starters take the server root's lock file in turn: the first
// finds no server, starts one and waits until it accepts connections; the
// others wait on the lock and then find it running. A server started by a
// program runs in a process group of its own, ignores the hang-up of the
// program's terminal, outlives the program and is never its child. The starter also makes the security database (isql-fb) and
// sets the login's user and password in it, so the password follows the
// settings at the next start of the server.
//
// The root:
//   firebird.conf   ServerMode = Super, the port, 127.0.0.1, the security
//                   database and temporary folder of the root
//   security3.fdb   the users (mode 0600)
//   lock/, tmp/     the server's lock and temporary folders
//   firebird.pid    the running server's process id
//   start.lock      the starters' lock file (never deleted)
//   server.out      the server's own output
//
// A process that calls ShareDatabasesThroughLocalServer at start-up routes
// its database paths on this computer through the server
// (SharedDatabasePath); TibcDatabase::Open and CreateFirebirdDatabase start
// the server for such a path when it is not running, so a program
// reconnecting after the server died brings it back. A process that never
// calls it keeps the embedded engine (our Firebird root, firebird_root.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/firebird/fb_settings.h"
#include "data/firebird/firebird_root.h"

namespace data {

// The station's port for its local server (not 3050: the system's server
// may be installed beside it).
inline constexpr std::uint16_t kLocalFirebirdPort = 3056;

struct LocalFirebirdServer {
    std::string root;  // the server's own root folder
    std::uint16_t port = kLocalFirebirdPort;
    std::string serverProgram;  // empty: FindFirebirdServerProgram()
    std::string isqlProgram;    // empty: FindIsqlProgram()
    std::string systemFolder = kSystemFirebirdFolder;
    int startLimitMs = 30000;   // how long a start may take to accept connections
    // The Firebird settings file that placed the server (its ServerPort
    // chooses another port); empty: none.
    std::string settingsFile;
};

// The server binary: NR_FIREBIRD_SERVER when set and executable, else
// /usr/sbin/firebird (firebird3.0-server) or the other usual places; empty
// when none is there.
std::string FindFirebirdServerProgram();
// isql-fb (firebird3.0-utils); empty when missing.
std::string FindIsqlProgram();

// The text of the server root's firebird.conf.
std::string LocalServerConfText(const std::string& root, std::uint16_t port);

// True when the database path names a server ("host:path",
// "host/port:path", "inet://…") rather than a file on this computer.
bool NamesFirebirdServer(const std::string& path);
// "localhost/<port>:<absolute path>" for a file on this computer; a path
// that names a server stays as it is.
std::string LocalServerDatabasePath(const std::string& path, std::uint16_t port);

// True when something accepts connections on 127.0.0.1:port.
bool LoopbackPortAccepts(std::uint16_t port);
// The process id of the root's server when the pid file names a live
// process of the server's binary, else 0.
pid_t RunningLocalServerPid(const LocalFirebirdServer& server);

enum class LocalServerStart { AlreadyRunning, Started };

// Starts the server unless it runs, as described above; returns once it
// accepts connections. Raises rtl::Exception (Russian text) when the login
// has no password or an unusable user name, the programs are missing, the
// security database cannot be made, or the server does not come up within
// startLimitMs.
LocalServerStart EnsureLocalFirebirdServer(const LocalFirebirdServer& server, const FirebirdLogin& login);

// The same start for a supervisor that keeps the server as its own child
// (nr_fbserver under systemd): returns the child's id, or 0 when a server
// already runs (nothing started).
pid_t StartLocalFirebirdServerChild(const LocalFirebirdServer& server, const FirebirdLogin& login);

// Stops the root's server (SIGTERM, SIGKILL after limitMs); true when none
// runs afterwards and its port no longer answers.
bool StopLocalFirebirdServer(const LocalFirebirdServer& server, int limitMs = 15000);

// Stops the root's server when the scope ends, however it ends (a run that
// starts one, or has a program start one, must not leave it behind).
class TLocalFirebirdServerStop {
public:
    explicit TLocalFirebirdServerStop(const LocalFirebirdServer& server) : server_(server) {}
    ~TLocalFirebirdServerStop() { StopLocalFirebirdServer(server_); }
    TLocalFirebirdServerStop(const TLocalFirebirdServerStop&) = delete;
    TLocalFirebirdServerStop& operator=(const TLocalFirebirdServerStop&) = delete;

private:
    const LocalFirebirdServer& server_;
};

// Starts program (args[0]) with FIREBIRD and FIREBIRD_LOCK naming root and
// its lock folder and without ISC_USER/ISC_PASSWORD; stdin from a pipe fed
// with input (when given, then closed) or /dev/null, stdout and stderr
// appended to logFile (mode 0600), extraEnv ("NAME=value") added. No
// descriptor of this process reaches the child. Returns the child's id or -1.
pid_t SpawnWithFirebirdRoot(const std::vector<std::string>& args, const std::string& root,
                            const std::string& logFile, const std::string* input,
                            const std::vector<std::string>& extraEnv = {});

// ---- The process's choice ----

// Called once at start-up by a program that shares its databases with the
// station's other programs.
void ShareDatabasesThroughLocalServer(const LocalFirebirdServer& server);
// Back to the embedded engine (tests).
void StopSharingDatabases();
// The server chosen, if any.
std::optional<LocalFirebirdServer> SharedDatabaseServer();
// The path a program attaches to: through the chosen local server for a
// file on this computer, else the path itself.
std::string SharedDatabasePath(const std::string& path);
// Starts the chosen server, when path addresses it and it does not run, with
// the connection's login (for its security database). Nothing otherwise.
void EnsureServerForPath(const std::string& path, const std::string& user, const std::string& password);
// Why an attach through the chosen server failed when what answers on its
// port is not that server (another station's, say, which knows none of
// this station's logins and answered "Your user name and password are not
// defined…"): the port taken and the setting that chooses another, in
// Russian. Empty when path does not go through the chosen server or the
// chosen server itself runs.
std::string ForeignServerNotice(const std::string& path);

}  // namespace data

// A Firebird 3 server process for the tests that need the network: lost
// connections, logins checked by a server, services over the network.
//
// The server is the system's binary (/usr/sbin/firebird from the
// firebird3.0-server package, or NR_FIREBIRD_SERVER), never the system's
// service: it runs from a root of its own below the test's temporary folder
// (FIREBIRD and FIREBIRD_LOCK name it for the child only), listens on
// 127.0.0.1 on a free port and keeps its users in its own security
// database. That database is made once per test process by isql-fb in
// embedded mode with the root's configuration; the script, password
// included, goes through a pipe, never a file or the command line. The
// SYSDBA password is random for each test process.
//
// Without the server binary or isql-fb, Start() reports false and the
// tests skip with the reason. The server writes its own log where the
// package put it (/var/log/firebird); Firebird 3 has no setting for it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/firebird_root.h"
#include "fb_fixture.h"
#include "platform/os/tests/free_ports.h"

extern char** environ;

namespace data::testing {

// The programs, ports and spawning of the station's local server serve the
// tests' server too.
inline std::string FindFirebirdServer() { return FindFirebirdServerProgram(); }
inline std::string FindIsql() { return FindIsqlProgram(); }
using os::testing::FreeLocalPort;
using data::LoopbackPortAccepts;

inline std::string RandomSecret()
{
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return {};
    static const char* digits = "0123456789abcdef";
    std::string s = "T";
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts program with FIREBIRD/FIREBIRD_LOCK naming root; stdin from a pipe
// fed with input (when given), stdout and stderr appended to logFile. No
// descriptor of the test process leaks into the child (the embedded
// engine's lock files among them). Returns the child's id or -1.
inline pid_t SpawnInRoot(const std::vector<std::string>& args, const std::string& root, const std::string& logFile,
                         const std::string* input)
{
    return SpawnWithFirebirdRoot(args, root, logFile, input);
}

// Waits for the child up to limitMs; false when it still runs.
inline bool WaitChild(pid_t pid, int limitMs, int* status = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int st = 0;
    while (true) {
        const pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid || r < 0) {
            if (status)
                *status = st;
            return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class FirebirdServer {
public:
    // A second user beside SYSDBA, for logins with a configured user.
    static constexpr const char* kOtherUser = "KASSA";

    FirebirdServer() = default;
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;
    ~FirebirdServer() { Kill(); }

    // Starts the server (on the port of the last start when restart is
    // set, so that database paths stay valid); false with Problem() set.
    bool Start(bool restart = false)
    {
        const Root& root = SharedRoot();
        if (!root.problem.empty()) {
            problem_ = root.problem;
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!restart || port_ == 0)
                port_ = FreeLocalPort();
            WriteFirebirdRoot(root.folder, ConfText(root.folder, port_), root.folder + "/lock");
            pid_ = SpawnInRoot({root.server}, root.folder, root.folder + "/server.out", nullptr);
            if (pid_ <= 0) {
                problem_ = "не удалось запустить " + root.server;
                return false;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < until) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                if (LoopbackPortAccepts(port_))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Kill();
        }
        problem_ = "сервер Firebird не начал принимать подключения: " + ReadWholeFile(root.folder + "/server.out");
        return false;
    }

    // An orderly stop (SIGTERM), then SIGKILL when it does not end.
    void Stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (!WaitChild(pid_, 15000)) {
            ::kill(pid_, SIGKILL);
            WaitChild(pid_, 15000);
        }
        pid_ = -1;
    }
    // The server dies at once, as on a crash or a pulled cable's far end.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        WaitChild(pid_, 15000);
        pid_ = -1;
    }

    bool Running() const { return pid_ > 0; }
    std::uint16_t Port() const { return port_; }
    const std::string& Problem() const { return problem_; }
    // "localhost/<port>:<path>".
    std::string Url(const std::string& path) const { return "localhost/" + std::to_string(port_) + ":" + path; }
    static const std::string& SysdbaPassword() { return SharedRoot().sysdbaPassword; }
    static const std::string& OtherPassword() { return SharedRoot().otherPassword; }
    static const std::string& RootFolder() { return SharedRoot().folder; }

private:
    struct Root {
        std::string folder, server, sysdbaPassword, otherPassword, problem;
    };

    // The configuration of the station's local server, on the tests' port.
    static std::string ConfText(const std::string& root, std::uint16_t port)
    {
        return LocalServerConfText(root, port);
    }

    static const Root& SharedRoot()
    {
        static Root root;
        static std::once_flag once;
        std::call_once(once, [] {
            root.server = FindFirebirdServer();
            const std::string isql = FindIsql();
            if (root.server.empty()) {
                root.problem = "нет сервера Firebird (пакет firebird3.0-server, /usr/sbin/firebird): "
                               "сетевые тесты пропущены";
                return;
            }
            if (isql.empty()) {
                root.problem = "нет isql-fb (пакет firebird3.0-utils): сетевые тесты пропущены";
                return;
            }
            root.folder = TestTmp() + "/fbserver";
            root.sysdbaPassword = RandomSecret();
            root.otherPassword = RandomSecret();
            try {
                os::RemoveTree(root.folder);
                WriteFirebirdRoot(root.folder, ConfText(root.folder, 0), root.folder + "/lock");
                os::ForceFolders(root.folder + "/tmp");
            } catch (const std::exception& e) {
                root.problem = e.what();
                return;
            }
            // The security database, made by the embedded engine of the
            // server's own root (so SecurityDatabase names the file itself).
            const std::string script = "SET SQL DIALECT 3;\n"
                                       "CREATE DATABASE '" + root.folder + "/security3.fdb';\n"
                                       "CREATE USER SYSDBA PASSWORD '" + root.sysdbaPassword + "';\n"
                                       "CREATE USER " + std::string(kOtherUser) + " PASSWORD '" +
                                       root.otherPassword + "';\n"
                                       "COMMIT;\n";
            const std::string log = root.folder + "/isql.out";
            const pid_t pid = SpawnInRoot({isql, "-q", "-b", "-user", "SYSDBA"}, root.folder, log, &script);
            int status = 0;
            if (pid <= 0 || !WaitChild(pid, 60000, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                root.problem = "не удалось создать базу пользователей сервера: " + ReadWholeFile(log);
        });
        return root;
    }

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string problem_;
};

// The station's local server of the whole test process (Super, unlike the
// embedded engine), on a free port, with the login of a settings file the
// programs read as the installation's. Every suite that goes through it
// shares this one; it is stopped when the process ends.
struct StationServer {
    LocalFirebirdServer server;
    FirebirdLogin login;
    std::string settingsFile;
    std::string problem;

    static StationServer& Get()
    {
        static StationServer s;
        return s;
    }
    ~StationServer() { StopLocalFirebirdServer(server, 10000); }

    // A database file of this process, opened (or first created) through
    // the server with its login while the process shares its databases.
    std::unique_ptr<TibcDatabase> OpenShared(const std::string& file) const
    {
        auto db = std::make_unique<TibcDatabase>();
        db->ConnectParams().SetPath(SharedDatabasePath(file));
        db->ConnectParams().SetCharacterSet("WIN1251");
        ApplyFirebirdLogin(*db, login);
        db->Open();
        return db;
    }
    std::unique_ptr<TibcDatabase> CreateShared(const std::string& file) const
    {
        CreateFirebirdDatabase(SharedDatabasePath(file), "WIN1251", login.user, login.password);
        return OpenShared(file);
    }

private:
    StationServer()
    {
        if (FindFirebirdServerProgram().empty() || FindIsqlProgram().empty()) {
            problem = "нет сервера Firebird или isql-fb: тесты локального сервера пропущены";
            return;
        }
        server.root = TestTmp() + "/fbls";
        server.port = FreeLocalPort();
        os::RemoveTree(server.root);
        login.user = "SYSDBA";
        login.password = RandomSecret();
        settingsFile = TestTmp() + "/fbls-trade.ini";
        {
            std::ofstream out(settingsFile, std::ios::trunc);
            out << "DBPath=unused\nUser=" << login.user << "\nPassword=" << login.password << "\n";
        }
        ::chmod(settingsFile.c_str(), 0600);
    }
};

// Shares the process's databases through the station server, started if
// need be, as a station shares them; false, with nothing shared, where the
// server cannot run (StationServer::Get().problem says why). The caller
// stops sharing with StopSharingDatabases().
inline bool ShareThroughStationServer()
{
    const StationServer& st = StationServer::Get();
    if (!st.problem.empty())
        return false;
    EnsureLocalFirebirdServer(st.server, st.login);
    ShareDatabasesThroughLocalServer(st.server);
    return true;
}

}  // namespace data::testing

#include "data/firebird/fb_local_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "data/db/sql_builder.h"
#include "platform/rtl/exceptions.h"

extern char** environ;

namespace data {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPidFileName = "firebird.pid";
// The pid of the server once it accepted connections.
constexpr const char* kReadyFileName = "firebird.ready";
constexpr const char* kStartLockFileName = "start.lock";
constexpr const char* kSecurityDatabaseName = "security3.fdb";
constexpr const char* kServerOutputName = "server.out";

bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string ServerProgramOf(const LocalFirebirdServer& server)
{
    return server.serverProgram.empty() ? FindFirebirdServerProgram() : server.serverProgram;
}

fs::path RootOf(const LocalFirebirdServer& server) { return fs::absolute(fs::path(server.root)); }

std::string ReadSmallFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Tail(const std::string& text, size_t size)
{
    return text.size() <= size ? text : text.substr(text.size() - size);
}

// The environment of a program run from a Firebird root: ours without the
// variables that would point it elsewhere or log it in by themselves.
std::vector<std::string> RootEnvironment(const std::string& root)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("FIREBIRD=", 0) == 0 || entry.rfind("FIREBIRD_LOCK=", 0) == 0 ||
            entry.rfind("FIREBIRD_TMP=", 0) == 0 || entry.rfind("ISC_USER=", 0) == 0 ||
            entry.rfind("ISC_PASSWORD=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("FIREBIRD=" + root);
    env.push_back("FIREBIRD_LOCK=" + root + "/lock");
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

bool ProcessRunsProgram(pid_t pid, const std::string& program)
{
    if (pid <= 0)
        return false;
    char exe[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), exe, sizeof exe - 1);
    if (n <= 0)
        return false;  // gone, or a zombie
    exe[n] = '\0';
    std::error_code ec;
    const fs::path real = fs::canonical(program, ec);
    return !ec && real == fs::path(exe);
}

pid_t ReadPidFile(const fs::path& root, const char* name = kPidFileName)
{
    const std::string text = ReadSmallFile(root / name);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return value > 0 && value < INT_MAX ? static_cast<pid_t>(value) : 0;
}

void WritePidFile(const fs::path& root, pid_t pid, const char* name = kPidFileName)
{
    const fs::path temp = root / (std::string(name) + "." + std::to_string(::getpid()) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << pid << "\n";
        if (!out.flush())
            throw rtl::Exception("Не удалось записать файл " + (root / name).string());
    }
    std::error_code ec;
    fs::rename(temp, root / name, ec);
    if (ec)
        throw rtl::Exception("Не удалось записать файл " + (root / name).string() + ": " + ec.message());
}

bool IsPlainUserName(const std::string& name)
{
    if (name.empty() || name.size() > 31)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = (c >= '0' && c <= '9') || c == '$';
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

void CheckLogin(const FirebirdLogin& login)
{
    if (login.password.empty())
        throw rtl::Exception("Для локального сервера Firebird в файле настроек Firebird нужен пароль (Password=…): "
                             "без него сервер не примет подключение");
    if (login.password.find('\0') != std::string::npos)
        throw rtl::Exception("Пароль Firebird в файле настроек содержит нулевой байт");
    if (!IsPlainUserName(login.user))
        throw rtl::Exception("Имя пользователя Firebird «" + login.user +
                             "» не подходит для локального сервера: нужны латинские буквы, цифры и «_»");
}

// The security database with the login's user: made when missing, the
// password set to the settings' otherwise. The script, password included,
// goes to isql-fb through a pipe, never a file or the command line; isql
// runs the embedded engine of the server's root, whose security database is
// the file itself.
void PrepareSecurityDatabase(const LocalFirebirdServer& server, const fs::path& root, const FirebirdLogin& login)
{
    const fs::path security = root / kSecurityDatabaseName;
    std::error_code ec;
    const bool exists = fs::exists(security, ec);
    const std::string isql = server.isqlProgram.empty() ? FindIsqlProgram() : server.isqlProgram;
    if (isql.empty()) {
        if (exists) {
            core::Log(1, "FBSERVER", "isql-fb не найден: пользователи локального сервера Firebird не обновлены");
            return;
        }
        throw rtl::Exception("Не найден isql-fb (пакет firebird3.0-utils): не создать базу пользователей "
                             "локального сервера Firebird");
    }
    const std::string log = (root / "isql.out").string();
    // An isql-fb left running by a starter that was killed holds the file
    // for a moment (and may have made it meanwhile): a few tries, each
    // looking again whether the file is there, before giving up.
    bool ok = false;
    for (int attempt = 0; attempt < 10 && !ok; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string script = "SET SQL DIALECT 3;\n";
        script += (fs::exists(security, ec) ? "CONNECT " : "CREATE DATABASE ") +
                  SqlStringLiteral(security.string(), false) + ";\n";
        script += "CREATE OR ALTER USER " + login.user + " PASSWORD " + SqlStringLiteral(login.password, false) +
                  " USING PLUGIN Srp;\nCOMMIT;\n";
        fs::remove(log, ec);
        const pid_t pid = SpawnWithFirebirdRoot({isql, "-q", "-b", "-user", "SYSDBA"}, root.string(), log, &script);
        int status = 0;
        if (pid > 0) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::fill(script.begin(), script.end(), '\0');
    }
    ::chmod(security.c_str(), 0600);
    if (!ok) {
        const std::string output = Tail(ReadSmallFile(log), 2000);
        if (!fs::exists(security, ec))
            throw rtl::Exception("Не удалось создать базу пользователей локального сервера Firebird: " + output);
        // A user that cannot be updated keeps its old password; the server
        // still starts, and a login it refuses says so.
        core::Log(1, "FBSERVER", "Не удалось обновить пользователя локального сервера Firebird: " + output);
    }
}

// The root's files; the security database with the login's user.
void PrepareServerRoot(const LocalFirebirdServer& server, const fs::path& root, const FirebirdLogin& login)
{
    WriteFirebirdRoot(root.string(), LocalServerConfText(root.string(), server.port), (root / "lock").string(),
                      server.systemFolder);
    std::error_code ec;
    fs::create_directories(root / "tmp", ec);
    if (ec)
        throw rtl::Exception("Не удалось создать папку " + (root / "tmp").string() + ": " + ec.message());
    // The folder holds the users' password hashes: ours alone.
    ::chmod(root.c_str(), 0700);
    PrepareSecurityDatabase(server, root, login);
}

struct ServerLaunch {
    std::vector<std::string> args, env;
    std::string outputFile, pidFile, pidTemp, root;
};

ServerLaunch LaunchOf(const LocalFirebirdServer& server, const fs::path& root, const std::string& program)
{
    ServerLaunch l;
    l.args = {program};
    l.env = RootEnvironment(root.string());
    l.outputFile = (root / kServerOutputName).string();
    l.pidFile = (root / kPidFileName).string();
    l.pidTemp = l.pidFile + "." + std::to_string(::getpid()) + ".start";
    l.root = root.string();
    return l;
}

// In a child between fork and exec only async-signal-safe calls: the
// descriptors the server gets, its own signal state, then the server. A
// server that outlives its starter ignores the hang-up of the starter's
// terminal.
[[noreturn]] void ExecServer(char* const* argv, char* const* envp, const char* root, int outFd, bool detached)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &dfl, nullptr);
    if (detached) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ign, nullptr);
    }
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (nullFd < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(outFd, 2) < 0)
        ::_exit(127);
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    if (::chdir(root) != 0)
        ::_exit(127);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

// Starts the server in a process group of its own, not as our child (it outlives
// the program that started it, and we leave no zombie behind): a first
// child starts it, writes the pid file and ends. Returns the server's id.
pid_t LaunchDetached(ServerLaunch& l)
{
    std::vector<char*> argv = Pointers(l.args), envp = Pointers(l.env);
    const int outFd = ::open(l.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (outFd < 0)
        throw rtl::Exception("Не удалось открыть " + l.outputFile + ": " + std::strerror(errno));
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(outFd);
        throw rtl::Exception(std::string("Не удалось запустить сервер Firebird: ") + std::strerror(errno));
    }
    const pid_t first = ::fork();
    if (first == 0) {
        // A process group of its own keeps the terminal's Ctrl-C and hang-up
        // of the starter's group away from it. Not a session of its own:
        // the scheduler shares the processor between sessions first, and a
        // kernel with session groups was seen leaving a server alone in its
        // session without a turn for minutes while its starters were busy.
        ::setpgid(0, 0);
        const pid_t server = ::fork();
        if (server == 0)
            ExecServer(argv.data(), envp.data(), l.root.c_str(), outFd, true);
        if (server > 0) {
            // The pid file is written here, so that a starter killed right
            // now still leaves the server findable.
            char digits[24];
            int n = 0;
            char reversed[16];
            int len = 0;
            for (pid_t v = server; v > 0; v /= 10)
                reversed[len++] = static_cast<char>('0' + v % 10);
            while (len > 0)
                digits[n++] = reversed[--len];
            digits[n++] = '\n';
            const int fd = ::open(l.pidTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                if (::write(fd, digits, static_cast<size_t>(n)) == n)
                    ::rename(l.pidTemp.c_str(), l.pidFile.c_str());
                ::close(fd);
            }
        }
        const ssize_t w = ::write(pipeFds[1], &server, sizeof server);
        ::_exit(w == static_cast<ssize_t>(sizeof server) && server > 0 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    ::close(outFd);
    pid_t server = -1;
    if (first > 0) {
        ssize_t n;
        do
            n = ::read(pipeFds[0], &server, sizeof server);
        while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof server))
            server = -1;
        int status = 0;
        while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeFds[0]);
    if (server <= 0)
        throw rtl::Exception("Не удалось запустить сервер Firebird " + l.args[0]);
    return server;
}

pid_t LaunchChild(ServerLaunch& l)
{
    std::vector<char*> argv = Pointers(l.args), envp = Pointers(l.env);
    const int outFd = ::open(l.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (outFd < 0)
        throw rtl::Exception("Не удалось открыть " + l.outputFile + ": " + std::strerror(errno));
    const pid_t server = ::fork();
    if (server == 0)
        ExecServer(argv.data(), envp.data(), l.root.c_str(), outFd, false);
    ::close(outFd);
    if (server < 0)
        throw rtl::Exception("Не удалось запустить сервер Firebird " + l.args[0]);
    WritePidFile(fs::path(l.root), server);
    return server;
}

bool ProcessGone(pid_t pid, bool ourChild)
{
    if (ourChild) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid;
    }
    char state = '?';
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size())
        state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Under the start lock: a running server, or a new one that accepts.
pid_t StartUnderLock(const LocalFirebirdServer& server, const FirebirdLogin& login, bool asChild, bool& started)
{
    started = false;
    if (server.root.empty())
        throw rtl::Exception("Не задана папка локального сервера Firebird");
    const std::string program = ServerProgramOf(server);
    if (program.empty())
        throw rtl::Exception("Не найден сервер Firebird (пакет firebird3.0-server, /usr/sbin/firebird)");
    if (server.port == 3050)
        throw rtl::Exception("Порт 3050 принадлежит системному серверу Firebird: локальному серверу станции нужен другой");
    const fs::path root = RootOf(server);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec)
        throw rtl::Exception("Не удалось создать папку " + root.string() + ": " + ec.message());
    const RootFileLock guard((root / kStartLockFileName).string());

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(server.startLimitMs);
    // A server a starter left behind (killed while waiting for it) may
    // still be coming up: give it the start's time before replacing it.
    if (const pid_t running = RunningLocalServerPid(server)) {
        while (std::chrono::steady_clock::now() < until && !ProcessGone(running, false)) {
            if (LoopbackPortAccepts(server.port)) {
                WritePidFile(root, running, kReadyFileName);
                return running;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ProcessGone(running, false)) {
            core::Log(1, "FBSERVER", "Сервер Firebird " + std::to_string(running) +
                                         " не принимает подключения: остановлен");
            ::kill(running, SIGKILL);
        }
    }
    // One that someone else runs on our port (without our pid file): taken
    // as the server, and named if an attach fails (ForeignServerNotice).
    if (LoopbackPortAccepts(server.port)) {
        core::Log(1, "FBSERVER", "На порту " + std::to_string(server.port) +
                                     " уже отвечает сервер Firebird, запущенный не из " + root.string());
        return ReadPidFile(root);
    }

    CheckLogin(login);
    PrepareServerRoot(server, root, login);
    ServerLaunch launch = LaunchOf(server, root, program);
    const pid_t pid = asChild ? LaunchChild(launch) : LaunchDetached(launch);
    core::Log(2, "FBSERVER", "Запущен локальный сервер Firebird " + std::to_string(pid) + " на порту " +
                                 std::to_string(server.port));
    const auto startUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(server.startLimitMs);
    while (std::chrono::steady_clock::now() < startUntil) {
        if (LoopbackPortAccepts(server.port)) {
            WritePidFile(root, pid, kReadyFileName);
            started = true;
            return pid;
        }
        if (ProcessGone(pid, asChild))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ProcessGone(pid, asChild)) {
        ::kill(pid, SIGKILL);
        if (asChild)
            ::waitpid(pid, nullptr, 0);
    }
    throw rtl::Exception("Локальный сервер Firebird не начал принимать подключения на порту " +
                         std::to_string(server.port) + ": " +
                         Tail(ReadSmallFile(root / kServerOutputName), 2000));
}

std::mutex g_shareMutex;
std::optional<LocalFirebirdServer> g_shared;

}  // namespace

std::string FindFirebirdServerProgram()
{
    if (const char* own = std::getenv("NR_FIREBIRD_SERVER"); own && IsExecutable(own))
        return own;
    for (const char* path : {"/usr/sbin/firebird", "/usr/lib/x86_64-linux-gnu/firebird/3.0/bin/firebird",
                             "/opt/firebird/bin/firebird"}) {
        if (IsExecutable(path))
            return path;
    }
    return {};
}

std::string FindIsqlProgram()
{
    for (const char* path : {"/usr/bin/isql-fb", "/opt/firebird/bin/isql"}) {
        if (IsExecutable(path))
            return path;
    }
    return {};
}

std::string LocalServerConfText(const std::string& root, std::uint16_t port)
{
    return "# Written by the programs of the station: their local server,\n"
           "# reachable from this computer only.\n"
           "ServerMode = Super\n"
           "RemoteServicePort = " + std::to_string(port) + "\n"
           "RemoteBindAddress = 127.0.0.1\n"
           "SecurityDatabase = " + root + "/" + kSecurityDatabaseName + "\n"
           "TempDirectories = " + root + "/tmp\n"
           "UdfAccess = None\n";
}

bool NamesFirebirdServer(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path[0] == '.')
        return false;
    // "host:path", "host/port:path", "inet://host/path" and the like.
    return path.find(':') != std::string::npos;
}

std::string LocalServerDatabasePath(const std::string& path, std::uint16_t port)
{
    if (path.empty() || NamesFirebirdServer(path))
        return path;
    return "localhost/" + std::to_string(port) + ":" + fs::absolute(fs::path(path)).lexically_normal().string();
}

bool LoopbackPortAccepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

pid_t RunningLocalServerPid(const LocalFirebirdServer& server)
{
    const pid_t pid = ReadPidFile(RootOf(server));
    return ProcessRunsProgram(pid, ServerProgramOf(server)) ? pid : 0;
}

LocalServerStart EnsureLocalFirebirdServer(const LocalFirebirdServer& server, const FirebirdLogin& login)
{
    // The quick answer of every attach while the server runs: no lock, no
    // connection of our own to the server. A server that has not yet
    // accepted (its starter may still wait for it, or was killed waiting)
    // takes the way under the lock.
    if (const pid_t pid = RunningLocalServerPid(server); pid != 0 && ReadPidFile(RootOf(server), kReadyFileName) == pid)
        return LocalServerStart::AlreadyRunning;
    bool started = false;
    StartUnderLock(server, login, false, started);
    return started ? LocalServerStart::Started : LocalServerStart::AlreadyRunning;
}

pid_t StartLocalFirebirdServerChild(const LocalFirebirdServer& server, const FirebirdLogin& login)
{
    bool started = false;
    const pid_t pid = StartUnderLock(server, login, true, started);
    return started ? pid : 0;
}

namespace {

// A stopped server is one that no longer answers on its port. On SIGTERM the
// server's main thread ends first while its other threads shut it down, the
// listener among them for a moment: a start or an attach in that moment
// reached the server that was going away, which rejects every new
// connection ("connection rejected by remote interface").
bool WaitUntilPortCloses(std::uint16_t port, std::chrono::steady_clock::time_point until)
{
    while (LoopbackPortAccepts(port)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

bool StopLocalFirebirdServer(const LocalFirebirdServer& server, int limitMs)
{
    const pid_t pid = RunningLocalServerPid(server);
    if (pid == 0)
        return true;
    ::kill(pid, SIGTERM);
    for (int signal : {SIGTERM, SIGKILL}) {
        if (signal == SIGKILL)
            ::kill(pid, SIGKILL);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < until) {
            // Our own child (a supervisor's) is reaped here, another
            // process is waited for by its state.
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid || ProcessGone(pid, false))
                return WaitUntilPortCloses(server.port, until);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

pid_t SpawnWithFirebirdRoot(const std::vector<std::string>& args, const std::string& root,
                            const std::string& logFile, const std::string* input,
                            const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env = RootEnvironment(root);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argCopy = args;
    std::vector<char*> envp = Pointers(env), argv = Pointers(argCopy);

    int pipeFds[2] = {-1, -1};
    if (input && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input)
        posix_spawn_file_actions_adddup2(&fa, pipeFds[0], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (input) {
        ::close(pipeFds[0]);
        if (rc == 0) {
            // A child that ends early must not kill us with SIGPIPE.
            struct sigaction ignore {}, previous {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &previous);
            size_t done = 0;
            while (done < input->size()) {
                const ssize_t n = ::write(pipeFds[1], input->data() + done, input->size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            ::sigaction(SIGPIPE, &previous, nullptr);
        }
        ::close(pipeFds[1]);
    }
    return rc == 0 ? pid : -1;
}

void ShareDatabasesThroughLocalServer(const LocalFirebirdServer& server)
{
    std::lock_guard<std::mutex> lock(g_shareMutex);
    g_shared = server;
}

void StopSharingDatabases()
{
    std::lock_guard<std::mutex> lock(g_shareMutex);
    g_shared.reset();
}

std::optional<LocalFirebirdServer> SharedDatabaseServer()
{
    std::lock_guard<std::mutex> lock(g_shareMutex);
    return g_shared;
}

std::string SharedDatabasePath(const std::string& path)
{
    const auto server = SharedDatabaseServer();
    if (!server)
        return path;
    // A file of this computer named through this computer's server without
    // a port ("localhost:/…", as dbsetup writes it) is the station's file
    // too: through the station's server, not the system's on 3050.
    const auto target = core::ParseFirebirdDbPath(path, core::ThisComputerName());
    if (target && !target->file.empty() && !target->portGiven)
        return LocalServerDatabasePath(target->file, server->port);
    return LocalServerDatabasePath(path, server->port);
}

std::string ForeignServerNotice(const std::string& path)
{
    const auto server = SharedDatabaseServer();
    if (!server)
        return {};
    const std::string prefix = "localhost/" + std::to_string(server->port) + ":";
    if (path.rfind(prefix, 0) != 0 || RunningLocalServerPid(*server) != 0 || !LoopbackPortAccepts(server->port))
        return {};
    const std::string port = std::to_string(server->port);
    std::string text = "Порт " + port + " локального сервера Firebird занят другим сервером (не сервером этой станции " +
                       server->root + "), который не знает её пользователей. Другой порт задаёт ServerPort=<порт> ";
    text += server->settingsFile.empty() ? std::string("в файле настроек Firebird")
                                         : "в файле настроек " + server->settingsFile;
    return text + " (сейчас " + port + "), либо остановите сервер, который держит этот порт";
}

void EnsureServerForPath(const std::string& path, const std::string& user, const std::string& password)
{
    const auto server = SharedDatabaseServer();
    if (!server)
        return;
    const std::string prefix = "localhost/" + std::to_string(server->port) + ":";
    if (path.rfind(prefix, 0) != 0)
        return;
    FirebirdLogin login;
    if (!user.empty())
        login.user = user;
    login.password = password;
    EnsureLocalFirebirdServer(*server, login);
}

}  // namespace data

// The station's local server: paths routed through it, the logins it
// refuses to start with, one starter among many, and programs (this test
// executable started again as LocalServerProgram.Main) that share a
// database through it while one of them, or the server, is killed.
//
// The attack cases run a few rounds here; NR_FB_ATTACK_FULL=1 runs the full
// counts (60 kills of a writing program, 50 rounds of eight programs
// starting at once, 10 kills of the server).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_event_alerter.h"
#include "fb_server_fixture.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/free_ports.h"

extern char** environ;

namespace data {
namespace {

namespace fs = std::filesystem;
using testing::TestTmp;
using Clock = std::chrono::steady_clock;

// A safety bound for waits on another process, not a timing check.
constexpr int kWaitMs = 60000;

bool FullAttack()
{
    const char* full = std::getenv("NR_FB_ATTACK_FULL");
    return full && *full && std::string(full) != "0";
}

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// ---- Paths and logins ----

// The server's process file as any program finds it: only a live process
// of the server's binary is the server; no other number is ever taken
// (a stop signals what it names, and 0 or -1 would signal a whole group).
TEST(LocalServerFiles, TheProcessFileNamesTheServerOnlyForItsOwnBinary)
{
    LocalFirebirdServer s;
    s.root = TestTmp() + "/pid_file_table";
    fs::create_directories(s.root);
    s.serverProgram = fs::canonical("/proc/self/exe").string();
    const std::string self = std::to_string(::getpid());
    struct Case {
        const char* what;
        std::string text;
        pid_t pid;
    };
    const Case cases[] = {
        {"this process", self + "\n", ::getpid()},
        {"this process, blanks and a sign before, junk after", "  +" + self + "junk", ::getpid()},
        {"a live process of another binary", "1\n", 0},
        {"every process", "-1\n", 0},
        {"the caller's group", "0", 0},
        {"past the largest process id", "99999999999999999999", 0},
        {"past 32 bits by one", "4294967297", 0},
        {"no number", "firebird", 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(s.root + "/firebird.pid", std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(RunningLocalServerPid(s), c.pid);
    }
    s.serverProgram = "/bin/sh";
    std::ofstream(s.root + "/firebird.pid", std::ios::binary | std::ios::trunc) << self;
    EXPECT_EQ(RunningLocalServerPid(s), 0) << "this process is not the server's binary";
    fs::remove(s.root + "/firebird.pid");
    EXPECT_EQ(RunningLocalServerPid(s), 0) << "no file";
}

TEST(LocalServerPaths, FilesGoThroughTheServerServersStay)
{
    const std::string cwd = fs::current_path().string();
    struct Case {
        const char* name;
        std::string path;
        bool namesServer;
        std::string routed;
    } cases[] = {
        {"absolute file", "/var/lib/st/trade.fdb", false, "localhost/3056:/var/lib/st/trade.fdb"},
        {"dot parts folded", "/var/lib/st/../db/./trade.fdb", false, "localhost/3056:/var/lib/db/trade.fdb"},
        {"relative file", "db/trade.fdb", false, "localhost/3056:" + cwd + "/db/trade.fdb"},
        {"dot-relative file", "./trade.fdb", false, "localhost/3056:" + cwd + "/trade.fdb"},
        {"host and path", "server:/data/trade.fdb", true, "server:/data/trade.fdb"},
        {"host, port and path", "server/3051:/data/trade.fdb", true, "server/3051:/data/trade.fdb"},
        {"already the local server", "localhost/3056:/d/t.fdb", true, "localhost/3056:/d/t.fdb"},
        {"protocol form", "inet://server/data/trade.fdb", true, "inet://server/data/trade.fdb"},
        {"alias on a server", "server:trade", true, "server:trade"},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.namesServer, NamesFirebirdServer(c.path));
        EXPECT_EQ(c.routed, LocalServerDatabasePath(c.path, 3056));
    }
}

TEST(LocalServerPaths, OnlyAProcessThatSharesRoutesItsPaths)
{
    StopSharingDatabases();
    EXPECT_EQ("/d/t.fdb", SharedDatabasePath("/d/t.fdb")) << "a tool keeps the embedded engine";
    LocalFirebirdServer s;
    s.root = TestTmp() + "/unused";
    s.port = 4111;
    ShareDatabasesThroughLocalServer(s);
    EXPECT_EQ("localhost/4111:/d/t.fdb", SharedDatabasePath("/d/t.fdb"));
    EXPECT_EQ("other:/d/t.fdb", SharedDatabasePath("other:/d/t.fdb"));
    // This computer's file through this computer's server, no port given:
    // the station's server, as the bare path goes.
    EXPECT_EQ("localhost/4111:/d/t.fdb", SharedDatabasePath("localhost:/d/t.fdb"));
    EXPECT_EQ("localhost/4111:/d/t.fdb", SharedDatabasePath("127.0.0.1:/d/t.fdb"));
    EXPECT_EQ("localhost/3050:/d/t.fdb", SharedDatabasePath("localhost/3050:/d/t.fdb")) << "a port of its own stays";
    // A path of another server (or of another port) never starts ours.
    EXPECT_NO_THROW(EnsureServerForPath("other:/d/t.fdb", "SYSDBA", ""));
    EXPECT_NO_THROW(EnsureServerForPath("localhost/4112:/d/t.fdb", "SYSDBA", ""));
    EXPECT_FALSE(fs::exists(s.root)) << "nothing was prepared for a path the server does not serve";
    StopSharingDatabases();
}

TEST(LocalServerLogin, RefusedBeforeAnythingStarts)
{
    struct Case {
        const char* name;
        FirebirdLogin login;
        const char* message;
    } cases[] = {
        {"no password", {"SYSDBA", ""}, "нужен пароль"},
        {"password with a zero byte", {"SYSDBA", std::string("ab\0cd", 5)}, "нулевой байт"},
        {"quote in the user name", {"SYS'DBA", "secret"}, "не подходит"},
        {"space in the user name", {"SYS DBA", "secret"}, "не подходит"},
        {"name starting with a digit", {"1KASSA", "secret"}, "не подходит"},
        {"Cyrillic user name", {"Кассир", "secret"}, "не подходит"},
        {"user name over 31 characters", {std::string(32, 'A'), "secret"}, "не подходит"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalFirebirdServer s;
        s.root = TestTmp() + "/loginroot";
        s.port = os::testing::FreeLocalPort();
        s.serverProgram = "/bin/true";  // must never run
        try {
            EnsureLocalFirebirdServer(s, c.login);
            ADD_FAILURE() << "started with an unusable login";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
        }
        EXPECT_FALSE(fs::exists(s.root + "/firebird.pid")) << "no server was started";
        EXPECT_FALSE(fs::exists(s.root + "/security3.fdb"));
    }
    // Nor ever on the system server's port.
    LocalFirebirdServer s;
    s.root = TestTmp() + "/loginroot";
    s.port = 3050;
    s.serverProgram = "/bin/true";
    try {
        EnsureLocalFirebirdServer(s, FirebirdLogin{"SYSDBA", "secret"});
        ADD_FAILURE() << "started on port 3050";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("3050")) << e.what();
    }
    EXPECT_FALSE(fs::exists(s.root + "/firebird.pid"));
}

// ---- The root's files under concurrent writers ----

TEST(FirebirdRootWriters, ConcurrentPreparesAllSucceed)
{
    const std::string root = TestTmp() + "/rootrace";
    os::RemoveTree(root);
    std::atomic<int> failures{0};
    std::string firstError;
    std::mutex errorMutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                try {
                    WriteFirebirdRoot(root, FirebirdRootConfText());
                } catch (const std::exception& e) {
                    ++failures;
                    std::lock_guard<std::mutex> lock(errorMutex);
                    if (firstError.empty())
                        firstError = e.what();
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load()) << firstError;
    EXPECT_EQ(FirebirdRootConfText(), testing::ReadWholeFile(root + "/firebird.conf"));
    EXPECT_TRUE(fs::is_symlink(root + "/plugins"));
    EXPECT_TRUE(fs::is_symlink(root + "/firebird.msg"));
    EXPECT_TRUE(fs::is_regular_file(root + "/intl/libfbintl.so"));
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp"))
            << "a temporary file was left: " << entry.path();
    }
}

// ---- The server of this test process ----

using testing::StationServer;

// A program of the station: this executable again, running
// LocalServerProgram.Main, reporting on descriptor 3:
//   S          attached          A <id>   committed row <id>
//   L          connection lost   R        attached again
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { Kill(); }

    bool Spawn(const std::string& mode, int number, const std::string& db)
    {
        auto& st = StationServer::Get();
        number_ = number;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (entry.rfind("NR_FB_CHILD", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("NR_FB_PROGRAM=" + mode);
        env.push_back("NR_FB_PROGRAM_NO=" + std::to_string(number));
        env.push_back("NR_FB_PROGRAM_DB=" + db);
        env.push_back("NR_FB_SERVER_ROOT=" + st.server.root);
        env.push_back("NR_FB_SERVER_PORT=" + std::to_string(st.server.port));
        env.push_back("NR_FB_SETTINGS=" + st.settingsFile);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=LocalServerProgram.Main";
        char* argv[] = {self.data(), filter.data(), nullptr};
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        log_ = TestTmp() + "/program-" + std::to_string(number) + ".out";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        const int rc = posix_spawn(&pid_, self.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        fd_ = fds[0];
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        spawned_ = Clock::now();
        return rc == 0;
    }

    // Reads what the program said so far.
    void Pump()
    {
        if (fd_ < 0)
            return;
        char buf[4096];
        while (true) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                pending_.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) {
                ::close(fd_);
                fd_ = -1;
            }
            break;
        }
        size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (line == "S") {
                attached = true;
                attachedAfterMs = MsSince(spawned_);
            } else if (line == "L") {
                ++lost;
            } else if (line == "R") {
                ++reattached;
            } else if (line.rfind("A ", 0) == 0) {
                acks.push_back(std::stoll(line.substr(2)));
            }
        }
    }

    void Kill(int signal = SIGKILL)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        Drain();
    }
    // Waits for the program to end by itself; its exit code, -1 when it
    // did not end within limitMs (then it is killed).
    int Finish(int limitMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
        int status = 0;
        while (pid_ > 0) {
            Pump();
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                Drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= until) {
                Kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string Output() const { return testing::ReadWholeFile(log_); }
    int Number() const { return number_; }
    pid_t Pid() const { return pid_; }

    std::vector<long long> acks;
    bool attached = false;
    long long attachedAfterMs = -1;
    int lost = 0, reattached = 0;

private:
    void Drain()
    {
        // Everything the program wrote before it died is still in the pipe.
        if (fd_ >= 0) {
            ::fcntl(fd_, F_SETFL, 0);
            Pump();
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    int number_ = 0;
    std::string pending_, log_;
    Clock::time_point spawned_;
};

// Pumps the programs until done() holds; false after limitMs.
template <typename Done>
bool PumpUntil(std::vector<Program*> programs, Done done, int limitMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (true) {
        for (auto* p : programs)
            p->Pump();
        if (done())
            return true;
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class LocalServer : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        auto& st = StationServer::Get();
        if (!st.problem.empty())
            GTEST_SKIP() << st.problem;
        ShareDatabasesThroughLocalServer(st.server);
    }
    void TearDown() override
    {
        StopSharingDatabases();
        FirebirdTest::TearDown();
    }

    // A short file name: the server path must stay under 128 bytes.
    std::string DbFile(const std::string& name)
    {
        const std::string folder = TestTmp() + "/lsdb";
        os::ForceFolders(folder);
        const std::string file = folder + "/" + name + ".fdb";
        std::error_code ec;
        fs::remove(file, ec);
        return file;
    }
    std::string Url(const std::string& file) { return SharedDatabasePath(file); }

    std::unique_ptr<TibcDatabase> OpenShared(const std::string& file) { return StationServer::Get().OpenShared(file); }
    std::unique_ptr<TibcDatabase> CreateShared(const std::string& file)
    {
        return StationServer::Get().CreateShared(file);
    }

    // The trade-like tables the writing programs fill: rows with an index
    // and a counter row per program that every commit updates as well.
    void MakeTables(TibcDatabase& db, int programs)
    {
        Exec(db, "CREATE TABLE T (ID BIGINT NOT NULL PRIMARY KEY, PROGRAM INTEGER, PAD VARCHAR(200))");
        Exec(db, "CREATE INDEX T_PROGRAM ON T (PROGRAM)");
        Exec(db, "CREATE TABLE C (P INTEGER NOT NULL PRIMARY KEY, N INTEGER NOT NULL)");
        TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.Start();
        for (int p = 0; p < programs; ++p)
            tr.ExecuteImmediate("INSERT INTO C (P, N) VALUES (" + std::to_string(p) + ", 0)");
        tr.Commit();
    }

    // Every acknowledged row is there, and each program's counter equals
    // its rows (a half-written commit would break one or the other).
    void ExpectNothingLost(TibcDatabase& db, const std::vector<Program*>& programs)
    {
        size_t acknowledged = 0;
        for (auto* p : programs) {
            acknowledged += p->acks.size();
            for (size_t from = 0; from < p->acks.size(); from += 1000) {
                const size_t to = std::min(p->acks.size(), from + 1000);
                std::string in;
                for (size_t i = from; i < to; ++i)
                    in += (i == from ? "" : ",") + std::to_string(p->acks[i]);
                EXPECT_EQ(rtl::Variant(static_cast<long long>(to - from)),
                          Query(db, "SELECT COUNT(*) FROM T WHERE ID IN (" + in + ")"))
                    << "program " << p->Number() << " lost an acknowledged row among " << in;
            }
        }
        const rtl::Variant stored = Query(db, "SELECT COUNT(*) FROM T");
        EXPECT_GE(rtl::VarToInt64(stored), static_cast<long long>(acknowledged));
        EXPECT_EQ(rtl::Variant(0LL),
                  Query(db, "SELECT COUNT(*) FROM C WHERE N <> (SELECT COUNT(*) FROM T WHERE T.PROGRAM = C.P)"))
            << "a counter differs from its program's rows";
    }

    // gfix -v -full through the server: no error, no warning. After the
    // server itself died, pages and record versions it had made for work
    // that never committed are left over: validation warns of them (and
    // frees them), which allowOrphans accepts; never an error.
    void ExpectValidationClean(const std::string& file, bool allowOrphans = false)
    {
        const auto& st = StationServer::Get();
        const std::string log = TestTmp() + "/gfix.out";
        std::error_code ec;
        fs::remove(log, ec);
        const char* root = std::getenv("FIREBIRD");
        ASSERT_TRUE(root);
        const pid_t pid = SpawnWithFirebirdRoot({"/usr/bin/gfix", "-v", "-full", Url(file)}, root, log, nullptr,
                                                {"ISC_USER=" + st.login.user, "ISC_PASSWORD=" + st.login.password});
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_TRUE(testing::WaitChild(pid, kWaitMs, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadWholeFile(log);
        std::string report = testing::ReadWholeFile(log);
        // After the server itself was killed, the pages and record back
        // versions of its unfinished transactions are left for the sweep,
        // a pointer page may not yet mark a page it filled, and an index
        // page split cut short leaves a child page no parent names yet:
        // validation counts them as warnings (never as errors), and what
        // was acknowledged is checked by reading it back.
        if (allowOrphans) {
            std::istringstream lines(report);
            std::string line, other;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.find("Summary of validation errors") == std::string::npos &&
                    line.find("Number of database page warnings") == std::string::npos &&
                    line.find("Number of pointer page warnings") == std::string::npos &&
                    line.find("Number of index page warnings") == std::string::npos &&
                    line.find("Number of record level warnings") == std::string::npos)
                    other += line + "\n";
            }
            report = other;
        }
        EXPECT_EQ("", report) << "validation reported something";
    }
};

TEST_F(LocalServer, StartsOnceOnLoopbackInItsOwnProcessGroup)
{
    auto& st = StationServer::Get();
    ASSERT_TRUE(StopLocalFirebirdServer(st.server));
    EXPECT_EQ(0, RunningLocalServerPid(st.server));
    EXPECT_EQ(LocalServerStart::Started, EnsureLocalFirebirdServer(st.server, st.login));
    EXPECT_EQ(LocalServerStart::AlreadyRunning, EnsureLocalFirebirdServer(st.server, st.login));
    const pid_t pid = RunningLocalServerPid(st.server);
    ASSERT_GT(pid, 0);
    // Not our child: it outlives the program that started it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid = 0, pgrp = 0, session = 0;
    rest >> state >> ppid >> pgrp >> session;
    EXPECT_NE(::getpid(), ppid) << "not our child";
    EXPECT_NE(::getpgrp(), pgrp) << "the terminal's Ctrl-C of our group does not reach it";
    EXPECT_EQ(pid, pgrp) << "it leads a process group of its own";
    // In our session: the scheduler shares the processor between sessions
    // first, and a server alone in a new one was seen starved on a busy
    // machine.
    EXPECT_EQ(::getsid(0), session);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long long ignored = 0;
    for (std::string field; std::getline(status, field);) {
        if (field.rfind("SigIgn:", 0) == 0)
            ignored = std::stoull(field.substr(7), nullptr, 16);
    }
    EXPECT_NE(0ULL, ignored & (1ULL << (SIGHUP - 1))) << "the hang-up of our terminal does not end it";
    // Listening on 127.0.0.1 only (0100007F in the kernel's table), never on
    // every address.
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", st.server.port);
    std::ifstream tcp("/proc/net/tcp");
    std::string row;
    int listening = 0;
    while (std::getline(tcp, row)) {
        std::istringstream cols(row);
        std::string slot, local, remote, stateHex;
        cols >> slot >> local >> remote >> stateHex;
        if (stateHex == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portHex) {
            ++listening;
            EXPECT_EQ("0100007F:" + std::string(portHex), local);
        }
    }
    EXPECT_EQ(1, listening);
    // Its users' file is ours alone.
    struct stat sb {};
    ASSERT_EQ(0, ::stat((st.server.root + "/security3.fdb").c_str(), &sb));
    EXPECT_EQ(0600u, sb.st_mode & 0777u);
}

TEST_F(LocalServer, LoginOfTheSettingsIsTheServersUser)
{
    const std::string file = DbFile("login");
    auto db = CreateShared(file);
    EXPECT_TRUE(db->Connected());
    db->Close();
    TibcDatabase wrong;
    wrong.ConnectParams().SetPath(Url(file));
    FirebirdLogin bad = StationServer::Get().login;
    bad.password += "x";
    ApplyFirebirdLogin(wrong, bad);
    try {
        wrong.Open();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EInterbaseError& e) {
        EXPECT_TRUE(e.HasErrorCode(335544472, 335544472)) << e.what();
    }
    EXPECT_FALSE(wrong.Connected());
}

// A second station set on the port another station's server holds: that
// server knows none of its logins, and the refusal says in Russian that
// the port is taken and which setting chooses another instead of the
// server's "Your user name and password are not defined…". The station's
// own server refusing a wrong password says only what it said.
TEST_F(LocalServer, AnotherStationsServerOnThePortIsNamedWithTheSettingToChange)
{
    auto& st = StationServer::Get();
    const std::string owner = DbFile("owner");
    CreateShared(owner)->Close();  // the station's server runs
    LocalFirebirdServer other;
    other.root = TestTmp() + "/fbls-other";
    other.port = st.server.port;
    other.settingsFile = TestTmp() + "/other-trade.ini";
    ShareDatabasesThroughLocalServer(other);
    const FirebirdLogin login{"SYSDBA", testing::RandomSecret()};
    const std::string file = DbFile("other");
    struct Case {
        const char* name;
        std::function<void()> attach;
    } cases[] = {
        {"making the database", [&] { CreateFirebirdDatabase(SharedDatabasePath(file), "WIN1251", login.user, login.password); }},
        {"opening it", [&] {
             TibcDatabase db;
             db.ConnectParams().SetPath(SharedDatabasePath(file));
             ApplyFirebirdLogin(db, login);
             db.Open();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.attach();
            ADD_FAILURE() << "another station's server took this station's login";
        } catch (const EInterbaseError& e) {
            const std::string text = e.Message();
            EXPECT_EQ(text.rfind("Порт " + std::to_string(other.port) + " локального сервера Firebird занят", 0), 0u)
                << text;
            EXPECT_NE(text.find("ServerPort"), std::string::npos) << text;
            EXPECT_NE(text.find(other.settingsFile), std::string::npos) << text;
            EXPECT_TRUE(e.HasErrorCode(335544472, 335544472)) << "still the refused login: " << text;
        }
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(RunningLocalServerPid(other), 0) << "nothing of the second station was started";

    ShareDatabasesThroughLocalServer(st.server);
    EXPECT_EQ(ForeignServerNotice(SharedDatabasePath(file)), "") << "the station's own server";
    TibcDatabase wrong;
    wrong.ConnectParams().SetPath(SharedDatabasePath(owner));
    ApplyFirebirdLogin(wrong, login);
    try {
        wrong.Open();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EInterbaseError& e) {
        EXPECT_EQ(std::string(e.Message()).find("занят"), std::string::npos) << e.Message();
    }
}

TEST_F(LocalServer, ThePasswordFollowsTheSettingsAtTheNextStart)
{
    auto& st = StationServer::Get();
    const std::string file = DbFile("newpass");
    CreateShared(file)->Close();
    ASSERT_TRUE(StopLocalFirebirdServer(st.server));
    const std::string old = st.login.password;
    st.login.password = testing::RandomSecret();
    {
        std::ofstream out(st.settingsFile, std::ios::trunc);
        out << "User=" << st.login.user << "\nPassword=" << st.login.password << "\n";
    }
    // Starts the server with the new password. The stop above returns only
    // once the old server no longer answers on the port: one still shutting
    // down rejected this attach ("connection rejected by remote interface").
    std::unique_ptr<TibcDatabase> db = OpenShared(file);
    EXPECT_TRUE(db->Connected());
    db->Close();
    TibcDatabase stale;
    stale.ConnectParams().SetPath(Url(file));
    ApplyFirebirdLogin(stale, FirebirdLogin{st.login.user, old});
    EXPECT_THROW(stale.Open(), EInterbaseError) << "the old password no longer logs in";
}

pid_t ParentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// The systemd unit's supervisor keeps the server as its child and stops it
// on SIGTERM; a server a program started first is left alone until it is
// gone, then the supervisor takes over.
TEST_F(LocalServer, SupervisorOfTheUnit)
{
    auto& st = StationServer::Get();
    const std::string log = TestTmp() + "/nr_fbserver.out";
    auto spawnSupervisor = [&] {
        return SpawnWithFirebirdRoot({NR_FBSERVER_PROGRAM, "--root", st.server.root, "--port",
                                      std::to_string(st.server.port), "--settings", st.settingsFile},
                                     st.server.root, log, nullptr);
    };
    auto serverOf = [&](pid_t parent) {
        const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Clock::now() < until) {
            const pid_t pid = RunningLocalServerPid(st.server);
            if (pid != 0 && ParentOf(pid) == parent && LoopbackPortAccepts(st.server.port))
                return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pid_t{0};
    };

    ASSERT_TRUE(StopLocalFirebirdServer(st.server));
    pid_t supervisor = spawnSupervisor();
    ASSERT_GT(supervisor, 0);
    const pid_t server = serverOf(supervisor);
    ASSERT_NE(0, server) << testing::ReadWholeFile(log);
    const std::string file = DbFile("unit");
    CreateShared(file)->Close();
    ASSERT_EQ(0, ::kill(supervisor, SIGTERM));
    int status = 0;
    ASSERT_TRUE(testing::WaitChild(supervisor, kWaitMs, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadWholeFile(log);
    EXPECT_EQ(0, RunningLocalServerPid(st.server)) << "the server stopped with its supervisor";
    EXPECT_FALSE(LoopbackPortAccepts(st.server.port));

    // A program's server first: the supervisor waits, then takes over.
    OpenShared(file)->Close();
    const pid_t programs = RunningLocalServerPid(st.server);
    ASSERT_NE(0, programs);
    supervisor = spawnSupervisor();
    ASSERT_GT(supervisor, 0);
    ASSERT_TRUE(StopLocalFirebirdServer(st.server));
    const pid_t taken = serverOf(supervisor);
    EXPECT_NE(0, taken) << testing::ReadWholeFile(log);
    EXPECT_NE(programs, taken);
    ::kill(supervisor, SIGTERM);
    ASSERT_TRUE(testing::WaitChild(supervisor, kWaitMs, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::ReadWholeFile(log);
}

// The other side of the multi-process cases; it runs only when started by
// them (NR_FB_PROGRAM names what it does).
TEST(LocalServerProgram, Main)
{
    const char* mode = std::getenv("NR_FB_PROGRAM");
    if (!mode)
        GTEST_SKIP() << "runs only as a program started by the LocalServer cases";
    const std::string what = mode;
    auto say = [](const std::string& line) {
        const std::string text = line + "\n";
        if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::_Exit(3);  // the test is gone: end with it
    };
    // What a station program does at start-up: our root, then sharing.
    testing::EnsureFirebirdRoot();
    rtl::HeadlessDispatcher dispatcher;
    auto* previous = rtl::SetUiDispatcher(&dispatcher);
    LocalFirebirdServer server;
    server.root = std::getenv("NR_FB_SERVER_ROOT");
    server.port = static_cast<std::uint16_t>(std::atoi(std::getenv("NR_FB_SERVER_PORT")));
    ShareDatabasesThroughLocalServer(server);
    const FirebirdLogin login = ReadFirebirdSettings(std::getenv("NR_FB_SETTINGS"));
    const int number = std::atoi(std::getenv("NR_FB_PROGRAM_NO"));

    TibcDatabase db;
    db.ConnectParams().SetPath(SharedDatabasePath(std::getenv("NR_FB_PROGRAM_DB")));
    db.ConnectParams().SetCharacterSet("WIN1251");
    ApplyFirebirdLogin(db, login);
    db.OnConnectionLost = [&](TibcDatabase&) { say("L"); };
    db.Open();
    say("S");

    long long seq = 0;
    auto commitOne = [&](bool counter) {
        const long long id = static_cast<long long>(number) * 1000000 + ++seq;
        TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.Start();
        tr.ExecuteImmediate("INSERT INTO T (ID, PROGRAM, PAD) VALUES (" + std::to_string(id) + ", " +
                            std::to_string(number) + ", '" + std::string(50 + seq % 150, 'x') + "')");
        if (counter)
            tr.ExecuteImmediate("UPDATE C SET N = N + 1 WHERE P = " + std::to_string(number));
        tr.Commit();
        say("A " + std::to_string(id));
    };

    if (what == "start") {
        commitOne(false);
    } else if (what == "writer") {
        // Writes until killed; bounded so that it never outlives a test.
        const auto until = Clock::now() + std::chrono::minutes(10);
        while (Clock::now() < until) {
            try {
                commitOne(true);
            } catch (const EInterbaseError&) {
                if (db.Connected())
                    continue;  // the work was rolled back; the next commit goes on
                // Lost: attach again once the server is back (this attach
                // starts it when nobody else has).
                std::string lastRefusal;
                while (Clock::now() < until) {
                    try {
                        db.Open();
                        say("R");
                        break;
                    } catch (const std::exception& e) {
                        // What kept it out is in its output for the test.
                        if (lastRefusal != e.what())
                            std::cerr << "attach refused: " << (lastRefusal = e.what()) << std::endl;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                }
            }
        }
    } else if (what == "events") {
        EXPECT_EQ(rtl::Variant(1LL), testing::QueryValue(db, "SELECT COUNT(*) FROM T")) << "the parent's commit";
        commitOne(false);
        TibcTransaction post;
        post.SetDatabase(&db);
        post.Start();
        post.ExecuteImmediate("EXECUTE BLOCK AS BEGIN POST_EVENT 'FROM_PROGRAM'; END");
        post.Commit();
    }
    db.Close();
    rtl::SetUiDispatcher(previous);
}

TEST_F(LocalServer, EventsAndCommitsCrossPrograms)
{
    const std::string file = DbFile("events");
    auto db = CreateShared(file);
    MakeTables(*db, 1);
    Exec(*db, "INSERT INTO T (ID, PROGRAM) VALUES (1, 0)");
    TibcEventAlerter a;
    a.SetEventName("FROM_PROGRAM");
    a.SetDatabase(db.get());
    std::atomic<int> alerts{0};
    a.OnAlert = [&](TibcEventAlerter&, std::int32_t) { ++alerts; };
    a.SetQueued(true);
    // The server's first delivery is swallowed; the program's post must
    // come after it.
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return !a.AwaitingFirstDelivery(); }, kWaitMs));

    Program p;
    ASSERT_TRUE(p.Spawn("events", 7, file));
    EXPECT_EQ(0, p.Finish(kWaitMs)) << p.Output();
    ASSERT_EQ(1u, p.acks.size());
    EXPECT_EQ(rtl::Variant(1LL), Query(*db, "SELECT COUNT(*) FROM T WHERE ID = " + std::to_string(p.acks[0])))
        << "we see the program's commit";
    EXPECT_TRUE(dispatcher_.WaitUntil([&] { return alerts.load() > 0; }, kWaitMs))
        << "the program's event reached our alerter through the server";
    a.SetQueued(false);
}

// Two programs write; a third is killed with SIGKILL at a random moment
// of its life, start-up included, again and again. The others go on at
// once each time, and nothing they were told was committed goes missing.
TEST_F(LocalServer, ProgramKilledAtRandomMomentsFreezesNobody)
{
    const int rounds = FullAttack() ? 60 : 4;
    // Hang detection; a full run holds the survivors to one second.
    const long long goOnLimitMs = FullAttack() ? 1000 : 10000;
    const std::string file = DbFile("attack");
    auto db = CreateShared(file);
    MakeTables(*db, rounds + 2);
    db->Close();

    std::vector<std::unique_ptr<Program>> all;
    for (int i = 0; i < 2; ++i) {
        all.push_back(std::make_unique<Program>());
        ASSERT_TRUE(all.back()->Spawn("writer", i, file));
    }
    std::vector<Program*> survivors = {all[0].get(), all[1].get()};
    ASSERT_TRUE(PumpUntil(survivors, [&] { return all[0]->acks.size() > 2 && all[1]->acks.size() > 2; }, kWaitMs))
        << all[0]->Output() << all[1]->Output();

    // Kills fall as often before the victim's attach as after it.
    const long long startupMs = std::max(all[0]->attachedAfterMs, all[1]->attachedAfterMs);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(0, static_cast<int>(2 * startupMs + 50));
    long long worstGoOnMs = 0;
    int killedBeforeAttach = 0, killedWhileWriting = 0;
    for (int round = 0; round < rounds; ++round) {
        all.push_back(std::make_unique<Program>());
        Program& victim = *all.back();
        ASSERT_TRUE(victim.Spawn("writer", 2 + round, file));
        const int delay = delayMs(random);
        PumpUntil({&victim, all[0].get(), all[1].get()}, [] { return false; }, delay);
        victim.Kill(SIGKILL);
        victim.attached ? ++killedWhileWriting : ++killedBeforeAttach;

        const auto killedAt = Clock::now();
        const size_t before0 = all[0]->acks.size(), before1 = all[1]->acks.size();
        const bool wentOn = PumpUntil(
            survivors, [&] { return all[0]->acks.size() > before0 && all[1]->acks.size() > before1; }, kWaitMs);
        const long long goOn = MsSince(killedAt);
        worstGoOnMs = std::max(worstGoOnMs, goOn);
        ASSERT_TRUE(wentOn) << "round " << round << ": a program froze after a kill " << delay << " ms into the "
                            << "victim's life\n" << all[0]->Output() << all[1]->Output();
        EXPECT_LE(goOn, goOnLimitMs) << "round " << round << ", kill " << delay << " ms into the victim's life";
    }
    for (auto* p : survivors)
        p->Kill(SIGKILL);
    std::vector<Program*> programs;
    for (auto& p : all)
        programs.push_back(p.get());
    std::cout << "[ attack   ] start-up " << startupMs << " ms; " << rounds << " kills (" << killedBeforeAttach
              << " before the attach, "
              << killedWhileWriting << " while writing), worst wait of the others " << worstGoOnMs << " ms, "
              << all[0]->acks.size() + all[1]->acks.size() << " commits of the survivors\n";

    db = OpenShared(file);
    ExpectNothingLost(*db, programs);
    db->Close();
    ExpectValidationClean(file);
}

// The server itself dies while programs write: each hears of the lost
// connection, attaches again once the server is back (the first one to try
// starts it), and nothing acknowledged is lost.
TEST_F(LocalServer, ServerKilledWhileProgramsWrite)
{
    auto& st = StationServer::Get();
    const int kills = FullAttack() ? 10 : 2;
    const std::string file = DbFile("srvkill");
    auto db = CreateShared(file);
    MakeTables(*db, 3);
    db->Close();
    std::vector<std::unique_ptr<Program>> all;
    std::vector<Program*> programs;
    for (int i = 0; i < 3; ++i) {
        all.push_back(std::make_unique<Program>());
        ASSERT_TRUE(all.back()->Spawn("writer", i, file));
        programs.push_back(all.back().get());
    }
    auto everyoneAcked = [&](const std::vector<size_t>& counts) {
        for (size_t i = 0; i < programs.size(); ++i) {
            if (programs[i]->acks.size() <= counts[i])
                return false;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(programs, [&] { return everyoneAcked({3, 3, 3}); }, kWaitMs));
    for (int k = 0; k < kills; ++k) {
        const pid_t server = RunningLocalServerPid(st.server);
        ASSERT_GT(server, 0);
        ASSERT_EQ(0, ::kill(server, SIGKILL));
        std::vector<size_t> counts;
        for (auto* p : programs)
            counts.push_back(p->acks.size());
        ASSERT_TRUE(PumpUntil(
            programs,
            [&] {
                for (auto* p : programs) {
                    if (p->lost <= k || p->reattached <= k)
                        return false;
                }
                return everyoneAcked(counts);
            },
            kWaitMs))
            << "kill " << k << ": a program did not come back\n" << [&] {
                   std::string state;
                   for (auto* p : programs)
                       state += "program " + std::to_string(p->Number()) + ": lost " + std::to_string(p->lost) +
                                ", attached again " + std::to_string(p->reattached) + ", " +
                                std::to_string(p->acks.size()) + " commits\n" + p->Output();
                   return state + "server " + std::to_string(RunningLocalServerPid(st.server)) + "\n";
               }();
    }
    for (auto* p : programs) {
        EXPECT_EQ(kills, p->lost) << "each kill was reported once";
        p->Kill(SIGKILL);
    }
    std::cout << "[ srvkill  ] " << kills << " kills of the server, commits "
              << programs[0]->acks.size() + programs[1]->acks.size() + programs[2]->acks.size() << "\n";
    db = OpenShared(file);
    ExpectNothingLost(*db, programs);
    db->Close();
    ExpectValidationClean(file, true);
}

// Eight programs start at once with no server running: one starts it, all
// attach and commit, none fails. A ninth starting beside them is killed at
// a random moment of its start (holding the root's or the starters' lock,
// or making the server's users): that never fails the eight either. Every
// other round the station is new: the server's root is made from nothing.
TEST_F(LocalServer, EightProgramsStartAtOnce)
{
    auto& st = StationServer::Get();
    const int rounds = FullAttack() ? 50 : 3;
    const std::string file = DbFile("starts");
    auto db = CreateShared(file);
    MakeTables(*db, 0);
    db->Close();
    int failures = 0;
    long long slowestMs = 0;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> killDelayMs(0, 400);
    std::vector<std::unique_ptr<Program>> all;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(StopLocalFirebirdServer(st.server));
        if (round % 2 == 1)
            os::RemoveTree(st.server.root);
        const auto began = Clock::now();
        std::vector<std::unique_ptr<Program>> batch;
        auto victim = std::make_unique<Program>();
        ASSERT_TRUE(victim->Spawn("start", 1000 + round, file));
        for (int i = 0; i < 8; ++i) {
            batch.push_back(std::make_unique<Program>());
            ASSERT_TRUE(batch.back()->Spawn("start", round * 8 + i, file));
        }
        PumpUntil({victim.get()}, [] { return false; }, killDelayMs(random));
        victim->Kill(SIGKILL);
        all.push_back(std::move(victim));  // what it acknowledged counts too
        for (auto& p : batch) {
            const int code = p->Finish(kWaitMs);
            if (code != 0 || p->acks.size() != 1) {
                ++failures;
                ADD_FAILURE() << "round " << round << ", program " << p->Number() << " ended " << code << "\n"
                              << p->Output();
            }
        }
        slowestMs = std::max(slowestMs, MsSince(began));
        for (auto& p : batch)
            all.push_back(std::move(p));
    }
    std::cout << "[ starts   ] " << rounds << " rounds of 8 programs, " << failures
              << " failed, slowest round " << slowestMs << " ms\n";
    EXPECT_EQ(0, failures);
    std::vector<Program*> programs;
    for (auto& p : all)
        programs.push_back(p.get());
    db = OpenShared(file);
    ExpectNothingLost(*db, programs);
}

}  // namespace
}  // namespace data

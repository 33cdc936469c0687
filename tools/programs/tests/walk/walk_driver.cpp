// nr_ui_walk: one program's walk, as CTest runs it.
//
//   nr_ui_walk <table> [--walk-only] [--program-file <file>]
//              [--expect-failure <text>]… [--expect-clean <text>]…
//
// Makes a demo station of its own below NR_TEST_TMP (the demo maker, on
// free ports, its Firebird server stopped at the end whatever happens),
// puts the programs it runs into a program folder of its own (their
// instance locks and the files they keep beside themselves are the walk's),
// starts the table's program with the walker preloaded on the offscreen
// platform with a 1280x1024 screen, and reads the walker's log. Then each
// program the table names under "restart" must come up again on the walked
// station. It fails on every finding of the walker, a crash, a sanitizer's
// report, a trace file written, a program that outlives its walk, and a
// program that does not come up.
//
// --program-file runs that file as the table's program (a build with a
// fault planted back); --expect-failure then turns the verdict round: the
// walk must fail, and for each --expect-failure a finding must hold its
// text, while no finding may hold the text of an --expect-clean.
// --walk-only leaves the restart out.
//
// The environment: NR_TEST_TMP, NR_UI_WALKER (the walker library),
// NR_DEMO_STATION_PROGRAM and NR_PROGRAM_<name> for each program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/firebird/fb_local_server.h"
#include "platform/os/tests/free_ports.h"
#include "tools/programs/tests/walk/walk_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kUpLimitSeconds = 120;
constexpr int kEndLimitSeconds = 30;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// The sanitizer runtime this driver runs on, which a preloaded library of
// the same build needs first in the list.
std::string SanitizerRuntime()
{
    for (const std::string& line : Lines(ReadFile("/proc/self/maps"))) {
        const std::size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so") != std::string::npos)
            return line.substr(at);
    }
    return {};
}

struct TFindings {
    std::vector<std::string> all;
    void Add(const std::string& program, const std::string& text) { all.push_back(program + ": " + text); }
};

struct TWalk {
    std::string tables;   // the tables' folder
    std::string folder;   // the walk's own folder
    std::string station;  // with a trailing slash
    std::string bin;      // with a trailing slash
    std::string screen;
    std::string passwd;
    std::string walker;
    std::string asan;
    std::uint16_t serverPort = 0;
};

std::string Expand(const TWalk& w, const std::string& word)
{
    std::string station = w.station;
    if (!station.empty() && station.back() == '/')
        station.pop_back();
    std::string bin = w.bin;
    if (!bin.empty() && bin.back() == '/')
        bin.pop_back();
    return walk::Expand(word, station, w.folder, bin);
}

std::optional<walk::TWalkTable> LoadTable(const std::string& file, std::string& error)
{
    const std::string text = ReadFile(file);
    if (text.empty()) {
        error = file + ": no such table";
        return std::nullopt;
    }
    std::optional<walk::TWalkTable> table = walk::ParseWalkTable(text, error);
    if (!table)
        error = file + ": " + error;
    return table;
}

// Each trace file below the folders with its size and time, to tell the
// ones a run wrote.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Traces(const std::vector<std::string>& roots)
{
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
    for (const std::string& root : roots) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && it->path().extension() == ".trc")
                out[it->path().string()] = {it->file_size(ec), it->last_write_time(ec)};
        }
    }
    return out;
}

struct TRun {
    int status = -1;  // exit code, or 128 + signal
    bool signalled = false;
    int signal = 0;
    std::vector<std::string> log;
    std::string out;
    bool up = false;
    bool timedOut = false;
    bool stopped = false;  // the driver sent SIGTERM
};

// How a program runs: walked, started to see it come up (and ended), or
// kept running beside the walk (a main workstation for its secondary).
enum class TMode { Walk, Up, Beside };

// A program the driver started.
struct TProcess {
    const walk::TWalkTable* table = nullptr;
    TMode mode = TMode::Walk;
    pid_t pid = -1;
    std::string log, out;
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> tracesBefore;
    Clock::time_point started;
    std::optional<Clock::time_point> ending;  // the walk closed the main window, or SIGTERM went
    std::size_t logRead = 0;
    int status = 0;
    TRun run;
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
            const std::string& out)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::setpgid(0, 0);
    if (::chdir(cwd.c_str()) != 0)
        ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || fd < 0)
        ::_exit(126);
    ::dup2(in, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

std::vector<std::string> Environment(const TWalk& w, const walk::TWalkTable& table, const std::string& mode,
                                     const std::string& tableFile, const std::string& log)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + w.screen;
    env["LD_PRELOAD"] = w.asan.empty() ? w.walker : w.asan + ":" + w.walker;
    env["NR_UI_WALK_TABLE"] = tableFile;
    env["NR_UI_WALK_LOG"] = log;
    env["NR_UI_WALK_MODE"] = mode;
    env["NR_UI_WALK_PROGRAM"] = table.program;
    env["NR_UI_WALK_STATION"] = w.station;
    env["NR_UI_WALK_DIR"] = w.folder;
    env["NR_UI_WALK_BIN"] = w.bin;
    if (!table.accounts.empty())
        env["NR_UI_WALK_PASSWD"] = w.passwd;
    else
        env.erase("NR_UI_WALK_PASSWD");
    for (const std::string& entry : table.env) {
        const std::size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        const std::string value = Expand(w, entry.substr(eq + 1));
        // Sanitizer options add to those of the test run.
        if (name.find("SAN_OPTIONS") != std::string::npos && !env[name].empty())
            env[name] += ":" + value;
        else
            env[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<std::string> TraceRoots(const TWalk& w) { return {w.station, w.bin}; }

TProcess Start(const TWalk& w, const walk::TWalkTable& table, const std::string& tableFile, TMode mode,
               const std::string& tag)
{
    TProcess p;
    p.table = &table;
    p.mode = mode;
    p.log = w.folder + "/" + tag + ".log";
    p.out = w.folder + "/" + tag + ".out";
    fs::remove(p.log);
    std::vector<std::string> args{w.bin + table.program};
    for (const std::string& a : table.start)
        args.push_back(Expand(w, a));
    p.tracesBefore = Traces(TraceRoots(w));
    p.pid = Spawn(args, Environment(w, table, mode == TMode::Walk ? "walk" : "up", tableFile, p.log),
                  Expand(w, table.cwd), p.out);
    p.started = Clock::now();
    return p;
}

void Stop(TProcess& p)
{
    if (p.run.stopped)
        return;
    p.run.stopped = true;
    p.ending = Clock::now();
    ::kill(p.pid, SIGTERM);
}

// Follows the process until it ends, or, beside the walk, until it is up;
// true when it ended.
bool Follow(TProcess& p, TFindings& findings)
{
    const walk::TWalkTable& table = *p.table;
    const int limit = p.mode == TMode::Walk ? table.limitSeconds : kUpLimitSeconds;
    for (;;) {
        const pid_t done = ::waitpid(p.pid, &p.status, WNOHANG);
        const std::vector<std::string> lines = Lines(ReadFile(p.log));
        for (; p.logRead < lines.size(); ++p.logRead) {
            const std::string& line = lines[p.logRead];
            if (!p.ending && p.mode == TMode::Walk && line.rfind("closing main ", 0) == 0)
                p.ending = Clock::now();
            if (p.mode != TMode::Walk && !p.run.up && line.rfind("up ", 0) == 0) {
                p.run.up = true;
                if (p.mode == TMode::Beside)
                    return false;
                Stop(p);
            }
        }
        if (done == p.pid)
            return true;
        const auto now = Clock::now();
        const bool late = !p.run.up && now - p.started > std::chrono::seconds(limit);
        const bool lingers = p.ending && now - *p.ending > std::chrono::seconds(kEndLimitSeconds);
        if (late || lingers) {
            p.run.timedOut = true;
            findings.Add(table.program,
                         late ? (p.mode == TMode::Walk ? "the walk ran past its limit of " : "it was not up within ") +
                                    std::to_string(limit) + " s and was killed"
                              : std::string(p.mode == TMode::Walk && !p.run.stopped
                                                ? "it did not end after its main window closed"
                                                : "it did not end at SIGTERM") +
                                    " (" + std::to_string(kEndLimitSeconds) + " s); killed");
            ::kill(-p.pid, SIGKILL);
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, &p.status, 0);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// What the ended process left: its walker's findings, its end, the
// sanitizers' reports and the traces it wrote.
TRun Finish(const TWalk& w, TProcess& p, TFindings& findings)
{
    const walk::TWalkTable& table = *p.table;
    TRun& run = p.run;
    run.signalled = WIFSIGNALED(p.status);
    run.signal = run.signalled ? WTERMSIG(p.status) : 0;
    run.status = WIFEXITED(p.status) ? WEXITSTATUS(p.status) : 128 + run.signal;
    run.log = Lines(ReadFile(p.log));
    run.out = ReadFile(p.out);

    for (const std::string& line : run.log)
        if (line.rfind("fail ", 0) == 0)
            findings.Add(table.program, line.substr(5));
    if (run.signalled && !run.timedOut && !(run.stopped && run.signal == SIGTERM))
        findings.Add(table.program, "ended by signal " + std::to_string(run.signal) + " (" + strsignal(run.signal) +
                                        ")");
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                               "AddressSanitizer:DEADLYSIGNAL"}) {
        const std::size_t at = run.out.find(marker);
        if (at != std::string::npos) {
            const std::size_t from = run.out.rfind('\n', at) == std::string::npos ? 0 : run.out.rfind('\n', at) + 1;
            findings.Add(table.program, "a sanitizer's report: " + run.out.substr(from, run.out.find('\n', at) - from));
        }
    }
    for (const auto& [file, stamp] : Traces(TraceRoots(w))) {
        const auto before = p.tracesBefore.find(file);
        if (before == p.tracesBefore.end() || before->second != stamp) {
            const std::string trace = ReadFile(file);
            findings.Add(table.program, "a trace was written: " + file + "\n" + trace.substr(0, 2000));
        }
    }
    bool abandoned = false;
    for (const std::string& line : run.log)
        abandoned = abandoned || line.rfind("abandon ", 0) == 0;
    if (p.mode == TMode::Walk && !run.timedOut && !abandoned) {
        bool closedMain = false, done = false;
        for (const std::string& line : run.log) {
            closedMain = closedMain || line.rfind("closing main ", 0) == 0;
            done = done || line.rfind("done ", 0) == 0;
        }
        if (!done || !closedMain)
            findings.Add(table.program, "it ended (exit " + std::to_string(run.status) +
                                            ") before the walk came to its main window's end");
        else if (run.status != 0 && !run.signalled)
            findings.Add(table.program, "its exit code is " + std::to_string(run.status) + " after the walk");
    }
    if (p.mode != TMode::Walk && !run.up && !run.timedOut)
        findings.Add(table.program, "it ended (exit " + std::to_string(run.status) + ") without coming up");
    if (p.mode == TMode::Beside && !run.stopped && !run.timedOut)
        findings.Add(table.program, "it ended (exit " + std::to_string(run.status) + ") while the walk ran beside it");
    return run;
}

TRun RunProgram(const TWalk& w, const walk::TWalkTable& table, const std::string& tableFile, TMode mode,
                const std::string& tag, TFindings& findings)
{
    TProcess p = Start(w, table, tableFile, mode, tag);
    Follow(p, findings);
    return Finish(w, p, findings);
}

void PrintRun(const std::string& title, const TRun& run)
{
    std::cout << "== " << title << " (exit " << run.status << ")\n";
    for (const std::string& line : run.log)
        std::cout << "  " << line << "\n";
    // The program's own output, for the reader of a failed walk.
    const std::vector<std::string> out = Lines(run.out);
    if (!out.empty()) {
        std::cout << "  -- its output (" << out.size() << " lines, the last 40):\n";
        for (std::size_t i = out.size() > 40 ? out.size() - 40 : 0; i < out.size(); ++i)
            std::cout << "  | " << out[i] << "\n";
    }
}

bool Install(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(from, to, ec);
        if (!ec)
            fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
    }
    if (ec)
        error = "cannot put " + from + " into " + to + ": " + ec.message();
    return !ec;
}

// A demo station as scripts/run makes it, on ports of its own.
bool MakeStation(TWalk& w, const std::vector<std::string>& demo, std::string& error)
{
    fs::create_directories(w.station);
    w.serverPort = os::testing::FreeLocalPort();
    const int ports = os::testing::FreeLocalPorts(14);
    if (w.serverPort == 0 || ports <= 0) {
        error = "no free ports for the station";
        return false;
    }
    std::ofstream(w.station + "trade.ini") << "ServerPort=" << w.serverPort << "\n";
    std::ofstream(w.station + "RudPorts.ini")
        << "WplBasePort=" << ports << "\nServerBroadcastPort=" << ports + 4 << "\nClientBroadcastPort=" << ports + 5
        << "\nOfficeLinkPort=" << ports + 6 << "\nOfficeServerLinkPort=" << ports + 7
        << "\nRudInfoBcastPort=" << ports + 8 << "\nVadOfficeLinkPort=" << ports + 9
        << "\nVadOfficeServerLinkPort=" << ports + 10 << "\nVadStateServerPort=" << ports + 11
        << "\nSqliteServerPort=" << ports + 12 << "\n";
    const std::string maker = Env("NR_DEMO_STATION_PROGRAM");
    const std::string out = w.folder + "/maker.out";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<std::string> args{maker, w.station, "POS1", "-trade"};
    args.insert(args.end(), demo.begin(), demo.end());
    const pid_t pid = Spawn(args, env, w.folder, out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the demo maker failed:\n" + ReadFile(out);
        return false;
    }
    return true;
}

std::uint16_t ServerPortOf(const std::string& station)
{
    for (const std::string& line : Lines(ReadFile(station + "trade.ini")))
        if (line.rfind("ServerPort=", 0) == 0)
            return static_cast<std::uint16_t>(std::atoi(line.c_str() + 11));
    return 0;
}

data::LocalFirebirdServer StationServer(const std::string& station, std::uint16_t port)
{
    data::LocalFirebirdServer server;
    server.root = station + "fbserver";
    server.port = port;
    return server;
}

int Usage()
{
    std::cerr << "usage: nr_ui_walk <table> [--walk-only] [--program-file <file>] [--expect-failure <text>]... "
                 "[--expect-clean <text>]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string tableFile = fs::absolute(argv[1]).string();
    bool walkOnly = false;
    std::string programFile;
    std::vector<std::string> expected, clean;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--walk-only")
            walkOnly = true;
        else if (a == "--program-file" && i + 1 < argc)
            programFile = argv[++i];
        else if (a == "--expect-failure" && i + 1 < argc)
            expected.push_back(argv[++i]);
        else if (a == "--expect-clean" && i + 1 < argc)
            clean.push_back(argv[++i]);
        else
            return Usage();
    }
    std::string error;
    const std::optional<walk::TWalkTable> table = LoadTable(tableFile, error);
    if (!table) {
        std::cerr << error << "\n";
        return 1;
    }
    TWalk w;
    w.tables = fs::path(tableFile).parent_path().string();
    w.walker = Env("NR_UI_WALKER");
    w.asan = SanitizerRuntime();
    if (Env("NR_TEST_TMP").empty() || w.walker.empty() || Env("NR_DEMO_STATION_PROGRAM").empty()) {
        std::cerr << "NR_TEST_TMP, NR_UI_WALKER and NR_DEMO_STATION_PROGRAM must be set (CTest sets them)\n";
        return 1;
    }
    w.folder = Env("NR_TEST_TMP") + "/walk";
    w.station = w.folder + "/st/";
    w.bin = w.folder + "/bin/";
    w.screen = w.folder + "/screen.json";
    w.passwd = w.folder + "/passwd";

    // A station an earlier run left (killed half-way) keeps its server:
    // stopped before the folder goes.
    if (const std::uint16_t old = ServerPortOf(w.station))
        data::StopLocalFirebirdServer(StationServer(w.station, old));
    fs::remove_all(w.folder);
    fs::create_directories(w.bin);

    // The tables the walk names: those of the programs it starts again
    // and of those it runs beside the walked one, by their file names.
    const std::string walkedName = fs::path(tableFile).stem().string();
    std::map<std::string, walk::TWalkTable> tables{{walkedName, *table}};
    std::map<std::string, std::string> tableFiles{{walkedName, tableFile}};
    // A table started again brings the programs it runs beside (a local
    // store its main workstation): theirs are named too.
    std::vector<std::string> named = table->with;
    if (!walkOnly)
        named.insert(named.end(), table->restart.begin(), table->restart.end());
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string name = named[i];
        if (!tables.count(name)) {
            const std::string file = w.tables + "/" + name + ".walk";
            const std::optional<walk::TWalkTable> other = LoadTable(file, error);
            if (!other) {
                std::cerr << error << "\n";
                return 1;
            }
            tables.emplace(name, *other);
            tableFiles.emplace(name, file);
        }
        if (!walkOnly)
            for (const std::string& companion : tables.at(name).with)
                if (std::find(named.begin(), named.end(), companion) == named.end())
                    named.push_back(companion);
    }
    std::set<std::string> programs;
    for (const auto& [name, t] : tables) {
        programs.insert(t.program);
        programs.insert(t.beside.begin(), t.beside.end());
    }
    for (const std::string& name : programs) {
        std::string from = name == table->program && !programFile.empty() ? programFile
                                                                          : Env(("NR_PROGRAM_" + name).c_str());
        if (from.empty()) {
            std::cerr << "NR_PROGRAM_" << name << " is not set\n";
            return 1;
        }
        if (!Install(from, w.bin + name, error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    // The station's screen; a window's size is its own, as in the kiosk
    // session, where no window manager frames it.
    std::ofstream(w.screen) << R"({"windowFrameMargins":false,)"
                            << R"("screens":[{"name":"walk","x":0,"y":0,"width":1280,"height":1024,)"
                            << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})" << "\n";

    if (!MakeStation(w, table->demo, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    const data::LocalFirebirdServer server = StationServer(w.station, w.serverPort);
    const data::TLocalFirebirdServerStop stop(server);
    {
        std::ofstream passwd(w.passwd);
        for (const walk::TWalkAccount& a : table->accounts) {
            const std::string home = Expand(w, a.home);
            fs::create_directories(home);
            passwd << a.name << ":x:" << a.uid << ":" << a.uid << "::" << home << ":/bin/sh\n";
        }
    }

    TFindings findings;
    std::cout << "walk of " << table->program << " on the demo station " << w.station << " (" << tableFile
              << ")\n";
    // The programs that run beside a table's program, each up before it
    // starts, and ended after it in the reverse order.
    const auto startBeside = [&](const walk::TWalkTable& t, const std::string& tag, const std::string& owner) {
        std::vector<TProcess> beside;
        for (const std::string& name : t.with) {
            beside.push_back(Start(w, tables.at(name), tableFiles.at(name), TMode::Beside, tag + name));
            if (Follow(beside.back(), findings))
                PrintRun(name + " beside " + owner, Finish(w, beside.back(), findings));
        }
        return beside;
    };
    const auto stopBeside = [&](std::vector<TProcess>& beside, const std::string& owner) {
        for (auto it = beside.rbegin(); it != beside.rend(); ++it) {
            if (it->run.up && !it->run.stopped) {
                Stop(*it);
                Follow(*it, findings);
                PrintRun(std::string(it->table->program) + " beside " + owner, Finish(w, *it, findings));
            }
        }
    };
    std::vector<TProcess> beside = startBeside(*table, "with-", "the walk");
    const TRun walked = RunProgram(w, *table, tableFile, TMode::Walk, "walk-" + walkedName, findings);
    PrintRun("the walk of " + walkedName + " (" + table->program + ")", walked);
    stopBeside(beside, "the walk");
    std::vector<std::string> cameUp;
    if (!walkOnly) {
        for (const std::string& name : table->restart) {
            std::vector<TProcess> again = startBeside(tables.at(name), "up-" + name + "-with-", name + " started again");
            const TRun run = RunProgram(w, tables.at(name), tableFiles.at(name), TMode::Up, "up-" + name, findings);
            PrintRun(name + " started again on the walked station", run);
            stopBeside(again, name + " started again");
            if (run.up)
                cameUp.push_back(name);
        }
    }
    for (const std::string& line : walked.log)
        if (line.rfind("done ", 0) == 0)
            std::cout << "== " << walkedName << ": " << line.substr(5) << "\n";
    // The questions the walk answered "Нет" or "Отмена" to, for safety.
    for (const std::string& line : walked.log)
        if (line.rfind("box ", 0) == 0 && line.find(" danger: ") != std::string::npos)
            std::cout << "== answered for safety: " << line.substr(4) << "\n";
    for (const std::string& line : walked.log)
        if (line.rfind("skip ", 0) == 0 || line.rfind("unpressed ", 0) == 0)
            std::cout << "== left out: " << line << "\n";
    if (!walkOnly) {
        std::cout << "== up again on the walked station:";
        for (const std::string& name : cameUp)
            std::cout << " " << name;
        std::cout << "\n";
    }
    std::cout << "== findings: " << findings.all.size() << "\n";
    for (const std::string& f : findings.all)
        std::cout << "  - " << f << "\n";
    if (!expected.empty()) {
        bool all = true;
        for (const std::string& text : expected) {
            const std::string* hit = nullptr;
            for (const std::string& f : findings.all)
                if (!hit && f.find(text) != std::string::npos)
                    hit = &f;
            if (hit)
                std::cout << "== the planted fault was found: " << *hit << "\n";
            else
                std::cout << "== the planted fault (" << text << ") was NOT found\n";
            all = all && hit;
        }
        for (const std::string& text : clean) {
            for (const std::string& f : findings.all) {
                if (f.find(text) != std::string::npos) {
                    std::cout << "== a finding where there is no fault (" << text << "): " << f << "\n";
                    all = false;
                }
            }
        }
        return all ? 0 : 1;
    }
    return findings.all.empty() ? 0 : 1;
}

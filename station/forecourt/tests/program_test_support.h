// What the tests of the program as a process share: its files read back,
// its start on a demo station and the waits on a real process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/free_ports.h"

extern char** environ;

namespace forecourt_testing {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits (bounded, a real process) until the file holds the text at least
// count times.
inline bool Appears(const std::string& file, const std::string& text, int count = 1)
{
    for (int i = 0; i < 600; ++i) {
        const std::string all = ReadFile(file);
        int seen = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++seen;
        if (seen >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits (bounded, a real process) until one of the texts appears in the
// file after its first `from` bytes; the index of the first that did, or -1.
// A program that says it could not start is given up on at once, not after
// the whole wait.
inline int FirstToAppear(const std::string& file, const std::vector<std::string>& texts, std::size_t from = 0)
{
    for (int i = 0; i < 600; ++i) {
        const std::string all = ReadFile(file);
        std::size_t best = std::string::npos;
        int which = -1;
        for (std::size_t t = 0; t < texts.size() && all.size() > from; ++t) {
            const std::size_t at = all.find(texts[t], from);
            if (at < best) {
                best = at;
                which = static_cast<int>(t);
            }
        }
        if (which >= 0)
            return which;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

// The IPv4 addresses (dotted) a TCP listener of this computer is bound to
// on the port, from /proc/net/tcp; "0.0.0.0" is every address.
inline std::vector<std::string> ListeningAddresses(int port)
{
    std::vector<std::string> out;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = local.find(':');
        if (state != "0A" || colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        const unsigned long address = std::stoul(local.substr(0, colon), nullptr, 16);
        out.push_back(std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
                      std::to_string((address >> 16) & 0xFF) + "." + std::to_string((address >> 24) & 0xFF));
    }
    return out;
}

// The size of a file now (0 when there is none): where later lines start.
inline std::size_t FileSizeNow(const std::string& path) { return ReadFile(path).size(); }

// The station's ports file for a main workstation whose link server starts
// at base: its SQLite server on a port of the test's own as well, never the
// default one, which every other test's station would share. more: further
// lines.
inline void WriteLinkPorts(const std::string& folder, int base, const std::string& more = {})
{
    std::ofstream(folder + "RudPorts.ini", std::ios::trunc)
        << "WplBasePort=" << base << "\nSqliteServerPort=" << os::testing::FreeLocalPort() << "\n" << more;
}

// A program started on free ports: its process and the first port, or -1
// and 0 when no start reached its listening line.
struct TListeningProgram {
    pid_t pid = -1;
    int port = 0;
};

// Starts a program whose server takes `count` consecutive ports from its
// ports file: writePorts(port) writes the files naming them, start() starts
// the program, listening(port) is the log line that says it listens. The
// ports are free when picked, but another program may bind one before this
// one does: a start that ends before its line (forecourt ends at once on a
// taken link port) is tried again on other ports, never waited out.
inline TListeningProgram StartOnFreePorts(int count, const std::string& log, const std::function<void(int)>& writePorts,
                                          const std::function<pid_t()>& start,
                                          const std::function<std::string(int)>& listening)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = os::testing::FreeLocalPorts(count);
        if (port <= 0) return {};
        writePorts(port);
        const std::size_t from = FileSizeNow(log);
        const pid_t pid = start();
        if (pid <= 0) return {};
        const std::string line = listening(port);
        for (int i = 0; i < 600; ++i) {
            const std::string all = ReadFile(log);
            if (all.size() > from && all.find(line, from) != std::string::npos) return {pid, port};
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            // Running without its line for the whole wait: not a port.
            return {pid, port};
        }
    }
    return {};
}

// Starts a program: extra environment first, stdout to out (appended, or
// /dev/null when empty), stderr to err (truncated) or with stdout, and a
// descriptor of ours as its descriptor 3 when given; -1 when it could not
// be started.
inline pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const std::string& out,
                   const std::string& err = {}, int reportFd = -1)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& x : extraEnv)
            replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (reportFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, reportFd, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Starts the program on a station folder (stdout dropped, stderr into
// err); switches after the folders; the environment's Qt platform replaced
// when one is given.
inline pid_t StartProgram(const std::string& stationFolder, const std::string& err,
                          const std::vector<std::string>& switches, const std::string& qtPlatform = {})
{
    const std::string data = stationFolder + "data";
    std::vector<std::string> args{NR_FORECOURT_PROGRAM, "-AppDir", stationFolder, "-DataDir", data, "-DbDir",
                                  data + "/db"};
    args.insert(args.end(), switches.begin(), switches.end());
    std::vector<std::string> env;
    if (!qtPlatform.empty())
        env.push_back("QT_QPA_PLATFORM=" + qtPlatform);
    return Spawn(args, env, {}, err);
}

}  // namespace forecourt_testing

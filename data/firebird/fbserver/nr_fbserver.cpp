// nr_fbserver: the station's local Firebird server kept in the foreground
// for systemd (nr-fbserver@.service beside this file).
//
//   nr_fbserver --root <server root> --settings <trade.ini> [--port <n>]
//
// It starts the server exactly as a program would (fb_local_server.h: the
// root's lock, the security database with the settings' login), but as its
// own child, and ends when the server ends, so that systemd restarts both.
// SIGTERM or SIGINT stop the server first (SIGKILL after 15 s). When a
// program already started a server, it waits until that one is gone and
// then takes over. Exit codes: 0 stopped by a signal, 1 the server ended or
// could not start, 2 bad arguments.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "core/base/system/crash_trace.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "nr_build_version.h"

namespace {

int Usage()
{
    std::cerr << "usage: nr_fbserver --root <folder> --settings <trade.ini> [--port <n>]\n";
    return 2;
}

// Waits up to ms for one of the signals; 0 when none came.
int WaitSignal(const sigset_t& set, int ms)
{
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    siginfo_t info{};
    const int sig = ::sigtimedwait(&set, &info, &wait);
    return sig > 0 ? sig : 0;
}

bool Reaped(pid_t pid, int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; }

}  // namespace

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: локальный сервер Firebird");

int main(int argc, char** argv)
{
    core::InstallCrashTraces();
    data::LocalFirebirdServer server;
    std::string settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--root")
            server.root = value;
        else if (key == "--settings")
            settings = value;
        else if (key == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || port < 1 || port > 65535)
                return Usage();
            server.port = static_cast<std::uint16_t>(port);
        } else
            return Usage();
    }
    if (argc % 2 == 0 || server.root.empty() || settings.empty())
        return Usage();

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);

    pid_t child = 0;
    while (child == 0) {
        try {
            child = data::StartLocalFirebirdServerChild(server, data::ReadFirebirdSettings(settings));
        } catch (const std::exception& e) {
            core::TraceCurrentException();
            std::cerr << "nr_fbserver: " << e.what() << "\n";
            return 1;
        }
        if (child != 0)
            break;
        // A program's server runs: keep the unit up until it is gone.
        std::cerr << "nr_fbserver: a server already runs on port " << server.port << ", waiting for it to end\n";
        while (data::RunningLocalServerPid(server) != 0 || data::LoopbackPortAccepts(server.port)) {
            const int sig = WaitSignal(set, 1000);
            if (sig == SIGTERM || sig == SIGINT)
                return 0;
        }
    }
    std::cerr << "nr_fbserver: server " << child << " runs on 127.0.0.1:" << server.port << "\n";

    int status = 0;
    while (true) {
        const int sig = WaitSignal(set, 1000);
        if (Reaped(child, status)) {
            std::cerr << "nr_fbserver: the server ended ("
                      << (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)))
                      << ")\n";
            return 1;
        }
        if (sig == SIGTERM || sig == SIGINT)
            break;
    }
    ::kill(child, SIGTERM);
    for (int waited = 0; waited < 150; ++waited) {
        if (Reaped(child, status))
            return 0;
        WaitSignal(set, 100);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return 0;
}

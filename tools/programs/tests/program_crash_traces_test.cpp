// What every program does at its start, tried on each as a process, up
// (waiting at its window, a box, its loop or its peer). It installs its
// crash traces: sent SIGSEGV from outside, it ends by that signal and leaves
// "<program>.trc" in its trace folder (here the one NR_LOGS_FOLDER names)
// with one block whose header says an OS signal came by kill. And a stop
// signal ends a windowed program at once while nothing is being edited.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/firebird/fb_local_server.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

using namespace forecourt_testing;

std::string ProgramPath(const std::string& name)
{
    return nr_testing::BuildPath(("NR_PROGRAM_" + name).c_str());
}

// A peer that takes the office exchange's connection and never answers.
struct SilentPeer {
    int listener = -1;
    int port = 0;
    int accepted = -1;
    SilentPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~SilentPeer()
    {
        if (accepted >= 0)
            ::close(accepted);
        if (listener >= 0)
            ::close(listener);
    }
    // Bounded by the program's own connection wait: it either comes or ends.
    bool Accept()
    {
        accepted = ::accept(listener, nullptr, nullptr);
        return accepted >= 0;
    }
};

struct ProgramCase {
    std::string name;
    // The command line after the program, given the test's folder.
    std::function<std::vector<std::string>(const std::string& dir)> args;
    // Where the program says it is up (stdout and stderr go to one file).
    std::string upText;
};

// Qt prints the platform plugin it loads, inside the application object's
// construction, which every windowed program reaches after its traces are
// installed; the minimal platform keeps every window and box waiting.
const char* const kQtUp = "libqminimal.so";

std::vector<ProgramCase> Programs()
{
    const auto station = [](const std::string& dir) {
        const std::string data = dir + "/station/data";
        return std::vector<std::string>{"-AppDir", dir + "/station/", "-DataDir", data, "-DbDir", data + "/db"};
    };
    return {
        {"forecourt", station, kQtUp},
        {"config", station, kQtUp},
        {"skladarFB", station, kQtUp},
        {"dbsetup", [](const std::string& dir) { return std::vector<std::string>{"-ini", dir + "/trade.ini"}; }, kQtUp},
        {"tablemender", [](const std::string& dir) { return std::vector<std::string>{dir + "/station/data/db"}; },
         kQtUp},
        {"pathsetter", [](const std::string&) { return std::vector<std::string>{}; }, kQtUp},
        {"shellswitch", [](const std::string&) { return std::vector<std::string>{}; }, kQtUp},
        {"reportstudio", [](const std::string&) { return std::vector<std::string>{}; }, kQtUp},
    };
}

// Sends SIGSEGV to the program that is up and reads back its trace.
void ExpectTraceAfterSigsegv(pid_t pid, const std::string& name, const std::string& logs, const std::string& out)
{
    ASSERT_EQ(::kill(pid, SIGSEGV), 0);
    EXPECT_EQ(Wait(pid), 128 + SIGSEGV) << ReadFile(out);
    const std::string trace = ReadFile(logs + "/" + name + ".trc");
    ASSERT_FALSE(trace.empty()) << "no " << name << ".trc in " << logs << "\n" << ReadFile(out);
    EXPECT_NE(trace.find(" OS SIGSEGV(Segmentation fault, sent by kill or raise) at "), std::string::npos) << trace;
    EXPECT_EQ(trace.rfind("!== ", 0), 0u) << trace;
    EXPECT_NE(trace.find("\r\n? " + name + " ver "), std::string::npos) << "the program's line\n" << trace;
    // Every program carries its version record.
    EXPECT_EQ(trace.find(" ver ????"), std::string::npos) << "the program's version\n" << trace;
    EXPECT_NE(trace.find("--- end of trace\r\n"), std::string::npos) << trace;
}

TEST(ProgramCrashTraces, EveryWindowedProgramWritesItsTraceAtAFatalSignal)
{
    for (const ProgramCase& program : Programs()) {
        SCOPED_TRACE(program.name);
        const std::string dir = os::testing::FreshTestFolder("crash_" + program.name);
        std::filesystem::create_directories(dir + "/station/data/db");
        const std::string logs = dir + "/logs";
        const std::string out = dir + "/out.txt";
        std::vector<std::string> args{ProgramPath(program.name)};
        for (const std::string& a : program.args(dir))
            args.push_back(a);
        const pid_t pid = Spawn(args,
                                {"QT_QPA_PLATFORM=minimal", "QT_DEBUG_PLUGINS=1", "NR_LOGS_FOLDER=" + logs,
                                 "NR_LOGS_ROOT_FOLDER=" + logs},
                                out);
        ASSERT_GT(pid, 0);
        if (!Appears(out, program.upText)) {
            ::kill(pid, SIGKILL);
            Wait(pid);
            FAIL() << "not up\n" << ReadFile(out);
        }
        ExpectTraceAfterSigsegv(pid, program.name, logs, out);
    }
}

// A tool given a station writes its trace where the station's programs
// write theirs, the station's data/logs, when no variable names a folder.
TEST(ProgramCrashTraces, AToolGivenAStationWritesIntoTheStationsLogs)
{
    const std::vector<ProgramCase> tools{
        {"pathsetter", [](const std::string& dir) { return std::vector<std::string>{"-AppDir", dir + "/station/"}; },
         kQtUp},
        {"dbsetup", [](const std::string& dir) { return std::vector<std::string>{"-ini", dir + "/station/trade.ini"}; },
         kQtUp},
    };
    for (const ProgramCase& program : tools) {
        SCOPED_TRACE(program.name);
        const std::string dir = os::testing::FreshTestFolder("station_trace_" + program.name);
        const std::string logs = dir + "/station/data/logs";
        std::filesystem::create_directories(dir + "/station/data/db");
        std::filesystem::create_directories(logs);
        std::ofstream(dir + "/station/data/db/afscfg.db").put('\0');
        const std::string out = dir + "/out.txt";
        std::vector<std::string> args{ProgramPath(program.name)};
        for (const std::string& a : program.args(dir))
            args.push_back(a);
        const pid_t pid = Spawn(args, {"QT_QPA_PLATFORM=minimal", "QT_DEBUG_PLUGINS=1", "NR_LOGS_FOLDER="}, out);
        ASSERT_GT(pid, 0);
        if (!Appears(out, program.upText)) {
            ::kill(pid, SIGKILL);
            Wait(pid);
            FAIL() << "not up\n" << ReadFile(out);
        }
        ExpectTraceAfterSigsegv(pid, program.name, logs, out);
    }
}

// The same start, then a stop signal: the tools end at once, whatever box
// or window waits; the station programs too while their start waits at a
// box (no main window yet). Exit code 1 and the line on stderr.
TEST(ProgramStopSignals, EveryWindowedProgramEndsAtAStopSignalBeforeItsMainWindow)
{
    for (const ProgramCase& program : Programs()) {
        if (program.name == "skladarFB")
            continue;  // its start has no stop of its own before the main window
        const bool tool = program.name != "forecourt" && program.name != "config";
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(program.name + (signal == SIGTERM ? " SIGTERM" : " SIGINT"));
            const std::string dir = os::testing::FreshTestFolder("stop_" + program.name);
            std::filesystem::create_directories(dir + "/station/data/db");
            const std::string out = dir + "/out.txt";
            std::vector<std::string> args{ProgramPath(program.name)};
            for (const std::string& a : program.args(dir))
                args.push_back(a);
            const pid_t pid = Spawn(args,
                                    {"QT_QPA_PLATFORM=minimal", "QT_DEBUG_PLUGINS=1", "NR_LOGS_FOLDER=" + dir + "/logs",
                                     "NR_LOGS_ROOT_FOLDER=" + dir + "/logs"},
                                    out);
            ASSERT_GT(pid, 0);
            if (!Appears(out, program.upText)) {
                ::kill(pid, SIGKILL);
                Wait(pid);
                FAIL() << "not up\n" << ReadFile(out);
            }
            ASSERT_EQ(::kill(pid, signal), 0);
            // Bounded: a program that kept waiting is killed and fails.
            int code = -1;
            for (int i = 0; i < 400 && code < 0; ++i) {
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (code < 0) {
                ::kill(pid, SIGKILL);
                Wait(pid);
            }
            EXPECT_EQ(code, 1) << ReadFile(out);
            const std::string line =
                tool ? "\nПолучен сигнал завершения\n" : "\nПолучен сигнал завершения до открытия главного окна\n";
            EXPECT_NE(ReadFile(out).find(line), std::string::npos) << ReadFile(out);
        }
    }
}

TEST(ProgramCrashTraces, TheProgramsWithoutWindowsToo)
{
    const std::string dir = os::testing::FreshTestFolder("crash_headless");
    const std::string logs = dir + "/logs";
    const std::vector<std::string> env{"NR_LOGS_FOLDER=" + logs, "XDG_RUNTIME_DIR=" + dir};
    {
        SCOPED_TRACE("skladar_office");
        SilentPeer peer;
        ASSERT_GT(peer.port, 0);
        std::ofstream(dir + "/office.key", std::ios::binary) << std::string(1412, '\0');
        const std::string out = dir + "/office.out";
        const pid_t pid = Spawn({ProgramPath("skladar_office"), "link", "127.0.0.1", std::to_string(peer.port),
                                 "-station", "1", "-key", dir + "/office.key", "-keynumber", "1", "-received", dir},
                                env, out);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(peer.Accept());
        ExpectTraceAfterSigsegv(pid, "skladar_office", logs, out);
    }
    if (::getenv("NR_PROGRAM_nr_demo_devices")) {
        SCOPED_TRACE("nr_demo_devices");
        const std::string out = dir + "/demo.out";
        const pid_t pid = Spawn({ProgramPath("nr_demo_devices"), "prices=30"}, env, out);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(Appears(out, "Готово")) << ReadFile(out);
        ExpectTraceAfterSigsegv(pid, "nr_demo_devices", logs, out);
    }
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty()) {
        std::printf("nr_fbserver not tried: no Firebird server (firebird3.0-server) or isql-fb\n");
        return;
    }
    {
        SCOPED_TRACE("nr_fbserver");
        data::LocalFirebirdServer server;
        server.root = dir + "/fb";
        server.port = os::testing::FreeLocalPort();
        ASSERT_GT(server.port, 0);
        std::ofstream(dir + "/trade.ini") << "ServerPort=" << server.port << "\nPassword=crash-test\n";
        ::chmod((dir + "/trade.ini").c_str(), 0600);
        data::TLocalFirebirdServerStop stopped(server);
        const std::string out = dir + "/fbserver.out";
        const pid_t pid = Spawn({ProgramPath("nr_fbserver"), "--root", server.root, "--settings", dir + "/trade.ini",
                                 "--port", std::to_string(server.port)},
                                env, out);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(Appears(out, " runs on 127.0.0.1:")) << ReadFile(out);
        ExpectTraceAfterSigsegv(pid, "nr_fbserver", logs, out);
    }
}

}  // namespace

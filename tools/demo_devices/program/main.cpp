// nr_demo_devices: starts the simulated devices and keeps them until
// SIGTERM or SIGINT, then gives the COM numbers back. Meanwhile it takes
// control lines ("lift 1 2", "hang 1") from its control FIFO, which
// `nr_demo_devices lift 1 2` and `nr_demo_devices hang 1` write into.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/base/system/crash_trace.h"
#include "tools/demo_devices/demo_devices.h"
#include "nr_build_version.h"

namespace {

// Hands one control line to the running program; its answer shows there.
int SendControl(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    line += "\n";
    const std::string path = demo_devices::ControlPath();
    // Without a reader the FIFO refuses a writer at once (ENXIO).
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "nr_demo_devices не запущен (нет %s)\n", path.c_str());
        return 1;
    }
    const bool sent = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!sent) {
        std::fprintf(stderr, "Команда не передана: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// Reads the control FIFO until told to stop; each line is run and its
// answer printed.
class TControlReader {
public:
    explicit TControlReader(demo_devices::TDemoDevices& devices) : devices_(devices)
    {
        path_ = demo_devices::ControlPath();
        ::unlink(path_.c_str());
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            std::fprintf(stderr, "Управление недоступно: %s: %s\n", path_.c_str(), std::strerror(errno));
            return;
        }
        // Open for reading and writing, so that a writer closing gives no
        // end of file.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~TControlReader()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool Running() const { return fd_ >= 0; }

private:
    void Run()
    {
        std::string pending;
        char buffer[256];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, static_cast<std::size_t>(n));
            // A runaway writer cannot grow the line without end.
            if (pending.size() > 4096)
                pending.clear();
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::string answer;
                devices_.Control(line, answer);
                std::printf("%s\n", answer.c_str());
                std::fflush(stdout);
            }
        }
    }

    demo_devices::TDemoDevices& devices_;
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: имитаторы устройств станции");

int main(int argc, char** argv)
{
    core::InstallCrashTraces();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (demo_devices::IsControlCommand(args))
        return SendControl(args);
    demo_devices::TDemoDeviceChoice choice;
    std::string error;
    if (!demo_devices::ParseDemoDeviceArgs(args, choice, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Blocked before any thread starts, so that every simulator thread
    // inherits the mask and the signal waits for sigwait below. A shell
    // starts a background job with SIGINT ignored, and an ignored signal
    // never reaches sigwait: the default disposition comes back first.
    sigset_t stop;
    sigemptyset(&stop);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &byDefault, nullptr);
        sigaddset(&stop, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        demo_devices::TDemoDevices running(choice);
        for (const std::string& line : running.Lines())
            std::printf("%s\n", line.c_str());
        TControlReader control(running);
        if (control.Running() && choice.shelfCom != 0)
            std::printf("Пистолеты полки: nr_demo_devices lift <сторона> <пистолет> | hang <сторона>\n");
        if (control.Running() && choice.vimoCom != 0)
            std::printf("Карты Вимо: nr_demo_devices vimo operator | client | remove | pin | type <цифры>\n");
        std::printf("Готово\n");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        core::TraceCurrentException();
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// nr_demo_devices: starts the simulated devices and keeps them until
// SIGTERM or SIGINT, then gives the COM numbers back.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/demo_devices/demo_devices.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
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
        std::printf("Готово\n");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

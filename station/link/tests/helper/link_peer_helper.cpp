// A secondary workstation in a process of its own for the tests that kill
// it: connects to the link server on loopback (port and key from the
// command line), captures a pump, says so on standard output and waits to
// be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/headless_dispatcher.h"
#include "station/link/link_client.h"

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    rtl::HeadlessDispatcher dispatcher;
    station::IClientLinkHandlers window;
    station::TRudClientSettings s;
    s.Host = "127.0.0.1";
    s.ServerPort = static_cast<std::uint16_t>(std::atoi(argv[1]));
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = argv[2];
    station::TRudClient client(s, window, dispatcher);
    try {
        const int wsid = client.ConnectToMainComputer();
        const auto record = client.Capture(std::atoi(argv[3]));
        std::printf("captured %d %s\n", wsid, record ? "yes" : "no");
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::printf("fault %s\n", e.what());
        return 1;
    }
    for (;;) ::pause();
}

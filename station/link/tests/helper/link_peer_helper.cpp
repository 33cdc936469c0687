// A workstation in a process of its own for the tests that kill it.
//   link_peer_helper <port> <key> <pump>: a secondary workstation connects
//     to the link server on loopback, captures the pump, says so on
//     standard output and waits to be killed.
//   link_peer_helper main <key> <records file>: a main workstation's link
//     server on loopback; it writes every event record it is handed to the
//     file (durably) before the record is acknowledged, prints its port and
//     serves until killed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/headless_dispatcher.h"
#include "station/link/link_client.h"
#include "station/link/link_server.h"

namespace {

class RecordingMain : public station::ILinkHandlers {
public:
    explicit RecordingMain(std::string path) : path_(std::move(path)) {}
    void RecordEvent(std::uint8_t wsid, const std::string& record) override
    {
        const std::string line = std::to_string(wsid) + " " + record + "\n";
        const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
    }

private:
    std::string path_;
};

int RunMain(const std::string& key, const std::string& records)
{
    rtl::HeadlessDispatcher dispatcher;
    RecordingMain window(records);
    station::TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = key;
    station::TRudServer server(s, window, dispatcher);
    std::printf("port %d\n", server.Start());
    std::fflush(stdout);
    for (;;) dispatcher.WaitUntil([] { return false; }, 1000);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    if (std::string(argv[1]) == "main") return RunMain(argv[2], argv[3]);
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

// Shelf line benchmark: one status request and its answer through the
// shelf connection, against the simulated module on a pseudo-terminal,
// beside the peer: a raw write of the same request bytes and a read of the
// same answer on the same port. The difference is the protocol's own waits
// (RTS turn-around 1.5 ms + 3 ms, the pause before sending, 20 ms by
// default) and the driver's framing work; the run also shows the figure
// with the pause set to 0.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_timing.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/shelf/shelf_connection.h"
#include "devices/pumps/drivers/shelf/simulator/shelf_simulator.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"

namespace {

constexpr int kCom = 60;
constexpr int kRounds = 200;

}  // namespace

int main()
{
    char folder[] = "/tmp/bench_shelf_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    os::SetRegistryFolders(std::string(folder) + "/user", std::string(folder) + "/machine");
    pumps::shelf::TShelfSimulator sim(2);
    os::SetComPortDevicePath(kCom + 1, sim.SlavePath());
    core::TComPort port;
    port.SetBaudRate(19200);
    port.Open(kCom);

    pumps::shelf::TShelfPumpConnection connection(&port, 2, 1);
    connection.AnswerTimeout = 1000;
    connection.ByteTimeout = 200;
    const auto exchange = [&] {
        for (int i = 0; i < kRounds; ++i) connection.StatusRequest(1);
    };
    const double ours = bench::Millis(exchange) / kRounds;
    connection.PauseBeforeSend = 0;
    const double oursNoPause = bench::Millis(exchange) / kRounds;

    // The same bytes without the protocol: write the sealed request, read
    // the 14-byte answer (7-byte status header and payload, CRC).
    pumps::shelf::TShelfFrame request;
    pumps::shelf::BuildRequest(request, pumps::shelf::kCmdStatus);
    std::uint8_t sequence = 0;
    const double raw = bench::Millis([&] {
                           for (int i = 0; i < kRounds; ++i) {
                               request.Seal(20, sequence++);
                               port.WriteBuffer(request.bytes.data(), request.Length(), -1);
                               std::uint8_t answer[14];
                               int got = 0;
                               while (got < 14) {
                                   const int n = port.Read(answer + got, 14 - got, 1000);
                                   if (n <= 0) break;
                                   got += n;
                               }
                           }
                       }) /
                       kRounds;
    port.Close();
    os::SetComPortDevicePath(kCom + 1, "");
    os::SetRegistryFolders({}, {});
    os::RemoveTree(folder);

    std::printf("shelf status exchange on a pty, %d rounds (ms per exchange)\n", kRounds);
    std::printf("  shelf connection, default timing (pause 20 ms):  %8.3f\n", ours);
    std::printf("  shelf connection, pause 0:                       %8.3f\n", oursNoPause);
    std::printf("  peer: raw write + read of the same bytes:        %8.3f\n", raw);
    std::printf("  protocol waits and framing (default - raw):      %8.3f\n", ours - raw);
    return 0;
}

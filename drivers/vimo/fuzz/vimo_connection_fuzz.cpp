// Fuzz target for the Vimo terminal's connection past its frame reader:
// arbitrary line bytes as the terminal's answers to a round of requests
// (UID, versions, device information, status polls with the busy wait, host
// data, temperature, the secured menu input). Each request ends in its
// value or an exception (line, protection, terminal or protocol error),
// never in a crash, a read past the answer or a wait without end; the
// channel is released after every attempt.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/channels/fuzz/byte_fed_port.h"
#include "drivers/vimo/vimo_connection.h"
#include "platform/rtl/exceptions.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    core::fuzzing::ByteFedPort port(data + 1, size - 1);
    vimo::TVimoConnection connection;
    std::int64_t now = 0;
    connection.Port = &port;
    connection.Address = 1;
    connection.Retries = data[0] & 3;
    connection.DecodeMethod = (data[0] >> 2) & 3;
    connection.Clock = [&now] { return now; };
    connection.Sleep = [&now](std::int32_t ms) { now += ms > 0 ? ms : 1; };
    connection.Log = [](int, std::string_view, const std::string&) {};
    for (int step = 0; step < 10; ++step) {
        try {
            switch (step) {
            case 0: (void)connection.GetUID(); break;
            case 1: (void)connection.ReadProtocolVersion(); break;
            case 2: (void)connection.ReadDeviceInfo(); break;
            case 3: (void)connection.ReadState(); break;
            case 4:
                if (connection.ReadHostData().size() > 4096) std::abort();
                break;
            case 5: (void)connection.ReadHeatingInfo(); break;
            case 6: (void)connection.GetAddress(0x12345678); break;
            case 7: (void)connection.MenuConnection->ReadVersion(); break;
            case 8: (void)connection.MenuConnection->ReadInput((data[0] & 0x10) != 0); break;
            default: {
                std::vector<std::string> lines;
                connection.ReadFullInfo(lines);
                break;
            }
            }
        } catch (const rtl::Exception&) {
        }
        if (port.held != 0) std::abort();
    }
    return 0;
}

// What the RFR reader benchmarks share: the line bytes of the frames an
// action exchanges (counted from the driver's raw frame log lines), and the
// floor of those bytes written raw through a port on a silent simulated
// reader.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "platform/os/serial_port.h"

namespace bench {

// Runs the action once with the full log on and returns its line bytes.
inline long long RfrLineBytes(const std::function<void()>& action)
{
    long long bytes = 0;
    const int level = core::GetLogLevel();
    auto previous = core::SetOnLogLine([&](const std::string& line) {
        const auto at = line.find("] ");
        if (at == std::string::npos) return;
        const std::string text = line.substr(at + 2);
        if (text.rfind(">> L:", 0) == 0 || text.rfind("<< L:", 0) == 0) bytes += std::atoll(text.c_str() + 5);
    });
    core::SetLogLevel(core::kLogLevelExtraLog);
    action();
    core::SetLogLevel(level);
    core::SetOnLogLine(previous);
    return bytes;
}

// Milliseconds to write the bytes raw through COM<com + 1> to a silent reader.
inline double RawPtyWrite(int com, long long bytes, int rounds)
{
    terminals::TRfrSimulator sim(0x101, 0x0C, 57600);
    sim.SetSilent(true);
    os::SetComPortDevicePath(com + 1, sim.SlavePath());
    core::TComPort port;
    port.SetBaudRate(57600);
    port.Open(com);
    const std::string block(static_cast<std::size_t>(bytes), '\x11');
    const double ms = Millis([&] {
                          for (int i = 0; i < rounds; ++i)
                              port.WriteBuffer(block.data(), static_cast<std::int32_t>(block.size()), -1);
                      }) /
                      rounds;
    port.Close();
    return ms;
}

// The time the bytes take on a 57600-baud line, 10 bits a byte.
inline double LineMillis(long long bytes) { return bytes * 10.0 * 1000.0 / 57600.0; }

}  // namespace bench

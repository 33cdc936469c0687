// Test seams for the RFR driver: the simulator behind a COM number, a port
// opened on it, and the driver with waits that are counted, not slept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/terminals/mifare/rfr_driver.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace terminals::testing {

constexpr int kRfrCom = 41;

inline std::string Wire(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

class RfrStation {
public:
    explicit RfrStation(const std::string& name, std::int32_t protocol = 0x101, std::uint32_t flags = 0x0C,
                        int simBaud = 57600)
        : sim(protocol, flags, simBaud)
    {
        const std::string dir = os::testutil::FreshTestFolder(name);
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        os::SetComPortDevicePath(kRfrCom + 1, sim.SlavePath());
        port.SetBaudRate(57600);
        port.Open(kRfrCom);
        driver.SetChannel(&port);
        driver.SetSleep([this](std::int32_t ms) {
            sleeps.push_back(ms);
            if (onSleep) onSleep();
        });
        driver.OnGenerateRandom = [](TRfrReaderDriver&, std::uint8_t* b) {
            for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
        };
        driver.SetAnswerTimeout(150);
    }
    ~RfrStation()
    {
        port.Close();
        os::SetComPortDevicePath(kRfrCom + 1, "");
        os::SetRegistryFolders({}, {});
    }
    // Points the COM number at the simulator's current pty (after Replug).
    void Remap() { os::SetComPortDevicePath(kRfrCom + 1, sim.SlavePath()); }

    TRfrSimulator sim;
    core::TComPort port;
    TRfrSerialReaderDriver driver;
    std::vector<std::int32_t> sleeps;
    std::function<void()> onSleep;
};

}  // namespace terminals::testing

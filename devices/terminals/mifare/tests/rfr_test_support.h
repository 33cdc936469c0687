// Test seams for the RFR driver: the simulator behind a COM number, a port
// opened on it, and the driver with waits that are counted, not slept.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/terminals/mifare/rfr_driver.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/shared/card_records.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace terminals::testing {

constexpr int kRfrCom = 41;

// The code of the card error the action raises, -1 when none; the message
// too when asked.
inline int CardErrorOf(const std::function<void()>& f, std::string* message = nullptr)
{
    try {
        f();
    } catch (const ECardError& e) {
        if (message) *message = e.what();
        return e.Code();
    }
    return -1;
}

// The registry in the test's folder with COM<comNumber + 1> naming a device.
class ComMapping {
public:
    ComMapping(const std::string& name, int comNumber, const std::string& device) : comNumber_(comNumber)
    {
        const std::string dir = os::testing::FreshTestFolder(name);
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        os::SetComPortDevicePath(comNumber + 1, device);
    }
    ~ComMapping()
    {
        os::SetComPortDevicePath(comNumber_ + 1, "");
        os::SetRegistryFolders({}, {});
    }
    void Remap(const std::string& device) { os::SetComPortDevicePath(comNumber_ + 1, device); }

private:
    int comNumber_;
};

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
        : sim(protocol, flags, simBaud), com(name, kRfrCom, sim.SlavePath())
    {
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
    ~RfrStation() { port.Close(); }
    // Points the COM number at the simulator's current pty (after Replug).
    void Remap() { com.Remap(sim.SlavePath()); }

    TRfrSimulator sim;
    ComMapping com;
    core::TComPort port;
    TRfrSerialReaderDriver driver;
    std::vector<std::int32_t> sleeps;
    std::function<void()> onSleep;
};

}  // namespace terminals::testing

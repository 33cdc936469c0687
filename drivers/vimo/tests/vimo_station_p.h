// The simulated terminal behind a COM number, a port on it that counts its
// claims, and a connection on a counted clock whose log lines are kept.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/terminals/simulators/vimo_simulator.h"
#include "drivers/vimo/vimo_connection.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"

namespace vimo::testing {

constexpr int kVimoCom = 43;

// A serial port as a shared line sees it: every claim counted, and whether
// each release matched a claim.
class TCountingPort : public core::TComPort {
public:
    void AcquireAccess(bool purge) override
    {
        ++claims;
        ++held;
        core::TComPort::AcquireAccess(purge);
    }
    void ReleaseAccess() override
    {
        ++releases;
        --held;
        core::TComPort::ReleaseAccess();
    }
    int claims = 0;
    int releases = 0;
    int held = 0;
};

class VimoStation {
public:
    explicit VimoStation(const std::string& name, std::uint8_t address = 1) : sim(address)
    {
        const std::string dir = os::testing::FreshTestFolder(name);
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
        os::SetComPortDevicePath(kVimoCom + 1, sim.SlavePath());
        TVimoConnection::SetupComPort(port);
        port.Open(kVimoCom);
        // Opening the port releases it once on its own; only the
        // connection's claims count.
        port.claims = port.releases = port.held = 0;
        connection.Port = &port;
        connection.Address = address;
        // Generous, so that a loaded machine never turns a slow answer
        // into a retry; tests of silence shorten it.
        connection.AnswerTimeout = 1000;
        connection.Clock = [this] { return now; };
        connection.Sleep = [this](std::int32_t ms) {
            now += ms;
            slept += ms;
        };
        connection.Log = [this](int level, std::string_view tag, const std::string& text) {
            log.push_back(std::string(tag) + " " + std::to_string(level) + " " + text);
        };
    }
    ~VimoStation()
    {
        port.Close();
        os::SetComPortDevicePath(kVimoCom + 1, "");
        os::SetRegistryFolders({}, {});
    }

    // The log lines that contain the text.
    std::vector<std::string> LogWith(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }

    TVimoSimulator sim;
    TCountingPort port;
    TVimoConnection connection;
    std::int64_t now = 1000;
    std::int64_t slept = 0;
    std::vector<std::string> log;
};

}  // namespace vimo::testing

// A VSU server on the loopback interface (tests, benchmark and demo): it
// answers the version, status and sensor data commands from what the test
// sets (tags at nozzles), and can answer NAK or garbage once, or close the
// connection on the next requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/tcp_channel.h"

namespace devices {

class TVsuServerSimulator {
public:
    TVsuServerSimulator();
    ~TVsuServerSimulator();
    TVsuServerSimulator(const TVsuServerSimulator&) = delete;
    TVsuServerSimulator& operator=(const TVsuServerSimulator&) = delete;

    std::uint16_t Port() const { return port_; }
    // A tag at a nozzle (numbers from 1) with its text record fields.
    void SetTag(std::int32_t pump, std::int32_t nozzle, const std::string& fields);
    void ClearTag(std::int32_t pump, std::int32_t nozzle);
    void SetDataFormat(std::uint8_t format) { std::lock_guard<std::mutex> g(lock_); format_ = format; }
    enum class Fault { None, Nak, Garbage, Close };
    // For the next count requests.
    void SetFault(Fault fault, int count = 1);
    std::vector<std::vector<std::uint8_t>> Requests();
    int Connections() const { return connections_; }

private:
    void Run();
    void Serve(core::TTcpSocket& peer);
    std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request);

    core::TServerSocket server_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::map<std::int32_t, std::string> tags_;  // sensor 1..128
    std::uint8_t format_ = 0;
    Fault fault_ = Fault::None;
    int faultCount_ = 0;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::thread worker_;
};

}  // namespace devices

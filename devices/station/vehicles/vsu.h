// The VSU vehicle identification server (type 2, "CTR-group"): a program
// reading tags through antenna rings on the nozzles, reached over TCP.
//
// Packets: type (request: the command; answer: the command again or 0x15
// NAK), length, data.
//   0x20 version      answer: major, minor (BCD); length plain
//   0x21 status       answer: map A, unused, map B, unused, status word;
//                     length two BCD digits, 2 more bytes follow
//   0x22 sensor data  request: sensor 1..128 as BCD, high pair first;
//                     answer: sensor (BCD, low pair first), format 0, then
//                     "|"-separated text fields; length as for 0x21
// Map bits: pump index i, nozzle index j is bit (i%2)*4+j of map byte
// half-1-i/2 (the last byte holds pumps 1 and 2).
//
// The driver polls the status every 10 ms, reads a nozzle's tag when it
// comes, and reports presented (2) and removed (3) identifiers. It can
// start the server program (posix_spawn of the file with no shell, its own
// folder as working folder) and stops only the process it started.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/tcp_channel.h"
#include "core/drivers/nirt_driver.h"
#include "devices/station/vehicles/vid_driver.h"

namespace devices {

constexpr std::uint8_t kVsuVersion = 0x20;
constexpr std::uint8_t kVsuStatus = 0x21;
constexpr std::uint8_t kVsuSensorData = 0x22;
constexpr std::uint8_t kVsuNak = 0x15;
constexpr std::uint16_t kVsuDefaultPort = 3006;
constexpr std::int32_t kVsuPumps = 32;
constexpr std::int32_t kVsuNozzles = 4;

struct TVsuSvidData {
    std::int32_t sensor = 0;
    std::int32_t value0 = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    std::int64_t value5 = 0;
    std::int32_t kindDigit = 0;
    std::string tag;
    std::int32_t markDigit = 0;
    std::int32_t identifier = 0;
    std::int32_t secondNumber = 0;
    bool operator==(const TVsuSvidData&) const = default;
};

struct TVsuStatus {
    // One byte a sensor: index pump index * 4 + nozzle index.
    std::array<std::uint8_t, 128> mapA{};
    std::array<std::uint8_t, 128> mapB{};
    std::uint16_t status = 0;
};

std::vector<std::uint8_t> VsuRequest(std::uint8_t command, const std::vector<std::uint8_t>& data = {});
std::vector<std::uint8_t> VsuSensorBytes(std::int32_t sensor);
// The data length an answer's length byte announces; false for a type the
// driver does not know.
bool VsuAnswerLength(std::uint8_t type, std::uint8_t lengthByte, std::int32_t& length);
TVsuStatus ParseVsuStatus(const std::vector<std::uint8_t>& data);
// The map byte and bit of a pump and nozzle index for a map of half bytes;
// false when the byte lies before the map.
bool VsuMapBit(std::int32_t half, std::int32_t pumpIndex, std::int32_t nozzleIndex, std::int32_t& byte,
               std::int32_t& bit);
// False (and an empty record) for a data format other than 0.
bool ParseVsuSvidData(const std::vector<std::uint8_t>& data, TVsuSvidData& out);

class TVsuConnection : public core::TNirtDriver {
public:
    TVsuConnection() = default;
    // Stops a server it started and closes the socket.
    ~TVsuConnection() override;
    std::string DriverName() const override { return "Драйвер VSU"; }

    void GetVersion(std::int32_t& major, std::int32_t& minor);
    TVsuStatus GetStatus();
    TVsuSvidData GetSvidData(std::int32_t sensor);
    bool StartServer(const std::string& fileName);
    bool StopServer();
    bool ServerRunning() const { return serverPid_ > 0; }

    std::string Host = "127.0.0.1";
    std::uint16_t Port = kVsuDefaultPort;
    bool StartServerFlag = false;
    std::string ServerFileName;
    std::int32_t ReadTimeoutMs = 500;
    std::int32_t DataTimeoutMs = 3000;

private:
    void EnsureConnected();
    // The answer's data; the type in answerType.
    std::vector<std::uint8_t> Transact(const std::vector<std::uint8_t>& request, std::uint8_t& answerType);
    std::vector<std::uint8_t> TransactOnce(const std::vector<std::uint8_t>& request, std::uint8_t& answerType);

    std::unique_ptr<core::TClientSocket> socket_;
    int serverPid_ = -1;
};

class TCtrVidDriver : public TThreadedVidDriver {
public:
    TCtrVidDriver();
    ~TCtrVidDriver() override;
    std::int32_t DriverType() const override { return 2; }
    void ShowDiagnostics(const std::string& params) override;
    TVsuConnection& Connection() { return *connection_; }
    // One poll (the thread's); public for tests.
    void PollOnce() { Poll(); }

protected:
    void Open(const std::string& params) override;
    void Poll() override;

private:
    struct TNozzle {
        bool present = false;
        TVsuSvidData data;
    };
    std::unique_ptr<TVsuConnection> connection_;
    std::array<TNozzle, kVsuPumps * kVsuNozzles> nozzles_{};
};

// The diagnostics dialog of the VSU driver, installed by the program's
// window library; none: ShowDiagnostics does nothing.
using VsuDiagnosticsDialog = std::function<void(const std::string& params)>;
void SetVsuDiagnosticsDialog(VsuDiagnosticsDialog dialog);

}  // namespace devices

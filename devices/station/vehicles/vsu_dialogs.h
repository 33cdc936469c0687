// What the VSU driver's setup and diagnostics dialogs do, without the
// windows: the thin Qt forms in ui/ show these models.
//
// Setup ("Конфигурация драйвера VSU"): the server on this computer (no
// "ip"), on another computer by name, or at an IPv4 address; its port.
// Diagnostics ("Диагностика"): version, status and one sensor read on a
// connection made on first use, the log level chosen from five names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/station/vehicles/vsu.h"

namespace devices {

class TVsuSetupModel {
public:
    enum class TLocation { ThisComputer, ComputerName, Address };

    void Load(const std::string& params);
    // The new parameter text in params, or the error text (params kept).
    std::string Save(std::string& params) const;

    TLocation location = TLocation::ThisComputer;
    std::string computerName;
    std::string address;
    std::string port = "3006";
};

class TVsuDiagModel {
public:
    static const std::vector<std::string>& LevelNames();

    void Load(const std::string& params);
    // The connection, made on first use with the current host and port.
    TVsuConnection& Connection();
    bool HasConnection() const { return connection_ != nullptr; }
    void Disconnect() { connection_.reset(); }
    // The lines to show for each action; a failure gives its message.
    std::string ReadVersion();
    std::string ReadStatus();
    std::string ReadSensor(std::int32_t sensor);

    std::string host = "127.0.0.1";
    std::string port = "3006";

private:
    std::unique_ptr<TVsuConnection> connection_;
};

}  // namespace devices

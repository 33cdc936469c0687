// The VSU dialogs' models.
#include "devices/station/vehicles/vsu_dialogs.h"

#include <cstdio>

#include "core/drivers/parameters_string.h"
#include "devices/serial/param_string.h"

namespace devices {
namespace {

bool IsDottedIpv4(const std::string& text)
{
    int parts = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j == i || j - i > 3 || std::stoi(text.substr(i, j - i)) > 255) return false;
        ++parts;
        if (j == text.size()) break;
        if (text[j] != '.') return false;
        i = j + 1;
    }
    return parts == 4;
}

std::uint16_t PortOr(const std::string& text, std::uint16_t def)
{
    const core::TParametersString p("port:" + text);
    const std::int32_t v = p.GetIntParam("port", def);
    return v > 0 && v <= 65535 ? static_cast<std::uint16_t>(v) : def;
}

}  // namespace

void TVsuSetupModel::Load(const std::string& params)
{
    const core::TParametersString p(params);
    if (!p.HasParam("ip")) {
        location = TLocation::ThisComputer;
    } else {
        const std::string ip = p.GetParam("ip");
        if (IsDottedIpv4(ip)) {
            location = TLocation::Address;
            address = ip;
        } else {
            location = TLocation::ComputerName;
            computerName = ip;
        }
    }
    if (p.HasParam("port")) port = std::to_string(p.GetIntParam("port", kVsuDefaultPort));
}

std::string TVsuSetupModel::Save(std::string& params) const
{
    serial::TParametersString out;
    switch (location) {
    case TLocation::ThisComputer: break;
    case TLocation::ComputerName:
        if (computerName.empty()) return "Не задано имя компьютера";
        out.AddParam("ip", computerName);
        break;
    case TLocation::Address:
        if (!IsDottedIpv4(address)) return "Неправильное значение IP-адреса";
        out.AddParam("ip", address);
        break;
    }
    if (port.empty()) return "Не задан порт сервера VSU";
    out.AddParam("port", port);
    params = out.Text;
    return {};
}

const std::vector<std::string>& TVsuDiagModel::LevelNames()
{
    static const std::vector<std::string> names{"Нет", "Базовый", "Расширенный", "Подробный", "Полный"};
    return names;
}

void TVsuDiagModel::Load(const std::string& params)
{
    const core::TParametersString p(params);
    host = p.GetParam("ip");
    if (host.empty()) host = "127.0.0.1";
    port = std::to_string(p.GetIntParam("port", kVsuDefaultPort));
}

TVsuConnection& TVsuDiagModel::Connection()
{
    if (!connection_) connection_ = std::make_unique<TVsuConnection>();
    connection_->Host = host.empty() ? "127.0.0.1" : host;
    connection_->Port = PortOr(port, kVsuDefaultPort);
    return *connection_;
}

std::string TVsuDiagModel::ReadVersion()
{
    try {
        std::int32_t major = 0;
        std::int32_t minor = 0;
        Connection().GetVersion(major, minor);
        return "Версия: " + std::to_string(major) + "." + std::to_string(minor);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string TVsuDiagModel::ReadStatus()
{
    try {
        const TVsuStatus s = Connection().GetStatus();
        std::string present;
        for (std::int32_t i = 0; i < kVsuPumps * kVsuNozzles; ++i)
            if (s.mapA[static_cast<std::size_t>(i)])
                present += " " + std::to_string(i / kVsuNozzles + 1) + "." + std::to_string(i % kVsuNozzles + 1);
        char word[8];
        std::snprintf(word, sizeof word, "%.4X", s.status);
        return "Статус: " + std::string(word) + ", метки:" + (present.empty() ? std::string(" нет") : present);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string TVsuDiagModel::ReadSensor(std::int32_t sensor)
{
    try {
        const TVsuSvidData d = Connection().GetSvidData(sensor);
        return "Датчик " + std::to_string(d.sensor) + ": метка " + d.tag + ", номер " + std::to_string(d.identifier) +
               ", " + std::to_string(d.value5);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace devices

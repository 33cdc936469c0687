// Tank automation settings; see pa_settings.h.
#include "devices/station/tanks/pa_settings.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "core/base/system/install_folders.h"
#include "core/text/ini_sections.h"

namespace devices {

namespace {

constexpr const char* kSettings = "Settings";

// "Tank12" for prefix "Tank": true with digits after the prefix only.
// Register addresses run to 65535; values of two registers start one before.
constexpr std::int32_t kLastRegister = 65535;

bool IsRowSection(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

std::string GetPASettingsFileName(const std::string& name)
{
    if (!name.empty()) return name;
    const std::string exe = core::ExeFileName();
    const std::size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "DuvuVuzaravodu.ini";
}

bool TPAData::Load(const std::string& fileName)
{
    core::TIniSections ini;
    if (!core::TIniSections::LoadFile(fileName, ini)) return false;
    LoadFrom(ini);
    return true;
}

void TPAData::LoadFrom(const core::TIniSections& ini)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ComOrIP = ini.ReadString(kSettings, "ComOrIP", "COM1");
    ComChannel = ini.ReadInteger(kSettings, "ComChannel", 0);
    BaudRate = ini.ReadInteger(kSettings, "BaudRate", 9600);
    DataBits = ini.ReadInteger(kSettings, "DataBits", 8);
    Parity = ini.ReadInteger(kSettings, "Parity", 0);
    StopBits = ini.ReadInteger(kSettings, "StopBits", 0);
    ResponseTimeout = ini.ReadInteger(kSettings, "ResponseTimeout", 1000);
    InterbyteTimeout = ini.ReadInteger(kSettings, "InterbyteTimeout", 100);
    Address = ini.ReadInteger(kSettings, "Address", 1);
    DataFormat = ini.ReadInteger(kSettings, "DataFormat", 3);
    Tanks.clear();
    Valves.clear();
    for (const std::string& section : ini.Sections()) {
        auto number = [&](const char* key) { return ini.ReadInteger(section, key, 0); };
        // An address the request cannot carry would fail every cycle, and
        // with it every device on the line: it reads as not polled.
        auto reg = [&](const char* key, std::int32_t last) {
            const std::int32_t a = ini.ReadInteger(section, key, 0);
            return a >= 1 && a <= last ? a : 0;
        };
        auto addr = [&](const char* key) { return reg(key, kLastRegister); };
        auto pair = [&](const char* key) { return reg(key, kLastRegister - 1); };
        auto level = [&](const char* key) {
            const double v = ini.ReadFloat(section, key, 0);
            return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max() ? float(v) : 0.0f;
        };
        if (IsRowSection(section, "Tank")) {
            TPATankRow row;
            row.Number = number("№");
            row.DisplayLable = ini.ReadString(section, "DisplayLabel");
            row.MinLevel = level("MinLevel");
            row.WarnLevel = level("WarnLevel");
            row.AlarmLevel = level("AlarmLevel");
            row.MaxLevel = level("MaxLevel");
            row.LM1LevelRegAddr = pair("LM1LevelRegAddr");
            row.LM1DensRegAddr = pair("LM1DensRegAddr");
            row.LM1FaultRegAddr = addr("LM1FaultRegAddr");
            row.LM2LevelRegAddr = pair("LM2LevelRegAddr");
            row.LM2DensRegAddr = pair("LM2DensRegAddr");
            row.LM2FaultRegAddr = addr("LM2FaultRegAddr");
            row.TemprValueRegAddr = pair("TemprValueRegAddr");
            row.TemprFaultRegAddr = addr("TemprFaultRegAddr");
            Tanks.push_back(row);
        } else if (IsRowSection(section, "Valve")) {
            TPAValveRow row;
            row.Number = number("№");
            row.DisplayLabel = ini.ReadString(section, "DisplayLable");
            row.OpenedRegAddr = addr("OpenedRegAddr");
            row.ClosedRegAddr = addr("ClosedRegAddr");
            row.FaultRegAddr = addr("FaultRegAddr");
            Valves.push_back(row);
        }
    }
}

}  // namespace devices

// Tank automation settings; see pa_settings.h.
#include "devices/station/tanks/pa_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/base/system/install_folders.h"
#include "core/text/ini_sections.h"

namespace devices {

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kConnection = "Connection";
constexpr const char* kTankParams = "TankParams";
constexpr const char* kValveParams = "ValveParams";
// A count beyond any station's tanks is damage: it would make as many
// empty rows.
constexpr std::int32_t kMaxRows = 1000;

// "Tank12" for prefix "Tank": true with digits after the prefix only.
// Register addresses run to 65535; values of two registers start one before.
constexpr std::int32_t kLastRegister = 65535;

// The prefix matches in either case, so "tank07" is a row, while "TankParams" fails at its "P" and
// is never taken for one. The casts to unsigned char are needed because the character functions
// have undefined behaviour on negative values, which bytes above 127 can be.
bool IsRowSection(const std::string& name, const std::string& prefix)
{
    // A bare "Tank" has no number and is refused; the test also keeps the loop below from indexing
    // past the end of the name.
    if (name.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

// A given name is returned untouched, even a relative one. Otherwise the program's path is cut
// after its last slash: "/opt/app/station" gives "/opt/app/DuvuVuzaravodu.ini".
std::string GetPASettingsFileName(const std::string& name)
{
    if (!name.empty()) return name;
    const std::string exe = core::ExeFileName();
    const std::size_t slash = exe.rfind('/');
    // Without a slash the result is the bare file name, which the system resolves against the
    // current directory.
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "DuvuVuzaravodu.ini";
}

// A failed read returns before LoadFrom, so an object that already holds settings keeps them.
// FileName and Modified are left alone here, unlike in LoadFromFile.
bool TPAData::Load(const std::string& fileName)
{
    core::TIniSections ini;
    if (!core::TIniSections::LoadFile(fileName, ini)) return false;
    LoadFrom(ini);
    return true;
}

// The lock stays held after the return, until the matching EndUpdate. It is recursive, so one
// thread may nest brackets: two calls bring depth_ to 2, and the second EndUpdate brings it back
// to 0 and frees the lock. The owner and the depth are set after locking, so only the holder
// changes them.
void TPAData::BeginUpdate()
{
    lock_.lock();
    owner_ = std::this_thread::get_id();
    ++depth_;
}

void TPAData::EndUpdate()
{
    // A thread that does not hold the lock may get here, which is why both values are atomic.
    // Unlocking a mutex the thread does not own would be undefined behaviour.
    if (depth_ == 0 || owner_.load() != std::this_thread::get_id())
        return;
    // The owner is cleared before the unlock: afterwards another thread may already have entered
    // its name, and clearing then would wipe it and make that thread's EndUpdate do nothing.
    if (--depth_ == 0)
        owner_ = std::thread::id();
    lock_.unlock();
}

// Replaces the connection values and both tables under the lock. It waits for another thread's
// bracket, but a thread inside its own bracket passes straight through, so it must not keep
// references to rows across this call.
void TPAData::LoadFrom(const core::TIniSections& ini)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    loading_ = true;
    // Clears the flag on every way out, exceptions included. It is declared after the guard and so
    // destroyed before it: loading_ falls while the lock is still held.
    struct TLoaded {
        std::atomic<bool>& flag;
        ~TLoaded() { flag = false; }
    } loaded{loading_};
    // One of the three sections is enough to choose the counted layout. A file with [TankParams]
    // alone takes its connection from the absent [Connection], that is, from the defaults, and
    // does not look into [Settings].
    const bool counted =
        ini.HasSection(kConnection) || ini.HasSection(kTankParams) || ini.HasSection(kValveParams);
    const char* const connection = counted ? kConnection : kSettings;
    // These defaults repeat the members' initial values in the class; change both together, or a
    // missing key will differ from a fresh object.
    ComOrIP = ini.ReadString(connection, "ComOrIP", "COM1");
    ComChannel = ini.ReadInteger(connection, "ComChannel", 0);
    BaudRate = ini.ReadInteger(connection, "BaudRate", 9600);
    DataBits = ini.ReadInteger(connection, "DataBits", 8);
    Parity = ini.ReadInteger(connection, "Parity", 0);
    StopBits = ini.ReadInteger(connection, "StopBits", 0);
    ResponseTimeout = ini.ReadInteger(connection, "ResponseTimeout", 1000);
    InterbyteTimeout = ini.ReadInteger(connection, "InterbyteTimeout", 100);
    Address = ini.ReadInteger(connection, "Address", 1);
    DataFormat = ini.ReadInteger(connection, "DataFormat", 3);
    Tanks.clear();
    Valves.clear();
    std::vector<std::string> sections;
    const char* numberKey = "№";
    if (counted) {
        // The rows "Count" names, in their order.
        numberKey = "Number";
        // A negative Count gives no rows, and 5000 is cut to 1000.
        const std::int32_t tanks = std::clamp(ini.ReadInteger(kTankParams, "Count", 0), 0, kMaxRows);
        const std::int32_t valves = std::clamp(ini.ReadInteger(kValveParams, "Count", 0), 0, kMaxRows);
        // The named sections are not checked for presence: with Count 3 and no [Tank2], the second
        // row is made of defaults and [Tank3] still becomes Tanks[2].
        for (std::int32_t i = 1; i <= tanks; ++i)
            sections.push_back("Tank" + std::to_string(i));
        for (std::int32_t i = 1; i <= valves; ++i)
            sections.push_back("Valve" + std::to_string(i));
    } else {
        // All sections are taken here, and the name tests in the loop below drop those that are
        // not rows.
        sections = ini.Sections();
    }
    for (const std::string& section : sections) {
        auto number = [&](const char* key) { return ini.ReadInteger(section, key, 0); };
        // An address the request cannot carry would fail every cycle, and
        // with it every device on the line: it reads as not polled.
        auto reg = [&](const char* key, std::int32_t last) {
            const std::int32_t a = ini.ReadInteger(section, key, 0);
            return a >= 1 && a <= last ? a : 0;
        };
        auto addr = [&](const char* key) { return reg(key, kLastRegister); };
        // The last address allowed is 65534, whose value fills 65534 and 65535; 65535 itself would
        // need a register past the end and reads as 0.
        auto pair = [&](const char* key) { return reg(key, kLastRegister - 1); };
        // The range is tested as a double, before narrowing, because converting a value beyond the
        // float range is undefined. So 1e39 gives 0, as do infinity and NaN.
        auto level = [&](const char* key) {
            const double v = ini.ReadFloat(section, key, 0);
            return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max() ? float(v) : 0.0f;
        };
        if (IsRowSection(section, "Tank")) {
            TPATankRow row;
            row.Number = number(numberKey);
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
            row.Number = number(numberKey);
            // The key's spelling must stay the same as in SaveTo, or the names in saved files are
            // no longer found.
            row.DisplayLabel = ini.ReadString(section, "DisplayLable");
            row.OpenedRegAddr = addr("OpenedRegAddr");
            row.ClosedRegAddr = addr("ClosedRegAddr");
            row.FaultRegAddr = addr("FaultRegAddr");
            Valves.push_back(row);
        }
    }
}

// LoadFrom runs even when the file could not be read, so rows from an earlier load are cleared and
// do not stay under the new FileName.
void TPAData::LoadFromFile(const std::string& fileName)
{
    const std::string path = GetPASettingsFileName(fileName);
    core::TIniSections ini;
    core::TIniSections::LoadFile(path, ini);
    LoadFrom(ini);
    FileName = path;
    Modified = false;
}

namespace {

// A register address as the file keeps it: 0 (not polled) as an empty value.
std::string Register(std::int32_t a) { return a == 0 ? std::string() : std::to_string(a); }

// A throwaway section set turns the level into text, so the number format is the one WriteFloat
// uses and the caller can store it as a string.
std::string Level(float v)
{
    core::TIniSections one;
    one.WriteFloat("", "v", v);
    return one.ReadString("", "v");
}

}  // namespace

// The lock keeps another thread's LoadFrom from changing rows halfway through. lock_ is not
// mutable, so this const method has to cast to take it; the TPAData object itself must not be
// defined const.
void TPAData::SaveTo(core::TIniSections& ini) const
{
    auto& self = const_cast<std::recursive_mutex&>(lock_);
    std::lock_guard<std::recursive_mutex> guard(self);
    ini.EraseSection(kConnection);
    ini.WriteString(kConnection, "ComOrIP", ComOrIP);
    ini.WriteInteger(kConnection, "ComChannel", ComChannel);
    ini.WriteInteger(kConnection, "BaudRate", BaudRate);
    ini.WriteInteger(kConnection, "DataBits", DataBits);
    ini.WriteInteger(kConnection, "Parity", Parity);
    ini.WriteInteger(kConnection, "StopBits", StopBits);
    ini.WriteInteger(kConnection, "ResponseTimeout", ResponseTimeout);
    ini.WriteInteger(kConnection, "InterbyteTimeout", InterbyteTimeout);
    ini.WriteInteger(kConnection, "Address", Address);
    ini.WriteInteger(kConnection, "DataFormat", DataFormat);
    ini.EraseSection(kTankParams);
    ini.WriteInteger(kTankParams, "Count", static_cast<std::int32_t>(Tanks.size()));
    for (std::size_t i = 0; i < Tanks.size(); ++i) {
        const TPATankRow& t = Tanks[i];
        // The section is numbered by the row's position from 1, not by its Number: a first tank
        // with Number 7 goes to [Tank1] with "Number" 7. That is the numbering LoadFrom rebuilds
        // from Count.
        const std::string section = "Tank" + std::to_string(i + 1);
        ini.EraseSection(section);
        ini.WriteString(section, "Number", std::to_string(t.Number));
        ini.WriteString(section, "DisplayLabel", t.DisplayLable);
        ini.WriteString(section, "MinLevel", Level(t.MinLevel));
        ini.WriteString(section, "WarnLevel", Level(t.WarnLevel));
        ini.WriteString(section, "AlarmLevel", Level(t.AlarmLevel));
        ini.WriteString(section, "MaxLevel", Level(t.MaxLevel));
        ini.WriteString(section, "LM1FaultRegAddr", Register(t.LM1FaultRegAddr));
        ini.WriteString(section, "LM1LevelRegAddr", Register(t.LM1LevelRegAddr));
        ini.WriteString(section, "LM1DensRegAddr", Register(t.LM1DensRegAddr));
        ini.WriteString(section, "LM2FaultRegAddr", Register(t.LM2FaultRegAddr));
        ini.WriteString(section, "LM2LevelRegAddr", Register(t.LM2LevelRegAddr));
        ini.WriteString(section, "LM2DensRegAddr", Register(t.LM2DensRegAddr));
        ini.WriteString(section, "TemprValueRegAddr", Register(t.TemprValueRegAddr));
        ini.WriteString(section, "TemprFaultRegAddr", Register(t.TemprFaultRegAddr));
    }
    ini.EraseSection(kValveParams);
    ini.WriteInteger(kValveParams, "Count", static_cast<std::int32_t>(Valves.size()));
    for (std::size_t i = 0; i < Valves.size(); ++i) {
        const TPAValveRow& v = Valves[i];
        const std::string section = "Valve" + std::to_string(i + 1);
        ini.EraseSection(section);
        ini.WriteString(section, "Number", std::to_string(v.Number));
        ini.WriteString(section, "DisplayLable", v.DisplayLabel);
        ini.WriteString(section, "FaultRegAddr", Register(v.FaultRegAddr));
        ini.WriteString(section, "OpenedRegAddr", Register(v.OpenedRegAddr));
        ini.WriteString(section, "ClosedRegAddr", Register(v.ClosedRegAddr));
    }
    // A file of the first reader's layout would otherwise keep its own
    // connection section beside the new one.
    ini.EraseSection(kSettings);
}

void TPAData::SaveToFile(const std::string& fileName)
{
    const std::string path = GetPASettingsFileName(fileName);
    core::TIniSections ini;
    // The present file is read first so that sections SaveTo does not touch, such as the window's
    // "RuntimeForm", are written back with the new tables.
    core::TIniSections::LoadFile(path, ini);
    SaveTo(ini);
    // When this throws, the two lines below are skipped: Modified stays as it was and FileName
    // keeps the old name.
    ini.SaveFile(path);
    FileName = path;
    Modified = false;
}

}  // namespace devices

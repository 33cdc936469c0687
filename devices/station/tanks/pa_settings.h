// The tank automation settings (TPAData): the controller's line and the
// tanks and valves tables with their register addresses, in
// "DuvuVuzaravodu.ini" beside the program (or a given file). One reader
// and one writer for both programs: the configurator's setup form saves
// the file, the workstation's automation core builds from it.
//
// File layout (code page 1251), as SaveToFile writes it:
//   [Connection]   ComOrIP, ComChannel, BaudRate, DataBits, Parity,
//                  StopBits, ResponseTimeout, InterbyteTimeout, Address,
//                  DataFormat
//   [TankParams]   Count
//   [Tank<i>]      i = 1..Count: Number, DisplayLabel, MinLevel, WarnLevel,
//                  AlarmLevel, MaxLevel, LM1FaultRegAddr, LM1LevelRegAddr,
//                  LM1DensRegAddr, LM2FaultRegAddr, LM2LevelRegAddr,
//                  LM2DensRegAddr, TemprValueRegAddr, TemprFaultRegAddr
//   [ValveParams]  Count
//   [Valve<i>]     i = 1..Count: Number, DisplayLable, FaultRegAddr,
//                  OpenedRegAddr, ClosedRegAddr
// "Count" decides what is read: sections beyond it (left by a save of
// fewer rows) are not rows. The name keys cross: a tank's name is kept
// under "DisplayLabel", a valve's under "DisplayLable". An address of 0 is
// "not polled" and is saved as an empty value, which reads back as 0.
//
// Files of the workstation's first reader ([Settings], every [Tank<n>] and
// [Valve<n>] section in file order, the number under "№") still load: a
// file without [Connection], [TankParams] and [ValveParams] is read that
// way.
//
// Reading: an empty, missing or unusable address reads as 0 (not polled),
// and so does one outside 1..65535 (1..65534 for the level, density and
// temperature values, which take two registers); a level a float cannot
// hold reads as 0. Defaults: "COM1", channel 0, 9600 baud, 8 data bits,
// parity 0, stop bits 0, answer time-out 1000 ms, inter-character time-out
// 100 ms, address 1, data format 3.
//
// BeginUpdate/EndUpdate bracket reading the tables (nested; Load waits for
// the outermost bracket to end), so a reload cannot change rows under a
// reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace core {
class TIniSections;
}

namespace devices {

struct TPATankRow {
    std::int32_t Number = 0;
    float MinLevel = 0, WarnLevel = 0, AlarmLevel = 0, MaxLevel = 0;
    std::int32_t LM1LevelRegAddr = 0, LM1DensRegAddr = 0, LM1FaultRegAddr = 0;
    std::int32_t LM2LevelRegAddr = 0, LM2DensRegAddr = 0, LM2FaultRegAddr = 0;
    std::int32_t TemprValueRegAddr = 0, TemprFaultRegAddr = 0;
    std::string DisplayLable;  // the name the views show
};

struct TPAValveRow {
    std::int32_t Number = 0;
    std::int32_t OpenedRegAddr = 0, ClosedRegAddr = 0, FaultRegAddr = 0;
    std::string DisplayLabel;
};

// The settings file: the given name, or "DuvuVuzaravodu.ini" in the
// program's folder when it is empty.
std::string GetPASettingsFileName(const std::string& name = {});

class TPAData {
public:
    // Reads the file; false (defaults kept, tables empty) when it cannot be
    // read.
    bool Load(const std::string& fileName);
    void LoadFrom(const core::TIniSections& ini);
    // The settings file's name as GetPASettingsFileName resolves it; a
    // missing file gives the defaults and empty tables. FileName becomes
    // the resolved name.
    void LoadFromFile(const std::string& fileName = {});
    // Each section is erased before it is written; write errors raise and
    // leave the old file. FileName becomes the resolved name and Modified
    // is cleared.
    void SaveToFile(const std::string& fileName = {});
    void SaveTo(core::TIniSections& ini) const;

    std::string FileName;
    bool Modified = false;

    // Nested; an EndUpdate without its BeginUpdate (or from another
    // thread than the one that began) changes nothing, where it would
    // have released a lock it did not hold.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return depth_; }
    // True while LoadFrom runs.
    bool Loading() const { return loading_; }

    std::string ComOrIP = "COM1";
    std::int32_t ComChannel = 0;
    std::int32_t BaudRate = 9600;
    std::int32_t DataBits = 8;
    std::int32_t Parity = 0;
    std::int32_t StopBits = 0;
    std::int32_t ResponseTimeout = 1000;
    std::int32_t InterbyteTimeout = 100;
    std::int32_t Address = 1;
    std::int32_t DataFormat = 3;
    std::vector<TPATankRow> Tanks;
    std::vector<TPAValveRow> Valves;

private:
    std::recursive_mutex lock_;
    std::atomic<int> depth_{0};
    std::atomic<std::thread::id> owner_{};
    std::atomic<bool> loading_{false};
};

}  // namespace devices

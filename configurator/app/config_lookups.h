// The data module's lookup lists behind the combo boxes and lookup columns
// of the main window: fixed tables of this program, the names other units
// keep (pump types, workplace types), and the port lists built from the
// station's Ethernet channels and the 32 serial ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace configurator {

struct TLookupRow {
    std::int32_t Key;
    std::string Name;
};

struct TLookupTable {
    std::string Name;       // mtEcrDrivers, ...
    std::string KeyField;   // "DriverType", ...
    std::string NameField;  // "DriverName", ...
    std::vector<TLookupRow> Rows;
};

// The fixed lookups in the order the data module fills them (up to the
// fiscal item kinds); lists marked "sorted by name" in the window are
// sorted here.
std::vector<TLookupTable> BuildLookupTables();

// The device channel lists' items, stored as their position:
// "Выделенный", the three С3 channels (Cyrillic С), then "C4 - 4" ...
// "C4 - 19" (Latin C); also the lookup mtDeviceChannelNames.
const std::vector<std::string>& DeviceChannelNames();

// Ethernet channels are numbered from here, above any serial port.
inline constexpr std::int32_t kFirstEthernetChannelId = 16777216;

// FillComNames over the process's database adapter: mtComNames (the
// Ethernet channels of Vexa7Devices as "ETH-<n>", then COM1..COM32 as
// 0..31), mtComNamesWithNone ((-1, "<Нет>") then the same) and
// mtComNamesWithoutC7 (the serial ports only).
struct TComNames {
    std::vector<TLookupRow> ComNames, ComNamesWithNone, ComNamesWithoutC7;
};
TComNames FillComNames();

}  // namespace configurator

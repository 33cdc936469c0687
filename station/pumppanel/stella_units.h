// The roadside price pylon's units as the station stores them: the
// structure string (written by the configurator) and the settings string
// (written by the configurator and the control panel), both parameter
// strings with the unit number as the suffix of every key (a2, bc2, ...).
//
// The flag "e" (the unit has the extra symbol section) is written back only
// for a unit it was read for: the pylon driver drives that section only
// when the flag is present, so a read-then-write cycle never switches on a
// section the unit does not have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pumppanel {

inline constexpr std::int32_t kStellaUnchanged = 2147483647;

// Unit state codes of the panel.
enum TStellaState : std::int32_t { ssQueued = 0, ssReading, ssWriting, ssOk, ssError, ssAborted };
std::string StellaStateName(std::optional<std::int32_t> state);
std::string StellaUnitTypeName(std::optional<std::int32_t> type);

struct TStellaUnit {
    std::optional<std::int32_t> uid, addr, unitType, fuelCode;
    std::optional<std::int32_t> hideType, pdm;
    std::optional<std::int32_t> iconSectionType, iconSectionState;
    std::optional<std::int32_t> fuelSectionType, fuelSectionState;
    bool ekto = false;         // the extra symbol section shown as present
    bool flagE = false;        // the structure string carried "e"
    std::optional<std::int64_t> fuelPrice;  // 1/10000 money units, from the forecourt
    std::optional<std::int32_t> brightness;
    std::optional<std::int32_t> state;
    std::string errorMsg;
};

std::vector<TStellaUnit> ParseStellaUnits(const std::string& structure, const std::string& settings);
void FormatStellaUnits(const std::vector<TStellaUnit>& units, std::string& structure, std::string& settings);

// A pylon request: kind 1 set the clocks, 2 read units, 3 write units, 4
// update prices; unit entries are (address, display mode, brightness
// correction, current brightness), kStellaUnchanged leaving a setting.
struct TStellaRequest {
    std::int32_t kind = 0;
    std::vector<std::int32_t> fuelCodes;
    std::vector<std::int64_t> prices;
    std::vector<std::int32_t> iconStates;
    std::vector<std::int32_t> fuelStates;
    struct TEntry {
        std::int32_t address = 0, hideType = kStellaUnchanged, pdm = kStellaUnchanged, brightness = 0;
        bool operator==(const TEntry&) const = default;
    };
    std::vector<TEntry> units;
};

// Whether a unit goes into a write: a fuel code with a price, a brightness
// correction or a display mode.
bool HasStellaEntry(const TStellaUnit& unit);
// Appends the unit's entry to a write request.
void AddStellaEntry(TStellaRequest& request, const TStellaUnit& unit);

}  // namespace pumppanel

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

#include "devices/station/prices/stella.h"

namespace pumppanel {

// A setting a write leaves as the unit has it.
inline constexpr std::int32_t kStellaUnchanged = devices::kStellaUnset;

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

// The units as the sign's thread reads the same two strings
// (devices::ReadStellaUnitTexts), every unit kept, a -1 read as absent.
std::vector<TStellaUnit> ParseStellaUnits(const std::string& structure, const std::string& settings);
void FormatStellaUnits(const std::vector<TStellaUnit>& units, std::string& structure, std::string& settings);

// Whether a unit goes into a write: a fuel code with a price, a brightness
// correction or a display mode.
bool HasStellaEntry(const TStellaUnit& unit);
// Appends the unit's entry to a write request.
void AddStellaEntry(devices::TStellaRequest& request, const TStellaUnit& unit);

}  // namespace pumppanel

// The roadside price pylon's units as the station stores them: the
// structure string (written by the configurator) and the settings string
// (written by the configurator and the control panel), both parameter
// strings with the unit number as the suffix of every key (a2, bc2, ...).
//
// The rows and their reading and writing are the pylon's own
// (devices::TStellaUnitRow), shared with the configurator's pylon frame;
// the panel adds each unit's progress.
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

struct TStellaUnit : devices::TStellaUnitRow {
    std::optional<std::int32_t> state;
    std::string errorMsg;
};

// The units as devices::ReadStellaUnitRows reads the two strings.
std::vector<TStellaUnit> ParseStellaUnits(const std::string& structure, const std::string& settings);
void FormatStellaUnits(const std::vector<TStellaUnit>& units, std::string& structure, std::string& settings);

// Whether a unit goes into a write: a fuel code with a price, a brightness
// correction or a display mode.
bool HasStellaEntry(const TStellaUnit& unit);
// Appends the unit's entry to a write request.
void AddStellaEntry(devices::TStellaRequest& request, const TStellaUnit& unit);

}  // namespace pumppanel

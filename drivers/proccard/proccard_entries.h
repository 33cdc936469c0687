// The library's exports as plain functions (exports/proccard_exports.cpp
// makes them the only visible symbols of libproccard.so) and the setup
// dialog's seam.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "drivers/proccard/proccard_config.h"
#include "platform/abi/card_terminal_abi.h"

namespace proccard {

constexpr std::uint32_t kDriverVersion = 298;  // 1.42
constexpr std::int32_t kDriverFlags = 31;

// Host levels from which the optional entries are offered.
constexpr std::uint32_t kLevelPrices = 259;
constexpr std::uint32_t kLevelTermInfo = 260;
constexpr std::uint32_t kLevelServicesFlag = 272;
constexpr std::uint32_t kLevelCredit = 264;  // Credit from the next level

std::int32_t GetDriverInfo(std::int32_t size, NrCardDriverInfo* info) noexcept;
std::int32_t GetRemarks(std::int32_t termId, const char* hostDir, char* buffer, std::int32_t length) noexcept;
std::int32_t Setup(std::int32_t termId, const char* termName, const char* hostDir, std::int32_t productCount,
                   const NrCardProductEntry* products) noexcept;
std::int32_t Remove(std::int32_t termId, const char* hostDir) noexcept;
std::int32_t Init(std::int32_t termId, NrCardInterface* record, const char* hostDir, char* errorBuffer,
                  std::int32_t errorLength) noexcept;

// The configuration dialog over the data module: true when closed with OK.
// The driver's window library registers it; without one SetupTerm fails.
using SetupDialog = std::function<bool(TDm& dm, const std::string& caption)>;
void SetSetupDialog(SetupDialog dialog);

// "<folder>/proccard.cfg" (a backslash or slash already ending the folder
// is kept).
std::string ConfigPath(const std::string& hostDir);

}  // namespace proccard

// The keys of the station's stored codes and files as settings of the whole
// installation (core::InstallationSetting: the main computer's afspath.ini
// first, so that every program of the station reads the same value). Each
// has the built-in value as its default: existing codes and files keep
// reading. A value that is not well formed is logged ("APP") and the
// built-in key stays, in every program alike.
//
//   TopUpKey=<8 characters>            the delayed top-up codes
//   ClientFinanceKey=<16 hex digits>   cbi.dat: the high word, then the low
//   AccountPinMultiplier=<8 hex digits> the account cards' PINs (not 0)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

inline constexpr const char* kTopUpKeySetting = "TopUpKey";
inline constexpr const char* kClientFinanceKeySetting = "ClientFinanceKey";
inline constexpr const char* kAccountPinMultiplierSetting = "AccountPinMultiplier";

// The setting's value trimmed; none when it is absent or empty.
std::optional<std::string> KeySetting(const char* name);
// Exactly digits hexadecimal digits (either case); none otherwise.
std::optional<std::uint64_t> ParseHexKey(std::string_view text, int digits);
// The log line of a setting that is not well formed.
void LogBadKeySetting(const char* name, const std::string& reason);

// The programs that encode or decode top-up codes call it at start-up.
void ApplyTopUpKeySetting();

}  // namespace core

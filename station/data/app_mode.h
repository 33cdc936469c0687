// The application mode: which kind of workplace this copy of the workstation
// program is, and the one question most of the program asks of it — is a
// person here who can answer a dialog (attended), or does the computer run
// by itself (unattended)?
//
//   0  classic operator workstation (workplace types 0, 1, 3, 8)
//   2  station manager's workplace (workplace type 21)
//   3  self-service payment terminal (workplace type 4)
//   4  card-operations terminal
//   1, 5, 6, 7 are never set by the program.
//
// Two flags override the mode: the automatic mode of an attended workstation
// (its screen shield is up, nobody answers) and the service menu of the
// payment terminal (staff are at it). The mode and the flags are read at
// every call from any thread; they are set on the main thread.
#pragma once

#include <cstdint>

namespace station {

inline constexpr std::uint8_t kAppModeClassic = 0;
inline constexpr std::uint8_t kAppModeManager = 2;
inline constexpr std::uint8_t kAppModePaymentTerminal = 3;
inline constexpr std::uint8_t kAppModeCardTerminal = 4;

// The mode sets, one bit per mode 0..7.
inline constexpr std::uint8_t kAttendedModes = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6);
inline constexpr std::uint8_t kUnattendedModes = (1u << 3) | (1u << 4);

std::uint8_t GetAppMode();
// Stores a changed mode and signals the event hub's AppModeChanged when the
// hub exists; the same mode again changes and signals nothing.
void SetAppMode(std::uint8_t mode);

void SetAutomaticMode(bool on);
bool AutomaticMode();
void SetPaymentTerminalServiceMenu(bool on);
bool PaymentTerminalServiceMenu();

bool IsAttendedMode();
bool IsUnattendedMode();
bool IsPaymentTerminalAppMode();
bool IsCardTerminalAppMode();

// Every mode 0..6 must lie in exactly one of the two sets; rtl::Exception
// "erraneous classified app mode" otherwise. The sets are given so a test
// can show the refusal; the program checks its own constants at start.
void ValidateAppModeSets(std::uint8_t attended = kAttendedModes, std::uint8_t unattended = kUnattendedModes);

}  // namespace station

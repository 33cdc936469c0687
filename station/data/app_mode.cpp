#include "station/data/app_mode.h"

#include <atomic>

#include "platform/rtl/exceptions.h"
#include "station/data/evts.h"

namespace station {

namespace {

std::atomic<std::uint8_t> g_mode{0};
std::atomic<bool> g_automatic{false};
std::atomic<bool> g_serviceMenu{false};

bool InSet(std::uint8_t set, std::uint8_t mode) { return mode < 8 && (set >> mode) & 1u; }

}  // namespace

std::uint8_t GetAppMode() { return g_mode.load(); }

void SetAppMode(std::uint8_t mode)
{
    if (g_mode.exchange(mode) == mode)
        return;
    if (TEvts* hub = Evts())
        hub->AppModeChanged.Signal(nullptr);
}

void SetAutomaticMode(bool on) { g_automatic.store(on); }
bool AutomaticMode() { return g_automatic.load(); }
void SetPaymentTerminalServiceMenu(bool on) { g_serviceMenu.store(on); }
bool PaymentTerminalServiceMenu() { return g_serviceMenu.load(); }

bool IsAttendedMode() { return (InSet(kAttendedModes, GetAppMode()) && !AutomaticMode()) || PaymentTerminalServiceMenu(); }

bool IsUnattendedMode()
{
    return (InSet(kUnattendedModes, GetAppMode()) || AutomaticMode()) && !PaymentTerminalServiceMenu();
}

bool IsPaymentTerminalAppMode() { return GetAppMode() == kAppModePaymentTerminal; }
bool IsCardTerminalAppMode() { return GetAppMode() == kAppModeCardTerminal; }

void ValidateAppModeSets(std::uint8_t attended, std::uint8_t unattended)
{
    for (std::uint8_t mode = 0; mode <= 6; ++mode)
        if (InSet(attended, mode) == InSet(unattended, mode))
            throw rtl::Exception("erraneous classified app mode");
}

}  // namespace station

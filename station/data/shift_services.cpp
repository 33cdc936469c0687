/*
 * Gives the shift operations something to call when the program has set nothing: a null pointer in
 * TShiftServices resolves to a file-level fallback object. Those fallbacks ask through plain
 * message boxes and read or set the real computer clock.
 */
#include "station/data/shift_services.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "platform/os/system_bus.h"

namespace station {

namespace {
TNoShiftHooks g_noHooks;
IShiftDialogs g_plainDialogs;
IComputerClock g_systemClock;
}  // namespace

bool IShiftDialogs::NewShift() { return core::Confirm("Открыть новую смену?", "Открытие смены"); }

bool IShiftDialogs::CloseShift() { return core::Confirm("Закрыть смену?", "Закрытие смены"); }

int IShiftDialogs::EcrClockChoice(const std::string& text, bool clockChange)
{
    std::vector<std::string> buttons;
    if (clockChange)
        buttons = {"Изменить", "Установить по ККМ", "Записать в ККМ", "Не записывать в ККМ"};
    else
        buttons = {"Записать в ККМ", "Не записывать в ККМ"};
    core::TDlgFont font;
    font.style = core::kFontBold;
    const core::TColor yellow = 0x0000FFFF;
    // The buttons answer 1 and up in their order.
    const int answer = core::DoCustomDlg(core::TMsgDlgKind::Confirmation, text, "Выберите", buttons, 0, false, yellow,
                                         &font);
    // An answer below 1 names no button and becomes 0, outside the four choices.
    if (answer < 1)
        return 0;
    // The short box lacks the first two choices, so its answers 1 and 2 become 3 and 4 and a
    // button keeps one code in both boxes.
    return clockChange ? answer : answer + 2;
}

rtl::TDateTime IComputerClock::Now() { return rtl::Now(); }

void IComputerClock::Set(rtl::TDateTime local)
{
    // The local time as the moment it names, in microseconds since the epoch.
    const double seconds = local.Value() * 86400.0;
    // Rounding can reach 1000: a fraction of 0.9996 s gives 999.6, then 1000. The cap keeps it
    // below a full second, as whole seconds are added separately.
    const double ms = std::min(999.0, std::round((seconds - std::floor(seconds)) * 1000.0));
    const std::int64_t usec = static_cast<std::int64_t>(rtl::LocalToTimeT(local)) * 1000000 +
                              static_cast<std::int64_t>(ms) * 1000;
    os::GetSystemBus().SetSystemTime(usec);
}

IShiftHooks& TShiftServices::Hooks() const { return hooks ? *hooks : g_noHooks; }
IShiftDialogs& TShiftServices::Dialogs() const { return dialogs ? *dialogs : g_plainDialogs; }
IComputerClock& TShiftServices::Clock() const { return clock ? *clock : g_systemClock; }

std::string TShiftServices::DataFolder() const
{
    if (dataFolder.empty())
        return core::RudDataDir();
    // back() needs a non-empty string, which the return above ensures. "/data" becomes "/data/",
    // and "/data/" stays as it is.
    return dataFolder.back() == '/' ? dataFolder : dataFolder + "/";
}

}  // namespace station

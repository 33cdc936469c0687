// The main menu commands the shell itself owns, registered into the menu
// registry: the shift, exit and the computer's shutdown, automatic mode,
// sound, cashier change, and the windows the program gives as openers
// (about, log window, inbox). Openers left empty keep their item hidden.
//
// Subsystems and plug-ins register their own items the same way:
//   station::MenuRegistry().Register({"id", "&АЗС", "Caption", "Ctrl+K",
//                                     false, [] { ... }});
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "station/app/menu_registry.h"

namespace pumps {
class IFiscalRegister;
}

namespace station {

class TData;
class TExitController;
class TScreenShield;

struct TShellCommandParts {
    TData* data = nullptr;
    TExitController* exit = nullptr;
    TScreenShield* shield = nullptr;
    pumps::IFiscalRegister* fiscal = nullptr;
    bool shellMode = false;
    // Window openers (the widget side); empty: the item stays hidden.
    std::function<void()> showAbout;
    std::function<void()> showLogForm;
    std::function<void()> showInbox;
    std::function<void()> selectCashier;
    // The info box ("Информация").
    std::function<void(const std::string&)> info;
    // Signals RelayStateChanged.
    std::function<void()> relayStateChanged;
    // Writes "SoundEnabled".
    std::function<void(bool)> saveSound;
};

void RegisterShellCommands(TMenuRegistry& menu, const TShellCommandParts& parts);

// The shortcut-only items of "<Дополнительно>" that reach the services the
// window side makes: the grids of the active window printed (Ctrl+P), the
// built-in shift report layouts written as template files (Ctrl+Alt+S),
// the station network window shown or hidden (Ctrl+Alt+N) and a barcode
// typed in (Ctrl+Alt+B, "Введите штрих-код") taken as a scanned one. None
// waits for a running command; an absent part leaves its item out.
struct THiddenCommandParts {
    std::function<void()> printActiveGrids;
    std::function<void()> saveStdReportTemplates;
    std::function<void()> toggleNetworkForm;
    // A typed barcode; it is passed on only when not empty.
    std::function<void(const std::string&)> queueBarcode;
};
// The ids registered, for the caller to take back.
std::vector<std::string> RegisterHiddenCommands(TMenuRegistry& menu, const THiddenCommandParts& parts);
inline constexpr const char* kInputBarcodeItem = "Input barcode";

// The user's policy forbids logging off (the value NoLogoff of the
// Explorer policies is 1): the shell then offers no other user's log-on.
bool LogoffForbiddenByPolicy();
inline constexpr const char* kLogOffItem = "Войти в систему под другим именем";

}  // namespace station

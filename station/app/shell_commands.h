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

// The user's policy forbids logging off (the value NoLogoff of the
// Explorer policies is 1): the shell then offers no other user's log-on.
bool LogoffForbiddenByPolicy();
inline constexpr const char* kLogOffItem = "Войти в систему под другим именем";

}  // namespace station

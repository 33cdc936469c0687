// The main menu's items and the commands behind them. The window that shows
// the menu reads it from here; every subsystem (and every plug-in) that owns
// a window registers the command that opens it. An item without a command
// is never shown, whatever the menu updates decide for it, so nothing
// unfinished ever reaches the operator.
//
// Items are named by an id that stays fixed while the caption may change
// ("&Начать смену" / "&Закончить смену"). The updates set wanted visibility
// and enabled state by id, also for items whose command is registered later.
//
// Every command runs under the Busy flag: a click while another command runs
// (one that shows a modal window pumps messages) is ignored, unless the item
// is marked no Busy. The flag is cleared also when the command throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace station {

struct TMenuCommand {
    std::string id;
    std::string submenu;   // "&АЗС", "&Информация", ... or "<Дополнительно>"
    std::string caption;   // the first caption; SetCaption changes it later
    std::string shortcut;  // "Ctrl+Y", "" for none
    bool noBusy = false;
    std::function<void()> run;
    std::int32_t tag = 0;
    // A nested submenu of the submenu that holds the item ("Сервис" of
    // "&ККМ"); "" for none. Its place is that of its first item.
    std::string group = {};
};

class TMenuRegistry {
public:
    // Registers or replaces the command of an item (its wanted state stays).
    void Register(TMenuCommand command);
    void Unregister(const std::string& id);
    bool HasCommand(const std::string& id) const;

    // What the menu updates want; an item without a command stays hidden.
    void SetShown(const std::string& id, bool shown);  // visible and enabled
    void SetVisible(const std::string& id, bool visible);
    void SetEnabled(const std::string& id, bool enabled);
    void SetCaption(const std::string& id, const std::string& caption);
    void SetChecked(const std::string& id, bool checked);
    bool WantedVisible(const std::string& id) const;
    bool Visible(const std::string& id) const;
    bool Enabled(const std::string& id) const;
    bool Checked(const std::string& id) const;
    std::string Caption(const std::string& id) const;

    // Runs the item's command: false when it was ignored (no command, not
    // shown, or Busy). Exceptions of the command reach the caller.
    bool Click(const std::string& id);
    bool Busy() const { return busy_; }

    // Registered commands of a submenu, in registration order.
    std::vector<const TMenuCommand*> CommandsOf(const std::string& submenu) const;

    // What a submenu decides when it opens (the card terminals' submenu
    // enables the pending operations only when there are some). The window
    // calls Opening before it shows the submenu and reads the items' state
    // again; the changes made meanwhile notify nobody, so the window is not
    // rebuilt under the opening submenu.
    void SetOpenHandler(const std::string& submenu, std::function<void()> handler);
    void Opening(const std::string& submenu);
    // Called after every change (the window rebuilds what it shows).
    std::function<void()> onChanged;

private:
    struct TItemState {
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::string caption;
        bool hasCommand = false;
        TMenuCommand command;
        std::size_t order = 0;
    };
    TItemState& State(const std::string& id);
    const TItemState* Find(const std::string& id) const;
    void Changed();

    std::map<std::string, TItemState> items_;
    std::map<std::string, std::function<void()>> openHandlers_;
    std::size_t nextOrder_ = 0;
    bool busy_ = false;
    bool opening_ = false;
};

// The program's menu; plug-ins and subsystems register their items here.
TMenuRegistry& MenuRegistry();

}  // namespace station

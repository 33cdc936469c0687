/*
 * Keeps one record per item id in a map and answers from it what the menu shows. Setters reach the
 * record through State, which creates it on first mention, so a wish set before the command is
 * registered is kept; the queries use Find and create nothing. Every change ends in Changed, which
 * calls onChanged except while Opening runs a submenu's handler. Click checks the same record and
 * then runs the command. busy_ and opening_ are plain flags without a lock, so all calls must come
 * from one thread.
 */
#include "station/app/menu_registry.h"

#include <algorithm>

namespace station {

TMenuRegistry::TItemState& TMenuRegistry::State(const std::string& id)
{
    // try_emplace leaves an existing record alone, so the place is given once, at the first
    // mention: an item named by SetEnabled before its Register keeps that earlier number in
    // CommandsOf.
    auto [it, inserted] = items_.try_emplace(id);
    if (inserted)
        it->second.order = nextOrder_++;
    return it->second;
}

const TMenuRegistry::TItemState* TMenuRegistry::Find(const std::string& id) const
{
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

void TMenuRegistry::Changed()
{
    if (onChanged && !opening_)
        onChanged();
}

void TMenuRegistry::SetOpenHandler(const std::string& submenu, std::function<void()> handler)
{
    // An empty handler removes the entry, so Opening can call whatever it finds.
    if (handler)
        openHandlers_[submenu] = std::move(handler);
    else
        openHandlers_.erase(submenu);
}

void TMenuRegistry::Opening(const std::string& submenu)
{
    auto it = openHandlers_.find(submenu);
    // A nested call must not run: on its return it would clear opening_ while the outer handler
    // still works.
    if (it == openHandlers_.end() || opening_)
        return;
    // A copy: the handler may replace itself.
    const std::function<void()> handler = it->second;
    opening_ = true;
    try {
        handler();
    } catch (...) {
        opening_ = false;
        throw;
    }
    opening_ = false;
}

void TMenuRegistry::Register(TMenuCommand command)
{
    TItemState& s = State(command.id);
    if (s.caption.empty())
        s.caption = command.caption;
    // Read before the move below, which may empty command.run. A command with an empty run counts
    // as none.
    s.hasCommand = static_cast<bool>(command.run);
    s.command = std::move(command);
    Changed();
}

void TMenuRegistry::Unregister(const std::string& id)
{
    auto it = items_.find(id);
    if (it == items_.end())
        return;
    // The record itself stays, so an item registered again finds its caption, wanted state and
    // place. Clearing run also frees what the command captured.
    it->second.hasCommand = false;
    it->second.command.run = nullptr;
    Changed();
}

bool TMenuRegistry::HasCommand(const std::string& id) const
{
    const TItemState* s = Find(id);
    return s && s->hasCommand;
}

void TMenuRegistry::SetShown(const std::string& id, bool shown)
{
    TItemState& s = State(id);
    s.visible = shown;
    s.enabled = shown;
    Changed();
}

void TMenuRegistry::SetVisible(const std::string& id, bool visible)
{
    State(id).visible = visible;
    Changed();
}

void TMenuRegistry::SetEnabled(const std::string& id, bool enabled)
{
    State(id).enabled = enabled;
    Changed();
}

void TMenuRegistry::SetCaption(const std::string& id, const std::string& caption)
{
    State(id).caption = caption;
    Changed();
}

void TMenuRegistry::SetChecked(const std::string& id, bool checked)
{
    State(id).checked = checked;
    Changed();
}

bool TMenuRegistry::WantedVisible(const std::string& id) const
{
    // An id nobody mentioned counts as wanted, like a new record's default; Visible answers false
    // for it.
    const TItemState* s = Find(id);
    return !s || s->visible;
}

bool TMenuRegistry::Visible(const std::string& id) const
{
    const TItemState* s = Find(id);
    return s && s->hasCommand && s->visible;
}

bool TMenuRegistry::Enabled(const std::string& id) const
{
    const TItemState* s = Find(id);
    return s && s->hasCommand && s->enabled;
}

bool TMenuRegistry::Checked(const std::string& id) const
{
    const TItemState* s = Find(id);
    return s && s->checked;
}

std::string TMenuRegistry::Caption(const std::string& id) const
{
    const TItemState* s = Find(id);
    return s ? s->caption : std::string();
}

bool TMenuRegistry::Click(const std::string& id)
{
    const TItemState* s = Find(id);
    // Hidden items of "<Дополнительно>" answer their shortcut keys.
    const bool shortcutOnly = s && s->command.submenu == "<Дополнительно>";
    // SetShown(id, false) also disables, so it stops the shortcut key as well; only SetVisible(id,
    // false) leaves the key of such an item working.
    if (!s || !s->hasCommand || !s->enabled || (!s->visible && !shortcutOnly))
        return false;
    // A copy: the command may re-register items while it runs.
    const TMenuCommand command = s->command;
    // A noBusy command neither tests nor sets busy_, so others may also start while it runs.
    if (command.noBusy) {
        command.run();
        return true;
    }
    if (busy_)
        return false;
    busy_ = true;
    try {
        command.run();
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    return true;
}

std::vector<const TMenuCommand*> TMenuRegistry::CommandsOf(const std::string& submenu) const
{
    std::vector<const TItemState*> states;
    for (const auto& [id, s] : items_)
        if (s.hasCommand && s.command.submenu == submenu)
            states.push_back(&s);
    // The map goes by id, so the order has to be restored here.
    std::sort(states.begin(), states.end(), [](auto* a, auto* b) { return a->order < b->order; });
    std::vector<const TMenuCommand*> out;
    // The pointers lead into the map's own records: a later Register or Unregister changes what
    // they show.
    for (const TItemState* s : states)
        out.push_back(&s->command);
    return out;
}

TMenuRegistry& MenuRegistry()
{
    static TMenuRegistry registry;
    return registry;
}

}  // namespace station

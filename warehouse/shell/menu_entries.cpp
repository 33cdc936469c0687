/*
 * Keeps the menu's callbacks in one program-wide registry: a table slot per menu item plus two
 * separate entries for the drafts browser and the document journal. The setters swap a callback in
 * and hand back the one it displaced, the getters return copies, and MenuEntryAvailable reads the
 * same registry to decide whether an item has anything to open.
 */
#include "warehouse/shell/menu_entries.h"

#include <array>
#include <utility>

namespace warehouse {
namespace {

struct TRegistry {
    std::array<TMenuEntry, kMenuItemCount> entries;
    TDraftsBrowserEntry drafts;
    TDocJournalEntry journal;
};

TRegistry& Registry()
{
    // Built on the first call, so a registration made from another file's static initializer finds
    // it ready whatever the initialization order.
    static TRegistry registry;
    return registry;
}

}  // namespace

TMenuEntry RegisterMenuEntry(TMenuItemId id, TMenuEntry entry)
{
    return std::exchange(Registry().entries[static_cast<std::size_t>(id)], std::move(entry));
}

TMenuEntry MenuEntry(TMenuItemId id) { return Registry().entries[static_cast<std::size_t>(id)]; }

TDraftsBrowserEntry SetDraftsBrowserEntry(TDraftsBrowserEntry entry)
{
    return std::exchange(Registry().drafts, std::move(entry));
}

TDraftsBrowserEntry DraftsBrowserEntry() { return Registry().drafts; }

TDocJournalEntry SetDocJournalEntry(TDocJournalEntry entry)
{
    return std::exchange(Registry().journal, std::move(entry));
}

TDocJournalEntry DocJournalEntry() { return Registry().journal; }

void ClearMenuEntries() { Registry() = TRegistry{}; }

bool WiredByMainWindow(TMenuItemId id)
{
    switch (id) {
    case TMenuItemId::InternalComing:
    case TMenuItemId::Configure:
    case TMenuItemId::SendToOffice:
    case TMenuItemId::About: return true;
    default: return false;
    }
}

bool MenuEntryAvailable(TMenuItemId id)
{
    const TMenuItem& item = MenuItem(id);
    if (item.IsSubmenu() || WiredByMainWindow(id))
        return true;
    // Journal items are judged by the shared journal entry; a callback in such an item's own slot
    // does not make it available.
    if (item.journal)
        return static_cast<bool>(Registry().journal);
    if (id == TMenuItemId::Drafts)
        return static_cast<bool>(Registry().drafts);
    return static_cast<bool>(Registry().entries[static_cast<std::size_t>(id)]);
}

}  // namespace warehouse

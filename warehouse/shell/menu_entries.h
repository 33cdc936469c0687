// The windows the main menu opens, registered by the rooms that build them.
// Each room registers its items' entries as the program starts, before the
// main window's first show; an item whose entry is not registered stays
// hidden (the main window asks MenuEntryAvailable at each refresh), so a
// window joins the menu as its room lands, with no change to the menu.
//
// An entry is what the item's click does after the menu's own steps: the
// document operations that need an open shift (TMenuItem::needsOpenShift)
// run EnsureRelayOpened first; "Шаблоны" runs the drafts browser's checks
// around its entry (RunDraftsBrowser), which only creates the browser and
// returns its modal show. The document journal items share one entry, the
// journal window for a set of kinds (SetDocJournalEntry). The return to a
// supplier's entry runs RunProviderReturn with its picker and its return;
// the terminals' entries RunDctWaresLoad and RunDctGroupsLoad.
//
// The main window wires the items of its own duties itself
// ("Прием с другого объекта", "Конфигурация", "Передать данные в офис",
// "О программе..."); those ids need no entry. Registration happens on the
// main thread only.
#pragma once

#include <functional>
#include <vector>

#include "warehouse/shell/main_menu_logic.h"

namespace warehouse {

using TMenuEntry = std::function<void()>;
// The drafts browser: creates it and returns its modal show.
using TDraftsBrowserEntry = std::function<std::function<void()>()>;
// The document journal window for a set of kinds (empty: every kind).
using TDocJournalEntry = std::function<void(const std::vector<int>& kinds)>;

// Registers the entry of an item (an empty function removes it); returns
// the previous one.
TMenuEntry RegisterMenuEntry(TMenuItemId id, TMenuEntry entry);
// The registered entry; empty while none is.
TMenuEntry MenuEntry(TMenuItemId id);
TDraftsBrowserEntry SetDraftsBrowserEntry(TDraftsBrowserEntry entry);
TDraftsBrowserEntry DraftsBrowserEntry();
TDocJournalEntry SetDocJournalEntry(TDocJournalEntry entry);
TDocJournalEntry DocJournalEntry();
// Removes every entry (tests).
void ClearMenuEntries();

// The items the main window wires itself.
bool WiredByMainWindow(TMenuItemId id);
// Whether the item's window is there: wired, or its entry (the journal's
// for a journal item, the drafts browser's for "Шаблоны") registered.
// Submenus count as available.
bool MenuEntryAvailable(TMenuItemId id);

}  // namespace warehouse

// The menu entries of the windows the warehouse program has now, and what
// the menu's rules read from its data module: the program registers them
// once before the main window's first show. The dictionary export (with
// the folder picker and the settings file's ExportPath), and in the main
// store the office mail: the copy to a removable medium, a new office
// message and the received messages' inbox.
#pragma once

#include <functional>
#include <string>

#include "warehouse/shell/main_menu_logic.h"

class QWidget;

namespace warehouse {

class TData;
class TDataServices;
class TOfficeLinkPort;

inline constexpr const char* kOfficeLinkNotRunning = "Связь с офисом не запущена: каталоги обмена не заданы";

struct TProgramMenuContext {
    TData* data = nullptr;
    TDataServices* services = nullptr;
    TOfficeLinkPort* office = nullptr;  // null in a local store
    // The window the dialogs belong to.
    std::function<QWidget*()> owner;
    std::string version;  // for the caption
    // IsDctAvailable of the data-collection terminals' module; empty (no
    // terminal) until that module is built.
    std::function<bool()> dctAvailable;
};

// The menu's conditions as they are now.
TMenuConditions ProgramMenuConditions(const TProgramMenuContext& context);
// Registers the entries; the context's objects outlive the main window.
void RegisterProgramMenuEntries(const TProgramMenuContext& context);

}  // namespace warehouse

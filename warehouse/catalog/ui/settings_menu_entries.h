// The settings room's windows in the running program: the settings window
// behind "Конфигурация" (the configuration window seam), and the menu
// entries of the alternative groups, the ware discounts, the expiry date
// control and the ware dictionary import.
#pragma once

namespace warehouse {

struct TProgramMenuContext;

// Registers the entries and the configuration window; the context's
// objects outlive the main window.
void RegisterSettingsMenuEntries(const TProgramMenuContext& context);

}  // namespace warehouse

// Which run the program starts: headless with the switch "headless" or
// without a display, into its windows otherwise.
#pragma once

namespace forecourt {

// A display is there when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is
// set and not empty (offscreen counts: its windows still run).
bool HasDisplay();

bool RunsHeadless();

}  // namespace forecourt

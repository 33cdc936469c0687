// The keyboard's NumLock on the X display the program shows on. The
// workstation switches it on at its start and gives it back at its exit;
// Qt has no lock-key state, so this talks to the X server itself: the core
// protocol for the state and the XTest extension for a key press.
#pragma once

#include <optional>

namespace ui {

// NumLock's state on $DISPLAY; none without an X display or a NumLock key.
std::optional<bool> NumLockOn();
// One press and release of NumLock there; false when it cannot.
bool PressNumLock();

}  // namespace ui

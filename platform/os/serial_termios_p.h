// The translation between the line-settings record and the kernel's
// termios2, apart from the ioctls, so that every bit can be checked without
// a device (pseudo-terminals force CS8 and drop PARENB whatever is asked).
// Includes <asm/termbits.h>: never include it together with <termios.h>.
#pragma once

#include <asm/termbits.h>

#include "platform/os/serial_port.h"

namespace os::serial_detail {

// Puts the settings into tio (raw binary line, the given speed, size,
// parity, stop bits and flow control), keeping its unrelated bits. False
// for settings the line cannot take (baud 0, size outside 5..8, unknown
// parity or stop-bit value).
bool ApplyLineSettings(const SerialState& state, termios2& tio);
// The settings tio holds (DTR and RTS are not termios bits: left false).
SerialState ReadLineSettings(const termios2& tio);

}  // namespace os::serial_detail

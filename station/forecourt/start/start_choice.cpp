/*
 * Picks between windows and no windows from one command-line switch and three environment
 * variables.
 */
#include "station/forecourt/start/start_choice.h"

#include <cstdlib>

#include "core/base/system/cmdline.h"

namespace forecourt {

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

bool RunsHeadless()
{
    // The switch is tested first, so it wins even with a display.
    return core::HasParamStr("headless") || !HasDisplay();
}

}  // namespace forecourt

// The run without a display (or with the switch "headless"): the station
// follows the pumps, the data module's timers, the unattended shift change
// and the links until SIGTERM or SIGINT.
#pragma once

#include <csignal>

#include "station/data/program_startup.h"

namespace forecourt {

int RunHeadless(sigset_t& stop, station::TAppExceptionHandler& handler);

}  // namespace forecourt

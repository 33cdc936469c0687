// The run with a display: the operator application and its main window
// over the station, or in their place the card-operations terminal or the
// self-service payment terminal of the station's application mode.
#pragma once

#include <csignal>

#include "station/data/program_startup.h"

namespace forecourt {

int RunWindowed(int argc, char** argv, sigset_t& stop, station::TAppExceptionHandler& handler);

}  // namespace forecourt

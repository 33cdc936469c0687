// Application mode 3: the self-service payment terminal in place of the
// operator application and its main window, over the station's forecourt,
// register and card manager, with the data module's timers; closing the
// window or a stop signal ends the program.
#pragma once

#include <QApplication>

#include <csignal>

#include "station/data/data_timers.h"
#include "station/data/program_startup.h"
#include "station/forecourt/start/station_start.h"

namespace forecourt {

int RunPaymentTerminal(QApplication& application, TStation& st, station::TDataTimers& timers, sigset_t& stop,
                       station::TAppExceptionHandler& handler);

}  // namespace forecourt

// Application mode 4: the card-operations terminal in place of the main
// window, over the station's card manager, with the data module's timers;
// a stop signal ends it as closing the window does.
#pragma once

#include <QApplication>

#include <csignal>

#include "station/data/data_timers.h"
#include "station/forecourt/start/station_start.h"

namespace forecourt {

int RunCardOpsTerminal(QApplication& application, TStation& st, station::TDataTimers& timers, sigset_t& stop);

}  // namespace forecourt

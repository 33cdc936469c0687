// Application mode 4: the card-operations terminal in place of the main
// window, over the station's card manager, with the data module's timers;
// a stop signal ends it as closing the window does.
#pragma once

#include <QApplication>

#include <csignal>
#include <memory>

#include "station/app/card_ops_station.h"
#include "station/data/data_timers.h"
#include "station/forecourt/start/station_start.h"

namespace forecourt {

// What the terminal asks of the station beyond the data module: the office
// item while the office link runs and lets a session start (it asks for
// one), the inbox and outbox, the shell, the logs and the program's halt.
// office is the station's (it may come and go while the terminal runs).
station::TCardOpsStationHooks CardOpsStationHooks(const std::unique_ptr<station::TOfficeLinkHost>& office,
                                                  station::TDataTimers& timers);

int RunCardOpsTerminal(QApplication& application, TStation& st, station::TDataTimers& timers, sigset_t& stop);

}  // namespace forecourt

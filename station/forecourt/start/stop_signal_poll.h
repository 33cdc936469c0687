// The stop signals (SIGTERM, SIGINT) of a windowed run.
#pragma once

#include <QTimer>

#include <csignal>
#include <functional>

namespace forecourt {

// Signals are taken by sigtimedwait, never by a handler: the windowed
// programs ask every 100 ms and run onStop when one came.
void PollStopSignals(QTimer& timer, const sigset_t& stop, std::function<void()> onStop);

}  // namespace forecourt

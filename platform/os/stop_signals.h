// The stop signals of the programs: SIGTERM and SIGINT, blocked in every
// thread at start and taken by sigtimedwait when the program asks, never by
// a handler, so that a program ends at a point of its own choosing (a
// window closes as its close button would).
#pragma once

#include <csignal>

namespace os {

// The set of SIGTERM and SIGINT.
sigset_t StopSignals();
// Blocks the stop signals in the calling thread and the threads it starts
// later; call it first in main. The set is returned for the polls.
sigset_t BlockStopSignals();
// Whether a stop signal is pending; takes it without waiting.
bool StopSignalPending(const sigset_t& stop);
// Whether a stop signal is pending; leaves it for the poll that takes it.
bool StopSignalWaiting();

}  // namespace os

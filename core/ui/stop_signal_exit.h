// Ending a program at a stop signal while nothing is being edited. The
// stop signals (SIGTERM, SIGINT) are blocked in every thread from the first
// line of main (os::BlockStopSignals) and taken here by a poll of the event
// loop, so no handler a library installs for them (the Firebird client
// installs its own) can swallow them.
//
// Before a program's main window only start-up boxes run an event loop (a
// warning, a question, the "already running" box, a link error), and a
// tool's window is its whole run: a stop signal then ends the process at
// once, with its line in the program's log (when one is open) and on
// stderr, the logs written out, exit code 1. A program whose main window
// has a close of its own stops this poll when that window's poll begins.
// A run that must not be cut (a file being rebuilt, a database set aside
// under another name) holds the end with a TStopSignalHold: the signal then
// waits, and ends the program once the run is over and the loop polls
// again.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include <QTimer>

namespace core::ui {

inline constexpr const char* kStopSignalBeforeMainWindowText = "Получен сигнал завершения до открытия главного окна";
inline constexpr const char* kStopSignalText = "Получен сигнал завершения";

class TStopSignalExit {
public:
    // Polls the set from now on (the event loop must run); the tag and the
    // line are those of the log. The end is the process's end unless a
    // test gives its own.
    TStopSignalExit(const sigset_t& stop, std::string tag, std::string line, std::function<void()> end = {});
    ~TStopSignalExit();
    TStopSignalExit(const TStopSignalExit&) = delete;
    TStopSignalExit& operator=(const TStopSignalExit&) = delete;

    // The main window's own poll takes the signals over.
    void Stop();
    bool Polling() const { return timer_.isActive(); }
    // Stops the poll that runs, if any: the main windows' polls call it as
    // they begin.
    static void StopRunning();

private:
    void Poll();

    sigset_t stop_;
    std::string tag_;
    std::string line_;
    std::function<void()> end_;
    QTimer timer_;
};

// While one lives, the poll leaves a stop signal pending. Main thread.
class TStopSignalHold {
public:
    TStopSignalHold();
    ~TStopSignalHold();
    TStopSignalHold(const TStopSignalHold&) = delete;
    TStopSignalHold& operator=(const TStopSignalHold&) = delete;
    static bool Held();
};

}  // namespace core::ui

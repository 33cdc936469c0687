// The pump poller: one thread per line that hands posted requests to the
// line's controllers as soon as they arrive and polls every controller's
// device in turn, so that the protocol exchanges of one line never overlap.
//
// A poller's key is the port number, plus the channel shifted left by 8
// for multiplexer channels above 3: a port and its shared channels 1..3
// share one poller, every multiplexer channel from 4 up has its own.
//
// Loop (RunOnce, then a wait of at most 100 ms for the wake event):
//   1. serve requests: pass over the controllers, Poll each that has a
//      request (then a 20 ms pause), repeat while a pass found one; then
//      QuickPoll every controller;
//   2. when 100 ms passed since the last full round: for each controller
//      serve requests again (not before the first), Poll it, pause 10 ms
//      unless it is inactive or disabled.
// So requests always go before device polling and a request waits at most
// one device exchange of another controller. Every error of a controller
// is caught here; the others go on.
//
// The lists are filled before the threads run and not changed while they
// run. Pauses and waits go through pump_wait.h, so tests drive the loop on
// their own clock (RunOnce without a thread, or a thread on test pacing).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "devices/pumps/pump_wait.h"

namespace pumps {

class TPumpControllerLocal;

// The application's emergency exit flag: pollers end at once and leave
// their controllers as they are.
void SetPumpEmergencyExit(bool value);
bool PumpEmergencyExit();

int PumpPollerKey(int portNumber, int channel);

class TPumpPoller {
public:
    explicit TPumpPoller(int key);
    // Ends the thread (terminate, then wait for it) when one runs.
    ~TPumpPoller();
    TPumpPoller(const TPumpPoller&) = delete;
    TPumpPoller& operator=(const TPumpPoller&) = delete;

    int Key() const { return key_; }
    void AddController(TPumpControllerLocal* controller);
    const std::vector<TPumpControllerLocal*>& Controllers() const { return controllers_; }

    // Starts the thread (created suspended: nothing runs before this).
    void Resume();
    void Terminate();
    // Waits for the thread to end, at most timeoutMs (-1: no limit); true
    // when it has ended or never ran.
    bool WaitFor(std::int32_t timeoutMs);
    void RaisePriority();
    // The OnRequest handler of every served controller.
    void Wake();
    bool IsStopping() const;

    // The thread's set-up and tear-down around the loop, for running the
    // poller on the caller's thread: Attach sets the wake handlers, Detach
    // disables the controllers (unless at emergency exit) and clears them.
    void Attach();
    void Detach();
    // RaisePriority was asked for (applied now or when the thread starts).
    bool HighPriority() const { return highPriority_; }
    // One pass of the loop without the wait (see the top of this file).
    void RunOnce();

private:
    void Execute();
    void ServeRequests();

    int key_;
    std::vector<TPumpControllerLocal*> controllers_;
    PumpEvent wake_{true};
    PumpEvent finished_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> highPriority_{false};
    std::thread thread_;
    std::int64_t lastRoundMs_ = 0;
    bool firstRound_ = true;
};

// The program-wide pollers.
void AddPumpToPoller(int portNumber, int channel, TPumpControllerLocal* controller);
void ResumePumpPollers();
void TerminatePumpPollers();
// True from TerminatePumpPollers until pollers are added or resumed again.
bool PumpPollersEnded();
// Waits for every poller to end within one deadline, then frees the list.
// A poller still running at the deadline is logged and left allocated (its
// thread still uses it) instead of blocking the shutdown.
void WaitPumpPollers(std::int32_t timeoutMs);
void RaisePumpPollerPriority();
std::vector<TPumpPoller*> PumpPollers();

}  // namespace pumps

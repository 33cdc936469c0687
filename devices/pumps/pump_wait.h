// The two ways pump code waits: the event a poster waits on until its
// request was processed (and the poller's wake pulse), and the pacing
// pauses of the poller and the emulator.
//
// Pacing goes through one replaceable object so that tests and benchmarks
// run the poller and the demo pumps on a clock they advance themselves: a
// test pacing moves the monotonic test clock forward instead of sleeping.
// Posting waits (RequestDone) stay on real time: they only bound how long a
// caller is kept, never what a pump does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pumps {

// A Windows-style event: auto-reset events release one waiter per Set and
// clear themselves; manual-reset ones stay set until Reset.
class PumpEvent {
public:
    explicit PumpEvent(bool autoReset = true) : autoReset_(autoReset) {}
    void Set();
    void Reset();
    // True when the event was set within timeoutMs (negative: no limit).
    bool WaitFor(std::int32_t timeoutMs);
    // Whether set now (without consuming it).
    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
    bool autoReset_;
};

class PumpPacing {
public:
    virtual ~PumpPacing() = default;
    virtual void Sleep(std::uint32_t ms) = 0;
    // Waits for the wake event at most ms; true when it was set.
    virtual bool WaitWake(PumpEvent& wake, std::uint32_t ms) = 0;
};

// The pacing in force: real sleeps and waits unless a test or benchmark
// installed its own. Returns the previous one (nullptr for the real one).
PumpPacing* SetPumpPacing(PumpPacing* pacing);
void PumpSleep(std::uint32_t ms);
bool PumpWaitWake(PumpEvent& wake, std::uint32_t ms);

}  // namespace pumps

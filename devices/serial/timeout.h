// Time-outs that drivers and state machines measure waits with, on the
// monotonic millisecond clock (milliseconds since the OS started, kept in 32
// bits as the drivers always compared them; durations stay below 2^31 ms).
//
//   not started (0) --Start(ms)--> running (1) --ms elapsed--> expired (2)
//        ^                           |  Pause: frozen where it stands
//        +----------Stop-------------+  (no resume; Start begins anew)
//
// TSimpleTimeout is for one thread; TTimeout serialises every operation on
// its own lock so that one thread may start or stop it while others poll.
// Tests move time through core::monotime::SetClockSource.
#pragma once

#include <cstdint>
#include <mutex>

namespace serial {

constexpr int kTimeoutNotStarted = 0;
constexpr int kTimeoutRunning = 1;
constexpr int kTimeoutExpired = 2;

class TSimpleTimeout {
public:
    TSimpleTimeout() = default;
    virtual ~TSimpleTimeout() = default;
    TSimpleTimeout(const TSimpleTimeout&) = delete;
    TSimpleTimeout& operator=(const TSimpleTimeout&) = delete;

    // -1 never expires; 0 is expired at once.
    void Start(std::int32_t ms);
    int GetState();
    bool GetExpired() { return GetState() == kTimeoutExpired; }
    bool IsStarted();
    bool IsPaused();
    // Freezes the state at this moment, once; nothing when not started.
    void Pause();
    void Stop();

protected:
    virtual void Lock() {}
    virtual void Unlock() {}

private:
    // Lock/Unlock around a body, Unlock also when it raises.
    template <class F>
    auto Locked(F body);

    bool started_ = false;
    bool paused_ = false;
    std::int32_t duration_ = 0;
    std::uint32_t startTime_ = 0;
    std::uint32_t pauseTime_ = 0;
};

class TTimeout : public TSimpleTimeout {
protected:
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

// The clock the time-outs read: milliseconds since the OS started, 32 bits.
std::uint32_t TimeoutClockMillis();

}  // namespace serial

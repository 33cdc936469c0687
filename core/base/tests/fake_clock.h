// The one fake monotonic clock of the tests: installed for a scope (the
// previous clock source comes back at its end), it moves only when the test
// advances it, or by a fixed step at every reading. It starts at the real
// reading, so stamps stay near real ones. Atomic, as poller and worker
// threads read it while the test moves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/time/monotime.h"

namespace core::testing {

class FakeClock {
public:
    FakeClock()
    {
        Now() = monotime::NanosSinceOsStart();
        Step() = 0;
        ReadCount() = 0;
        previous_ = monotime::SetClockSource(&Read);
    }
    ~FakeClock() { monotime::SetClockSource(previous_); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static void AdvanceMs(std::int64_t ms) { Now() += ms * 1000000; }
    static void AdvanceNanos(std::int64_t nanos) { Now() += nanos; }
    // Every later reading moves the clock on by nanos after it is taken
    // (0: the clock stands still between advances).
    static void SetStepPerRead(std::int64_t nanos) { Step() = nanos; }
    // Readings taken since the clock was installed.
    static std::int64_t Reads() { return ReadCount().load(); }
    // What the next reading gives, without taking one.
    static std::int64_t Nanos() { return Now().load(); }

private:
    static std::atomic<std::int64_t>& Now()
    {
        static std::atomic<std::int64_t> now{0};
        return now;
    }
    static std::atomic<std::int64_t>& Step()
    {
        static std::atomic<std::int64_t> step{0};
        return step;
    }
    static std::atomic<std::int64_t>& ReadCount()
    {
        static std::atomic<std::int64_t> reads{0};
        return reads;
    }
    static std::int64_t Read()
    {
        ++ReadCount();
        return Now().fetch_add(Step().load());
    }

    monotime::ClockSource previous_ = nullptr;
};

}  // namespace core::testing

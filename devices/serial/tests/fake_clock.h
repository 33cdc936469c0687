// A monotonic clock the test moves by hand, installed for one scope.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/time/monotime.h"

namespace serial::testutil {

// Replaces the monotonic clock's source with a counter that moves only through AdvanceMillis. The
// counter is set from the running clock before Read is installed, so time continues from there. It
// is static, hence shared by all instances, and atomic for readers on other threads.
class FakeClock {
public:
    FakeClock()
    {
        Now() = core::monotime::NanosSinceOsStart();
        previous_ = core::monotime::SetClockSource(&Read);
    }
    ~FakeClock() { core::monotime::SetClockSource(previous_); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void AdvanceMillis(std::int64_t ms) { Now() += ms * 1000000; }

private:
    static std::atomic<std::int64_t>& Now()
    {
        static std::atomic<std::int64_t> now{0};
        return now;
    }
    static std::int64_t Read() { return Now().load(); }

    core::monotime::ClockSource previous_ = nullptr;
};

}  // namespace serial::testutil

// The dispatcher for programs without windows (services, tools) and for
// tests: a queue of calls, a heap of timed calls and a queue of waiting
// calls, served whenever the main thread calls ProcessPending or WaitUntil.
//
// Time comes from a clock given at construction (milliseconds on any
// monotonic scale). With the default system clock, waits end by themselves
// when a timer falls due. With a clock of the test's own, nothing waits on
// real time: the test advances its clock and calls Wake, and due timers run
// on the next round. The main thread is the one that constructs the
// dispatcher.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "platform/rtl/ui_dispatcher.h"

namespace rtl {

class HeadlessDispatcher final : public UiDispatcher {
public:
    using Clock = std::function<std::int64_t()>;

    explicit HeadlessDispatcher(Clock clock = {});
    // Waiting workers are released with an exception; queued calls are lost.
    ~HeadlessDispatcher() override;

    bool InMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    std::size_t ProcessPending() override;
    bool WaitUntil(const std::function<bool()>& done, std::int32_t timeoutMs = -1) override;
    void Wake() override;

    // Timed calls not yet due (cancelled ones included until they fall due).
    std::size_t TimerCount() const;
    // Workers waiting in Invoke whose call has not started.
    std::size_t WaitingCount() const;

protected:
    void Schedule(Ticket ticket, std::int32_t delayMs) override;
    void ScheduleInvoke(WaitingCall* waiting) override;

private:
    struct Timer {
        std::int64_t dueMs;
        std::uint64_t order;  // keeps timers of one due time in posting order
        Ticket ticket;
        bool operator>(const Timer& other) const
        {
            return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
        }
    };

    std::int64_t Now() const;
    // Under mutex_: moves due timers to the ready queue.
    void CollectDueTimers(std::int64_t now);
    bool HasWorkLocked(std::int64_t now) const;
    std::size_t RunWaitingCalls();

    Clock clock_;
    bool systemClock_;
    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Ticket> ready_;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
    std::deque<WaitingCall*> waiting_;
    std::uint64_t timerOrder_ = 0;
    std::uint64_t generation_ = 0;  // moves on every post, invoke and Wake
};

}  // namespace rtl

// Serving order in one round of ProcessPending: waiting calls first (and
// again before every queued call, so a worker never waits behind a long
// queue), then the timers due at the start of the round join the end of the
// ready queue, then the calls that were ready at that moment, one at a time.
// The lock is never held while a call runs, so calls may post, cancel and
// nest further rounds.
#include "platform/rtl/headless_dispatcher.h"

#include <chrono>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {

std::int64_t SteadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HeadlessDispatcher::HeadlessDispatcher(Clock clock)
    : clock_(std::move(clock)), systemClock_(!clock_), mainThread_(std::this_thread::get_id())
{
}

HeadlessDispatcher::~HeadlessDispatcher()
{
    std::deque<WaitingCall*> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(waiting_);
        ready_.clear();
        timers_ = {};
    }
    for (WaitingCall* w : waiting)
        AbandonWaitingCall(w, std::make_exception_ptr(Exception("The UI dispatcher has shut down")));
    DropAllPending();
}

std::int64_t HeadlessDispatcher::Now() const { return systemClock_ ? SteadyMillis() : clock_(); }

void HeadlessDispatcher::Schedule(Ticket ticket, std::int32_t delayMs)
{
    {
        std::lock_guard lock(mutex_);
        if (delayMs <= 0)
            ready_.push_back(ticket);
        else
            timers_.push({Now() + delayMs, ++timerOrder_, ticket});
        ++generation_;
    }
    cv_.notify_all();
}

void HeadlessDispatcher::ScheduleInvoke(WaitingCall* waiting)
{
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(waiting);
        ++generation_;
    }
    cv_.notify_all();
}

void HeadlessDispatcher::Wake()
{
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    cv_.notify_all();
}

std::size_t HeadlessDispatcher::TimerCount() const
{
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t HeadlessDispatcher::WaitingCount() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void HeadlessDispatcher::CollectDueTimers(std::int64_t now)
{
    while (!timers_.empty() && timers_.top().dueMs <= now) {
        ready_.push_back(timers_.top().ticket);
        timers_.pop();
    }
}

bool HeadlessDispatcher::HasWorkLocked(std::int64_t now) const
{
    return !waiting_.empty() || !ready_.empty() || (!timers_.empty() && timers_.top().dueMs <= now);
}

std::size_t HeadlessDispatcher::RunWaitingCalls()
{
    std::size_t ran = 0;
    for (;;) {
        WaitingCall* waiting;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty())
                return ran;
            waiting = waiting_.front();
            waiting_.pop_front();
        }
        RunWaitingCall(waiting);
        ++ran;
    }
}

std::size_t HeadlessDispatcher::ProcessPending()
{
    if (!InMainThread())
        throw Exception("ProcessPending called outside the main thread");
    std::size_t ran = RunWaitingCalls();
    std::size_t budget;
    {
        std::lock_guard lock(mutex_);
        CollectDueTimers(Now());
        budget = ready_.size();
    }
    while (budget > 0) {
        Ticket ticket;
        {
            std::lock_guard lock(mutex_);
            if (ready_.empty())
                break;  // a nested round took them
            ticket = ready_.front();
            ready_.pop_front();
        }
        --budget;
        if (RunTicket(ticket))
            ++ran;
        ran += RunWaitingCalls();
    }
    return ran;
}

bool HeadlessDispatcher::WaitUntil(const std::function<bool()>& done, std::int32_t timeoutMs)
{
    const bool main = InMainThread();
    const bool limited = timeoutMs >= 0;
    const std::int64_t deadline = limited ? Now() + timeoutMs : 0;
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = generation_;
        }
        if (main)
            ProcessPending();
        if (done())
            return true;

        std::unique_lock lock(mutex_);
        const std::int64_t now = Now();
        if (main && HasWorkLocked(now))
            continue;
        if (limited && now >= deadline)
            return false;
        if (generation_ != seen)
            continue;  // something arrived while done() was looked at
        if (!systemClock_) {
            // The test's clock moves only by the test's hand, which then wakes us.
            cv_.wait(lock, [&] { return generation_ != seen; });
            continue;
        }
        std::int64_t until = limited ? deadline : INT64_MAX;
        if (main && !timers_.empty() && timers_.top().dueMs < until)
            until = timers_.top().dueMs;
        if (until == INT64_MAX)
            cv_.wait(lock, [&] { return generation_ != seen; });
        else
            cv_.wait_for(lock, std::chrono::milliseconds(until - now), [&] { return generation_ != seen; });
    }
}

}  // namespace rtl

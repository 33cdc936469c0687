// Events and pacing of the pump code; see the header.
#include "devices/pumps/pump_wait.h"

#include <atomic>
#include <chrono>

#include "core/base/convert/base_helpers.h"

namespace pumps {

namespace {
// Null means real time: PumpSleep and PumpWaitWake then use the real clock. The pointer isn't
// owned, so an installed object must outlive every call that has already loaded it.
std::atomic<PumpPacing*> g_pacing{nullptr};
}

void PumpEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    if (autoReset_) cv_.notify_one();
    else cv_.notify_all();
}

void PumpEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool PumpEvent::WaitFor(std::int32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting on the flag, not on the notification, means a Set made before the wait isn't lost
    // and a spurious wakeup doesn't count.
    const auto ready = [&] { return set_; };
    bool signalled;
    if (timeoutMs < 0) {
        cv_.wait(lock, ready);
        signalled = true;
    } else {
        signalled = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // Still under the lock, so two waiters can't both consume one Set.
    if (signalled && autoReset_) set_ = false;
    return signalled;
}

bool PumpEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

PumpPacing* SetPumpPacing(PumpPacing* pacing)
{
    return g_pacing.exchange(pacing);
}

void PumpSleep(std::uint32_t ms)
{
    if (PumpPacing* p = g_pacing.load()) p->Sleep(ms);
    else core::Sleep(ms);
}

bool PumpWaitWake(PumpEvent& wake, std::uint32_t ms)
{
    if (PumpPacing* p = g_pacing.load()) return p->WaitWake(wake, ms);
    return wake.WaitFor(static_cast<std::int32_t>(ms));
}

}  // namespace pumps

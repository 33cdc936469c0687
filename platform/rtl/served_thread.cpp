/*
 * Runs a body on its own thread and announces its end through both a condition variable and a
 * dispatcher wake, so that WaitFinished can block or keep serving according to the calling thread.
 */
#include "platform/rtl/served_thread.h"

#include <chrono>
#include <utility>

#include "platform/rtl/ui_dispatcher.h"

namespace rtl {

TServedThread::~TServedThread() { Join(); }

void TServedThread::Start(std::function<void()> body)
{
    // Cleared before the thread exists, so a wait straight after Start cannot mistake the initial
    // or previous true for this body's end.
    finished_ = false;
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        {
            // Without the mutex, the flag and notification could fall between a waiter's test and
            // its sleep, and an unlimited wait would never end.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        ended_.notify_all();
        if (UiDispatcher* dispatcher = UiDispatcherOrNull()) dispatcher->Wake();
    });
}

bool TServedThread::WaitFinished(std::int32_t waitMs)
{
    if (!thread_.joinable() || finished_) return true;
    UiDispatcher* dispatcher = UiDispatcherOrNull();
    if (dispatcher && dispatcher->InMainThread())
        return dispatcher->WaitUntil([this] { return finished_.load(); }, waitMs);
    std::unique_lock<std::mutex> lock(mutex_);
    if (waitMs < 0) {
        ended_.wait(lock, [this] { return finished_.load(); });
        return true;
    }
    return ended_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return finished_.load(); });
}

void TServedThread::Join()
{
    if (!thread_.joinable()) return;
    // The worker itself cannot wait for its own end: the join refuses it
    // (std::system_error), as a plain thread's does.
    if (thread_.get_id() != std::this_thread::get_id()) WaitFinished(-1);
    thread_.join();
}

}  // namespace rtl

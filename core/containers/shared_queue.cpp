// The list-form shared queue. The event of the original is a flag beside a
// condition variable, so a spurious wake-up of the condition variable is
// never mistaken for a push.
#include "core/containers/shared_queue.h"

#include <chrono>

namespace core {

// Producers add at either end of one deque, and consumers take from the head with Pop or from
// anywhere with Extract. The list and the flag change under the same mutex, which ties a push to
// the waiting Pop it should wake.
void TSharedQueue::Push(void* item)
{
    {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        signalled_ = true;
    }
    event_.notify_all();
}

void TSharedQueue::PushFront(void* item)
{
    {
        std::lock_guard lock(mutex_);
        items_.push_front(item);
        signalled_ = true;
    }
    event_.notify_all();
}

void* TSharedQueue::Pop(std::int32_t timeoutMs)
{
    const bool forever = timeoutMs < 0;
    // Fixed before the lock is taken, so time spent waiting for the mutex counts against the
    // time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    std::unique_lock lock(mutex_);
    for (bool firstPass = true;; firstPass = false) {
        if (!items_.empty()) {
            void* item = items_.front();
            items_.pop_front();
            return item;
        }
        // A 500 ms Pop woken after 100 ms by an item another consumer then took ends here with
        // null; only a negative time-out goes round again.
        if (!firstPass && !forever)
            return nullptr;
        // Cleared while the lock is held and the list is known to be empty, so a later push sets
        // it again and its wake-up cannot be lost.
        signalled_ = false;
        if (timeoutMs == 0)
            return nullptr;
        if (forever)
            event_.wait(lock, [this] { return signalled_; });
        else if (!event_.wait_until(lock, deadline, [this] { return signalled_; }))
            return nullptr;
    }
}

void* TSharedQueue::Extract(const TExtractPredicate& predicate, void* data)
{
    std::lock_guard lock(mutex_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (predicate(*it, data)) {
            void* item = *it;
            items_.erase(it);
            return item;
        }
    }
    return nullptr;
}

bool TSharedQueue::IsEmpty() const
{
    std::lock_guard lock(mutex_);
    return items_.empty();
}

std::int32_t TSharedQueue::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(items_.size());
}

}  // namespace core

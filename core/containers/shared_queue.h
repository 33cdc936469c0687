// TSharedQueue: a pointer queue between threads with a blocking pop and
// insertion at either end. The fiscal register worker takes its register
// transactions from one; PushFront lets an urgent transaction overtake.
//
// What a reader must know before changing this:
//  1. The queue does not own its items; destroying it frees nothing else.
//  2. Pop with a positive time-out waits at most once: a wake-up that finds
//     the queue empty again (another consumer was quicker) returns null
//     rather than waiting out the rest of the time. Callers loop.
//  3. The lock is held only around list operations and Extract's predicate;
//     a predicate must not touch the queue.
//  4. The wake-up flag works as a manual-reset event: set by every push,
//     cleared by a pop that is about to wait.
//
// The ring-buffer queues with a close operation (basic_shared_queue.h) are
// a different family that happens to share a class name.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace core {

class TSharedQueue {
public:
    using TExtractPredicate = std::function<bool(void* item, void* data)>;

    TSharedQueue() = default;
    TSharedQueue(const TSharedQueue&) = delete;
    TSharedQueue& operator=(const TSharedQueue&) = delete;

    void Push(void* item);
    void PushFront(void* item);
    // The head item, or null: timeout 0 does not wait, a negative one waits
    // until an item comes, a positive one waits once up to that many ms.
    void* Pop(std::int32_t timeoutMs);
    // Removes and returns the first item (from the head) the predicate
    // accepts; null when none does.
    void* Extract(const TExtractPredicate& predicate, void* data);

    bool IsEmpty() const;
    std::int32_t Count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable event_;
    bool signalled_ = false;
    std::deque<void*> items_;
};

}  // namespace core

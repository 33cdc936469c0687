// The ring queue. The event of the original (set when the queue goes from
// empty to one item and on close, reset when it empties) is the condition
// "count > 0 or closed" of a condition variable; Close waits on a second
// condition variable for the waiting threads to leave instead of polling.
#include "core/containers/basic_shared_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/base/time/monotime.h"

namespace core {

namespace {

// Stands for the empty text: any fixed non-null address that no heap copy
// can have.
const char kEmptyTextMarker = 0;
void* EmptyMarker() { return const_cast<char*>(&kEmptyTextMarker); }

// Waits shorter than this are never started.
constexpr std::int32_t kShortestWaitMs = 5;

}  // namespace

TBasicSharedQueue::TBasicSharedQueue(std::int32_t capacity) : ring_(static_cast<size_t>(std::max(capacity, 4)))
{
}

TBasicSharedQueue::~TBasicSharedQueue() { Close(); }

bool TBasicSharedQueue::Put(void* item)
{
    if (item == nullptr)
        throw rtl::Exception("can not add nil pointers to shared queue");
    bool becameNonEmpty;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            throw EClosedQueue("The queue is closed");
        const std::int32_t length = static_cast<std::int32_t>(ring_.size());
        if (count_ == length) {
            ring_.resize(static_cast<size_t>(length) * 2);
            // The full ring wrapped when the head is not at 0: the items at
            // 0 .. head-1 follow the old end, so they move just behind it.
            const std::int32_t wrapped = head_ + count_ - length;
            if (wrapped > 0)
                std::copy(ring_.begin(), ring_.begin() + wrapped, ring_.begin() + length);
        }
        ring_[static_cast<size_t>((head_ + count_) % static_cast<std::int32_t>(ring_.size()))] = item;
        ++count_;
        becameNonEmpty = count_ == 1;
    }
    if (becameNonEmpty)
        event_.notify_all();
    return true;
}

void* TBasicSharedQueue::Get(std::int32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return nullptr;
    const std::int64_t deadline = timeoutMs < 0 ? monotime::kNever : monotime::AfterMillis(timeoutMs);
    for (;;) {
        if (closed_)
            return nullptr;
        if (count_ > 0) {
            void* item = ring_[static_cast<size_t>(head_)];
            --count_;
            if (count_ == 0)
                head_ = 0;
            else
                head_ = (head_ + 1) % static_cast<std::int32_t>(ring_.size());
            return item;
        }
        const std::int32_t left =
            deadline == monotime::kNever ? 2147483647 : monotime::MillisRemainsInt(deadline);
        if (left < kShortestWaitMs)
            return nullptr;
        ++waiting_;
        const bool signalled = event_.wait_for(lock, std::chrono::milliseconds(left),
                                               [this] { return count_ > 0 || closed_; });
        --waiting_;
        if (waiting_ == 0)
            left_.notify_all();
        if (!signalled || closed_)
            return nullptr;
    }
}

void TBasicSharedQueue::Close()
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return;
    closed_ = true;
    event_.notify_all();
    left_.wait(lock, [this] { return waiting_ == 0; });
}

void TBasicSharedQueue::Clear(bool freeItems)
{
    std::lock_guard lock(mutex_);
    if (freeItems) {
        const std::int32_t length = static_cast<std::int32_t>(ring_.size());
        for (std::int32_t i = 0; i < count_; ++i)
            FreeItem(ring_[static_cast<size_t>((head_ + i) % length)]);
    }
    count_ = 0;
    head_ = 0;
}

bool TBasicSharedQueue::Closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

std::int32_t TBasicSharedQueue::Count() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

std::int32_t TBasicSharedQueue::Capacity() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(ring_.size());
}

std::int32_t TBasicSharedQueue::WaitingCount() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

void TBasicSharedQueue::FreeItem(void* item) { std::free(item); }

// ---- Texts ----

TStrSharedQueue::~TStrSharedQueue()
{
    Close();
    Clear(true);
}

bool TStrSharedQueue::PutStr(std::string_view text)
{
    if (text.empty())
        return Put(EmptyMarker());
    auto* copy = new std::string(text);
    try {
        return Put(copy);
    } catch (...) {
        delete copy;
        throw;
    }
}

bool TStrSharedQueue::GetStr(std::string& text, std::int32_t timeoutMs)
{
    text.clear();
    void* item = Get(timeoutMs);
    if (item == nullptr)
        return false;
    if (item != EmptyMarker()) {
        auto* copy = static_cast<std::string*>(item);
        text = std::move(*copy);
        delete copy;
    }
    return true;
}

void TStrSharedQueue::FreeItem(void* item)
{
    if (item != EmptyMarker())
        delete static_cast<std::string*>(item);
}

}  // namespace core

// The publisher's two tables, each under its own lock: the subscribers and
// the undelivered messages (an array with head and tail, compacted or
// doubled only when the tail reaches its end). Delivery takes snapshots and
// calls handlers with no lock held.
#include "core/containers/publisher.h"

#include <algorithm>

#include "core/base/runtime/main_thread_calls.h"
#include "platform/rtl/exceptions.h"

namespace core {

// Publishing stores a pointer in the message array and then starts the delivery loop, directly in
// the UI thread or through a deferred call from another one. The loop removes one message from the
// head, offers it to the subscribers listed at that moment and releases it when the publisher owns
// it. Each step takes one of the two locks briefly and lets it go before the next, so the locks
// never nest.
TBasicPublisher::TBasicPublisher(bool ownsMessages, std::int32_t capacity, TMessageDeleter deleter)
    : ownsMessages_(ownsMessages), deleter_(deleter), messages_(static_cast<size_t>(std::max(capacity, 4)))
{
}

TBasicPublisher::~TBasicPublisher()
{
    if (ownsMessages_ && deleter_ != nullptr) {
        std::lock_guard lock(messagesLock_);
        // Entries below head_ were already taken by Deliver, which frees them itself; starting at
        // 0 would free them twice.
        for (std::int32_t i = head_; i < tail_; ++i)
            deleter_(messages_[static_cast<size_t>(i)]);
    }
}

void TBasicPublisher::SubscribeRaw(const void* subscriber, TRawHandler handler)
{
    std::lock_guard lock(subscribersLock_);
    for (const auto& s : subscribers_)
        if (s->object == subscriber)
            throw rtl::Exception("already subscribed");
    subscribers_.push_back(std::make_shared<const Subscriber>(Subscriber{subscriber, std::move(handler)}));
}

void TBasicPublisher::Unsubscribe(const void* subscriber)
{
    std::shared_ptr<const Subscriber> released;  // its handler dies outside the lock
    std::lock_guard lock(subscribersLock_);
    auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                           [subscriber](const auto& s) { return s->object == subscriber; });
    if (it == subscribers_.end())
        return;
    // Destroying a handler can run destructors of whatever it captured; if one of them called back
    // into this publisher under the lock, the non-recursive mutex would deadlock.
    released = std::move(*it);
    subscribers_.erase(it);
}

void TBasicPublisher::UnsubscribeFrom(TBasicPublisher* publisher, const void* subscriber)
{
    if (publisher != nullptr)
        publisher->Unsubscribe(subscriber);
}

bool TBasicPublisher::IsSubscribed(const void* subscriber) const
{
    std::lock_guard lock(subscribersLock_);
    return std::any_of(subscribers_.begin(), subscribers_.end(),
                       [subscriber](const auto& s) { return s->object == subscriber; });
}

std::int32_t TBasicPublisher::SubscriberCount() const
{
    std::lock_guard lock(subscribersLock_);
    return static_cast<std::int32_t>(subscribers_.size());
}

std::int32_t TBasicPublisher::UndeliveredCount() const
{
    std::lock_guard lock(messagesLock_);
    return tail_ - head_;
}

void TBasicPublisher::PublishRaw(void* message)
{
    {
        std::lock_guard lock(messagesLock_);
        // An emptied array starts again at 0, so light traffic keeps reusing the first entries
        // without compacting or growing.
        if (head_ == tail_)
            head_ = tail_ = 0;
        if (tail_ == static_cast<std::int32_t>(messages_.size())) {
            if (head_ > 0) {
                // With 4 entries, head_ 3 and tail_ 4, the one waiting message moves to entry 0
                // and the new one goes to entry 1. The target lies before the source, so a forward
                // copy handles the overlap.
                std::copy(messages_.begin() + head_, messages_.begin() + tail_, messages_.begin());
                tail_ -= head_;
                head_ = 0;
            } else {
                messages_.resize(messages_.size() * 2);
            }
        }
        messages_[static_cast<size_t>(tail_)] = message;
        ++tail_;
    }
    // Outside the lock scope, because Deliver locks messagesLock_ again through TakeNextMessage.
    if (rtl::InUiThread())
        Deliver();
    else
        DeferInUI(lifetime_, 0, [this] { Deliver(); });
}

void* TBasicPublisher::TakeNextMessage()
{
    std::lock_guard lock(messagesLock_);
    if (head_ == tail_)
        return nullptr;
    return messages_[static_cast<size_t>(head_++)];
}

void TBasicPublisher::Deliver()
{
    if (delivering_)
        return;
    delivering_ = true;
    // Resets the flag on every way out, even when copying the snapshot throws; left set, it would
    // make each later Deliver return at once.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{delivering_};

    while (void* message = TakeNextMessage()) {
        struct FreeMessage {
            const TBasicPublisher& owner;
            void* message;
            ~FreeMessage()
            {
                if (owner.ownsMessages_ && owner.deleter_ != nullptr)
                    owner.deleter_(message);
            }
        } freeMessage{*this, message};

        // The shared pointers keep a handler alive while it runs, even if it unsubscribes itself.
        std::vector<std::shared_ptr<const Subscriber>> snapshot;
        {
            std::lock_guard lock(subscribersLock_);
            snapshot = subscribers_;
        }
        for (const auto& s : snapshot) {
            bool stillSubscribed;
            {
                std::lock_guard lock(subscribersLock_);
                // Compares entries, not object addresses: an object that unsubscribes and
                // subscribes again during this message has a new entry and does not match the old
                // one.
                stillSubscribed = std::find(subscribers_.begin(), subscribers_.end(), s) != subscribers_.end();
            }
            if (!stillSubscribed)
                continue;
            try {
                s->handler(message);
            } catch (...) {
                // A subscriber's failure is its own; the others still hear.
            }
        }
    }
}

}  // namespace core

// TPublisher: a publish/subscribe hub that queues published objects from any
// thread and delivers each, in publishing order, to every subscriber in the
// main thread. The fiscal register events and the card transaction events
// derive from it; windows subscribe a handler under their own address.
//
// What a reader must know before changing this:
//  1. Publish in the main thread delivers at once; elsewhere it queues a
//     delivery for the main thread. A delivery already running (a handler
//     published) picks new messages up itself: one message at a time, the
//     new one after the current one, to all subscribers.
//  2. Handlers run without any lock held, so they may publish, subscribe or
//     unsubscribe. An object unsubscribed during a delivery gets no further
//     calls, not even for the message being delivered; one that subscribes
//     during a delivery gets the next messages only.
//  3. A handler's exception is dropped and delivery goes on.
//  4. A publisher that owns its messages frees each exactly once, after
//     every subscriber saw it, and frees undelivered ones when destroyed.
//  5. A delivery queued for the main thread is tied to the publisher's
//     lifetime: destroying the publisher first drops it rather than running
//     it on freed memory.
//  6. Subscribers are kept in subscription order, which is delivery order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/ui_dispatcher.h"

namespace core {

class TBasicPublisher {
public:
    using TRawHandler = std::function<void(void* message)>;
    using TMessageDeleter = void (*)(void* message);

    // The message array starts at max(capacity, 4) entries; deleter frees
    // messages when ownsMessages is set.
    TBasicPublisher(bool ownsMessages, std::int32_t capacity, TMessageDeleter deleter);
    virtual ~TBasicPublisher();
    TBasicPublisher(const TBasicPublisher&) = delete;
    TBasicPublisher& operator=(const TBasicPublisher&) = delete;

    // Main thread: delivers every undelivered message.
    virtual void Deliver();
    // Nothing when the object is not subscribed.
    virtual void Unsubscribe(const void* subscriber);
    // Accepts a null publisher, as a window's destructor may meet one.
    static void UnsubscribeFrom(TBasicPublisher* publisher, const void* subscriber);

    bool OwnsMessages() const { return ownsMessages_; }
    bool IsSubscribed(const void* subscriber) const;
    std::int32_t SubscriberCount() const;
    std::int32_t UndeliveredCount() const;

protected:
    // "already subscribed" when the object has a handler.
    void SubscribeRaw(const void* subscriber, TRawHandler handler);
    void PublishRaw(void* message);

private:
    struct Subscriber {
        const void* object;
        TRawHandler handler;
    };

    void* TakeNextMessage();

    const bool ownsMessages_;
    const TMessageDeleter deleter_;
    rtl::PostTarget lifetime_;

    mutable std::mutex subscribersLock_;
    std::vector<std::shared_ptr<const Subscriber>> subscribers_;

    mutable std::mutex messagesLock_;
    std::vector<void*> messages_;
    std::int32_t head_ = 0;
    std::int32_t tail_ = 0;

    bool delivering_ = false;  // main thread only
};

// Messages of one class (a base class of the events with a virtual
// destructor, when the publisher owns them).
template <class TMessage>
class TPublisher : public TBasicPublisher {
public:
    using THandler = std::function<void(TMessage* message)>;

    TPublisher(bool ownsMessages, std::int32_t capacity)
        : TBasicPublisher(ownsMessages, capacity, [](void* m) { delete static_cast<TMessage*>(m); })
    {
    }

    virtual void Subscribe(const void* subscriber, THandler handler)
    {
        SubscribeRaw(subscriber, [handler = std::move(handler)](void* m) { handler(static_cast<TMessage*>(m)); });
    }
    virtual void Publish(TMessage* message) { PublishRaw(message); }
};

}  // namespace core

// Messages between windows and threads, delivered in the main thread: the
// notices one window used to post to another become a code with a payload
// that any thread publishes and every subscriber of that code receives in
// the main thread, in publishing order. Each dispatcher owns one publisher.
//
// What a reader must know before changing this:
//  1. Publish never calls a handler directly, not even in the main thread:
//     the message is queued through the dispatcher, so a handler never runs
//     inside the publisher's caller.
//  2. Handlers run outside the lock, so they may publish, subscribe and
//     unsubscribe. Whoever unsubscribes during a delivery gets no further
//     calls, not even for the message being delivered; whoever subscribes
//     during one gets the next messages only.
//  3. A handler's exception goes to the dispatcher's exception handler and
//     delivery goes on with the next subscriber.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rtl {

class UiDispatcher;

struct UiMessage {
    std::int32_t code = 0;
    std::any data;
};

class UiPublisher {
public:
    using Handler = std::function<void(const UiMessage&)>;
    using SubscriptionId = std::uint64_t;

    explicit UiPublisher(UiDispatcher& dispatcher) : dispatcher_(dispatcher) {}
    UiPublisher(const UiPublisher&) = delete;
    UiPublisher& operator=(const UiPublisher&) = delete;

    // Any thread. The identifier is never 0.
    SubscriptionId Subscribe(std::int32_t code, Handler handler);
    // Nothing when the subscription is gone already.
    void Unsubscribe(SubscriptionId id);
    std::size_t SubscriberCount(std::int32_t code) const;

    // Any thread: queues the message for delivery in the main thread.
    void Publish(UiMessage message);

private:
    struct Subscription {
        SubscriptionId id;
        std::int32_t code;
        std::shared_ptr<const Handler> handler;
    };

    void Deliver(const UiMessage& message);

    UiDispatcher& dispatcher_;
    mutable std::mutex mutex_;
    std::vector<Subscription> subscriptions_;
    SubscriptionId lastId_ = 0;
};

}  // namespace rtl

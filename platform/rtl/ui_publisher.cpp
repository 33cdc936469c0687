// Delivery of published messages: each message is one queued dispatcher
// call, so messages keep their publishing order among themselves and among
// the other calls posted from the same thread.
#include "platform/rtl/ui_publisher.h"

#include <algorithm>

#include "platform/rtl/ui_dispatcher.h"

namespace rtl {

UiPublisher::SubscriptionId UiPublisher::Subscribe(std::int32_t code, Handler handler)
{
    std::lock_guard lock(mutex_);
    const SubscriptionId id = ++lastId_;
    subscriptions_.push_back({id, code, std::make_shared<const Handler>(std::move(handler))});
    return id;
}

void UiPublisher::Unsubscribe(SubscriptionId id)
{
    std::shared_ptr<const Handler> released;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                           [id](const Subscription& s) { return s.id == id; });
    if (it == subscriptions_.end())
        return;
    released = std::move(it->handler);
    subscriptions_.erase(it);
}

std::size_t UiPublisher::SubscriberCount(std::int32_t code) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(subscriptions_.begin(), subscriptions_.end(),
                                                  [code](const Subscription& s) { return s.code == code; }));
}

void UiPublisher::Publish(UiMessage message)
{
    dispatcher_.Post([this, message = std::move(message)] { Deliver(message); });
}

void UiPublisher::Deliver(const UiMessage& message)
{
    std::vector<Subscription> snapshot;
    {
        std::lock_guard lock(mutex_);
        for (const Subscription& s : subscriptions_)
            if (s.code == message.code)
                snapshot.push_back(s);
    }
    for (const Subscription& s : snapshot) {
        bool stillSubscribed;
        {
            std::lock_guard lock(mutex_);
            stillSubscribed = std::any_of(subscriptions_.begin(), subscriptions_.end(),
                                          [&](const Subscription& current) { return current.id == s.id; });
        }
        if (!stillSubscribed)
            continue;
        try {
            (*s.handler)(message);
        } catch (...) {
            dispatcher_.ReportException(std::current_exception());
        }
    }
}

}  // namespace rtl

// The publisher over a headless dispatcher: delivery in the main thread,
// messages published inside handlers, subscriber changes during a delivery,
// failing handlers, message ownership, and a publisher destroyed while a
// delivery is still queued for it.
#include "core/containers/publisher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

struct Event {
    static inline int freed = 0;
    static inline std::vector<int> freedOrder;
    explicit Event(int n) : number(n) {}
    virtual ~Event()
    {
        ++freed;
        freedOrder.push_back(number);
    }
    int number;
};

using Publisher = core::TPublisher<Event>;

class PublisherTest : public ::testing::Test {
protected:
    PublisherTest()
    {
        previous = rtl::SetUiDispatcher(&dispatcher);
        Event::freed = 0;
        Event::freedOrder.clear();
    }
    ~PublisherTest() override { rtl::SetUiDispatcher(previous); }

    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
};

TEST_F(PublisherTest, MessageFromAWorkerIsDeliveredLaterInTheMainThread)
{
    Publisher publisher(false, 32);
    Event e1(1), e2(2);
    std::vector<int> got;
    std::vector<std::thread::id> threads;
    int subscriber = 0;
    publisher.Subscribe(&subscriber, [&](Event* e) {
        got.push_back(e->number);
        threads.push_back(std::this_thread::get_id());
    });
    std::thread([&] {
        publisher.Publish(&e1);
        publisher.Publish(&e2);
    }).join();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(publisher.UndeliveredCount(), 2);
    dispatcher.ProcessPending();
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(publisher.UndeliveredCount(), 0);
}

TEST_F(PublisherTest, MessageFromTheMainThreadIsDeliveredAtOnce)
{
    Publisher publisher(false, 4);
    Event e(5);
    int got = 0;
    int subscriber = 0;
    publisher.Subscribe(&subscriber, [&](Event* m) { got = m->number; });
    publisher.Publish(&e);
    EXPECT_EQ(got, 5);
}

TEST_F(PublisherTest, MessagePublishedInsideAHandlerFollowsTheCurrentOneToEverySubscriber)
{
    Publisher publisher(true, 4);
    std::string log;
    int a = 0, b = 0;
    publisher.Subscribe(&a, [&](Event* m) {
        log += "a" + std::to_string(m->number);
        if (m->number < 3)
            publisher.Publish(new Event(m->number + 1));
    });
    publisher.Subscribe(&b, [&](Event* m) { log += "b" + std::to_string(m->number); });
    publisher.Publish(new Event(1));
    EXPECT_EQ(log, "a1b1a2b2a3b3");
    EXPECT_EQ(Event::freed, 3);
}

TEST_F(PublisherTest, ManyMessagesFromHandlersReuseAndGrowTheQueue)
{
    // Capacity 4: a handler that publishes two messages per message makes
    // the tail reach the end with a head above 0 (compaction) and with the
    // head at 0 (doubling); order must survive both.
    Publisher publisher(true, 4);
    std::vector<int> got;
    int subscriber = 0;
    publisher.Subscribe(&subscriber, [&](Event* m) {
        got.push_back(m->number);
        if (m->number < 8) {
            publisher.Publish(new Event(m->number * 2));
            publisher.Publish(new Event(m->number * 2 + 1));
        }
    });
    publisher.Publish(new Event(1));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Event::freed, 15);
}

TEST_F(PublisherTest, SubscribingTheSameObjectTwiceIsRefused)
{
    Publisher publisher(false, 4);
    int subscriber = 0;
    publisher.Subscribe(&subscriber, [](Event*) {});
    try {
        publisher.Subscribe(&subscriber, [](Event*) {});
        FAIL() << "second subscription accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "already subscribed");
    }
    EXPECT_EQ(publisher.SubscriberCount(), 1);
}

TEST_F(PublisherTest, SubscriberChangesDuringADelivery)
{
    Publisher publisher(false, 4);
    Event e1(1), e2(2);
    std::string log;
    int a = 0, b = 0, c = 0, late = 0;
    publisher.Subscribe(&a, [&](Event* m) {
        log += "a" + std::to_string(m->number);
        if (m->number == 1) {
            publisher.Unsubscribe(&b);
            publisher.Subscribe(&late, [&](Event* n) { log += "L" + std::to_string(n->number); });
        }
    });
    publisher.Subscribe(&b, [&](Event* m) { log += "b" + std::to_string(m->number); });
    publisher.Subscribe(&c, [&](Event*) { throw rtl::Exception("subscriber failed"); });
    std::thread([&] {
        publisher.Publish(&e1);
        publisher.Publish(&e2);
    }).join();
    EXPECT_NO_THROW(dispatcher.ProcessPending());
    // b left during message 1 and missed it; late joined and gets only
    // message 2; the failing subscriber stopped nobody.
    EXPECT_EQ(log, "a1a2L2");
}

TEST_F(PublisherTest, SubscriberThatUnsubscribesItselfHearsNoMore)
{
    Publisher publisher(false, 4);
    Event e1(1), e2(2);
    int calls = 0;
    int self = 0;
    publisher.Subscribe(&self, [&](Event*) {
        ++calls;
        publisher.Unsubscribe(&self);
    });
    publisher.Publish(&e1);
    publisher.Publish(&e2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(publisher.IsSubscribed(&self));
    publisher.Unsubscribe(&self);  // not subscribed: nothing
    core::TBasicPublisher::UnsubscribeFrom(nullptr, &self);
}

TEST_F(PublisherTest, OwnedMessageIsFreedOnceAfterEverySubscriberSawIt)
{
    Publisher publisher(true, 4);
    std::vector<std::string> log;
    int a = 0, b = 0;
    publisher.Subscribe(&a, [&](Event* m) {
        log.push_back("a saw " + std::to_string(m->number) + " freed " + std::to_string(Event::freed));
    });
    publisher.Subscribe(&b, [&](Event* m) {
        log.push_back("b saw " + std::to_string(m->number) + " freed " + std::to_string(Event::freed));
        throw rtl::Exception("interrupts nothing");
    });
    publisher.Publish(new Event(1));
    EXPECT_EQ(log, (std::vector<std::string>{"a saw 1 freed 0", "b saw 1 freed 0"}));
    EXPECT_EQ(Event::freed, 1);
}

TEST_F(PublisherTest, DestroyingAnOwningPublisherFreesUndeliveredMessages)
{
    {
        Publisher publisher(true, 4);
        std::thread([&] {
            publisher.Publish(new Event(1));
            publisher.Publish(new Event(2));
        }).join();
        EXPECT_EQ(Event::freed, 0);
    }
    EXPECT_EQ(Event::freedOrder, (std::vector<int>{1, 2}));
    // Regression: the delivery queued for the destroyed publisher must not
    // run on freed memory.
    EXPECT_NO_THROW(dispatcher.ProcessPending());
    EXPECT_EQ(Event::freed, 2);
}

TEST_F(PublisherTest, NonOwningPublisherLeavesMessagesAlone)
{
    Event kept(1);
    {
        Publisher publisher(false, 4);
        int s = 0;
        publisher.Subscribe(&s, [](Event*) {});
        publisher.Publish(&kept);
        std::thread([&] { publisher.Publish(&kept); }).join();
    }
    dispatcher.ProcessPending();
    EXPECT_EQ(Event::freed, 0);
}

}  // namespace

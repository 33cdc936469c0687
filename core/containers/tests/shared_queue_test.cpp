// The list-form shared queue: pops with and without waiting, insertion at
// either end, extraction by predicate, and many threads on one queue.
#include "core/containers/shared_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using core::TSharedQueue;

int g_items[16];
void* Item(int i) { return &g_items[i]; }
int IndexOf(void* p) { return p == nullptr ? -1 : static_cast<int>(static_cast<int*>(p) - g_items); }

std::vector<int> Drain(TSharedQueue& q)
{
    std::vector<int> out;
    while (void* p = q.Pop(0))
        out.push_back(IndexOf(p));
    return out;
}

TEST(TSharedQueue, PopWithoutWaitingOnAnEmptyQueueReturnsNull)
{
    TSharedQueue q;
    EXPECT_EQ(q.Pop(0), nullptr);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.Count(), 0);
}

TEST(TSharedQueue, PushAndPushFrontDecideTheOrder)
{
    struct Case {
        const char* name;
        const char* script;  // 'p' n: Push(n), 'f' n: PushFront(n)
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"pushes come out in order", "p1p2p3", {1, 2, 3}},
        {"push front makes the next item", "p1p2f3", {3, 1, 2}},
        {"push front on an empty queue", "f4p5", {4, 5}},
        {"two push fronts, the later one first", "p1f2f3", {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSharedQueue q;
        for (const char* s = c.script; *s; s += 2) {
            const int n = s[1] - '0';
            if (s[0] == 'p')
                q.Push(Item(n));
            else
                q.PushFront(Item(n));
        }
        EXPECT_EQ(q.Count(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Drain(q), c.expected);
        EXPECT_TRUE(q.IsEmpty());
    }
}

TEST(TSharedQueue, ExtractTakesTheFirstAcceptedItemFromTheHead)
{
    struct Case {
        const char* name;
        int wanted;  // accept items with this index or above; 99 accepts none
        int expectedItem;
        std::vector<int> expectedRest;
    };
    const Case cases[] = {
        {"accepts nothing: null, queue unchanged", 99, -1, {1, 5, 2, 7}},
        {"first match from the head", 5, 5, {1, 2, 7}},
        {"head itself", 0, 1, {5, 2, 7}},
        {"last item", 7, 7, {1, 5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSharedQueue q;
        for (int n : {1, 5, 2, 7})
            q.Push(Item(n));
        int threshold = c.wanted;
        void* got = q.Extract([](void* item, void* data) { return IndexOf(item) >= *static_cast<int*>(data); },
                              &threshold);
        EXPECT_EQ(IndexOf(got), c.expectedItem);
        EXPECT_EQ(Drain(q), c.expectedRest);
    }
}

TEST(TSharedQueue, PopWithTimeOutOnAnEmptyQueueGivesUp)
{
    TSharedQueue q;
    EXPECT_EQ(q.Pop(20), nullptr);
}

TEST(TSharedQueue, WaitingPopsReturnTheItemPushedByAnotherThread)
{
    struct Case {
        const char* name;
        std::int32_t timeoutMs;
    };
    const Case cases[] = {
        {"wait until an item comes", -1},
        {"wait with a long time-out", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSharedQueue q;
        void* got = nullptr;
        std::thread consumer([&] { got = q.Pop(c.timeoutMs); });
        q.Push(Item(3));
        consumer.join();
        EXPECT_EQ(got, Item(3));
        EXPECT_TRUE(q.IsEmpty());
    }
}

TEST(TSharedQueue, ManyProducersAndConsumersDeliverEveryItemOnce)
{
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 500;
    constexpr int kConsumers = 3;
    TSharedQueue q;
    std::vector<std::vector<std::intptr_t>> taken(kConsumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                void* p = q.Pop(-1);
                const auto v = reinterpret_cast<std::intptr_t>(p);
                if (v < 0)
                    return;  // a stop marker
                taken[c].push_back(v);
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 1; i <= kPerProducer; ++i)
                q.Push(reinterpret_cast<void*>(static_cast<std::intptr_t>(p * kPerProducer + i)));
        });
    }
    for (auto& t : producers)
        t.join();
    for (int c = 0; c < kConsumers; ++c)
        q.Push(reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)));
    for (auto& t : threads)
        t.join();

    std::set<std::intptr_t> all;
    std::size_t total = 0;
    for (const auto& list : taken) {
        total += list.size();
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(total, static_cast<std::size_t>(kProducers * kPerProducer));
    EXPECT_EQ(all.size(), total);
}

}  // namespace

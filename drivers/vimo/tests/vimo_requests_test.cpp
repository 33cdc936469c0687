// The hand-over of host requests to the callback thread and the driver
// thread's passes; no test waits on time: each waits for what it expects.
#include "drivers/vimo/vimo_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace vimo {
namespace {

// The four cases cover each mix of the two events. A handler for the request's own type wins over
// the default: with both set the result is 7 and the default's count stays 0. With neither,
// PerformRequest gives kRequestUnsupported and nothing runs.
TEST(VimoRequestsTest, CallbackEventsByType)
{
    struct Case {
        bool typeEvent;
        bool defaultEvent;
        bool supported;
        std::int32_t result;
        int typeCalls;
        int defaultCalls;
    };
    const Case cases[] = {
        {true, false, true, 7, 1, 0},
        {false, true, true, 9, 0, 1},
        {true, true, true, 7, 1, 0},
        {false, false, false, kRequestUnsupported, 0, 0},
    };
    for (const Case& c : cases) {
        TCustomVimoCallback callback;
        int typeCalls = 0, defaultCalls = 0;
        if (c.typeEvent)
            callback.OnRequest[kRequestOpenOrder] = [&](TCustomVimoCallback&, TVimoRequest& r) {
                ++typeCalls;
                r.Result = 7;
            };
        if (c.defaultEvent)
            callback.OnDefault = [&](TCustomVimoCallback&, TVimoRequest& r) {
                ++defaultCalls;
                r.Result = 9;
            };
        TVimoOpenOrderRequest request;
        EXPECT_EQ(callback.SupportsRequest(kRequestOpenOrder), c.supported);
        // Declared after the callback, the counters and the request, so it is destroyed before
        // them. The lambdas hold references to the counters.
        TVimoCallbackThread thread(&callback);
        EXPECT_EQ(thread.PerformRequest(request), c.result);
        EXPECT_EQ(typeCalls, c.typeCalls);
        EXPECT_EQ(defaultCalls, c.defaultCalls);
    }
    TCustomVimoCallback callback;
    callback.OnDefault = [](TCustomVimoCallback&, TVimoRequest&) {};
    EXPECT_TRUE(callback.SupportsRequest(42));  // any other type takes the default
}

// The handler blocks on a future, which keeps the first request in progress for as long as the
// test needs to try a second one.
TEST(VimoRequestsTest, ASecondRequestWhileOneIsPerformedIsRefused)
{
    // entered tells the test that the handler has begun, and release lets it finish. A promise can
    // be set only once, so this handler must not run twice.
    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
    TCustomVimoCallback callback;
    callback.OnRequest[kRequestOpenOrder] = [&](TCustomVimoCallback&, TVimoRequest& r) {
        entered.set_value();
        go.wait();
        r.Result = 0;
    };
    TVimoCallbackThread thread(&callback);
    TVimoOpenOrderRequest first;
    // A starting value unlike the handler's 0, so a result that was never written would show as 5.
    first.Result = 5;
    auto waiting = std::async(std::launch::async, [&] { return thread.PerformRequest(first); });
    entered.get_future().wait();
    // The pair holds the request's type and its stage: 2 while the handler is running, 3 once its
    // answer has been taken.
    EXPECT_EQ(thread.GetCurrRequestInfo(), (std::pair<std::int32_t, std::uint8_t>{kRequestOpenOrder, 2}));
    TVimoOrderCancelledRequest second;
    // The refusal must come back without waiting for the first request. The handler is released
    // only after this call, so a wait here would hang the test.
    EXPECT_EQ(thread.PerformRequest(second), kRequestRefused);
    release.set_value();
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(thread.GetCurrRequestInfo(), (std::pair<std::int32_t, std::uint8_t>{kRequestOpenOrder, 3}));
    // Done: the next one goes through.
    callback.OnRequest[kRequestOrderCancelled] = [](TCustomVimoCallback&, TVimoRequest& r) { r.Result = 4; };
    // The object that was refused above is used again. A refusal does not spoil a request for a
    // later try.
    EXPECT_EQ(thread.PerformRequest(second), 4);
}

TEST(VimoRequestsTest, AStoppedTerminalEndsTheWaitAndDropsTheLateAnswer)
{
    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
    TCustomVimoCallback callback;
    callback.OnDefault = [&](TCustomVimoCallback&, TVimoRequest& r) {
        entered.set_value();
        go.wait();
        r.Result = 0;
    };
    std::vector<std::string> log;
    // The log function can run on another thread than the test's, so the list is guarded. Both are
    // declared outside the block to outlive the thread.
    std::mutex logLock;
    // The request outlives the thread: the host's late answer still lands in
    // it, as in the driver, whose requests outlive its callback thread.
    TVimoOrderPayedRequest request;
    {
        // The end of this block destroys the thread. The log is then read without the lock, which
        // relies on the destructor having waited for the late answer and its log line.
        TVimoCallbackThread thread(&callback, [&](int, const std::string& text) {
            std::lock_guard<std::mutex> guard(logLock);
            log.push_back(text);
        });
        auto waiting = std::async(std::launch::async, [&] { return thread.PerformRequest(request); });
        entered.get_future().wait();
        // Stop is called while the handler still sits in go.wait(), so it must free the waiting
        // caller without waiting for the host itself.
        thread.Stop();
        EXPECT_EQ(waiting.get(), kRequestRefused);
        EXPECT_FALSE(thread.PutRequest(request));
        release.set_value();
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Ответ хоста на запрос 2 пришел после остановки терминала и отброшен");
}

// An exception from the host's handler must not leave the callback thread. It becomes an ordinary
// refusal for the caller, and its text goes to the log after a fixed prefix.
TEST(VimoRequestsTest, ARaisingHostGivesResultOne)
{
    TCustomVimoCallback callback;
    callback.OnDefault = [](TCustomVimoCallback&, TVimoRequest&) { throw std::runtime_error("нет связи"); };
    std::string line;
    // The string is read without a lock as soon as PerformRequest returns, so the line has to be
    // logged before the caller is woken.
    TVimoCallbackThread thread(&callback, [&](int, const std::string& text) { line = text; });
    TVimoRequestQueryCardStatus request;
    EXPECT_EQ(thread.PerformRequest(request), kRequestRefused);
    EXPECT_EQ(line, "Ошибка запроса к хосту: нет связи");
    // Without a callback nothing is supported, yet a request gets kRequestRefused, not
    // kRequestUnsupported.
    TVimoCallbackThread none(nullptr);
    EXPECT_FALSE(none.SupportsRequest(kRequestOpenOrder));
    EXPECT_EQ(none.PerformRequest(request), kRequestRefused);
}

TEST(VimoRequestsTest, RefundDataCopies)
{
    TVimoOrderPayedRequest paid;
    const std::uint8_t bytes[] = {1, 2, 3};
    paid.CopyData(3, bytes);
    EXPECT_EQ(paid.RefundData, (std::vector<std::uint8_t>{1, 2, 3}));
    // A size of 0 empties the three bytes stored before, and a null source with size 3 leaves the
    // data empty without an exception.
    paid.CopyData(0, bytes);
    EXPECT_TRUE(paid.RefundData.empty());
    paid.CopyData(3, nullptr);
    EXPECT_TRUE(paid.RefundData.empty());
    TVimoRefundCardParams params;
    params.CopyData(2, bytes);
    EXPECT_EQ(params.GetDataSize(), 2);
    // Unlike the paid request, the card parameters throw on a null source with a size above 0, and
    // they keep the two bytes they held.
    EXPECT_THROW(params.CopyData(2, nullptr), rtl::Exception);
    EXPECT_EQ(params.GetDataSize(), 2);
    params.Clear();
    EXPECT_EQ(params.GetDataSize(), 0);
}

struct TScriptedDriver : IVimoSteppedDriver {
    void UpdateState() override
    {
        // Counted before the exception, so a driver that raises still shows that it was stepped.
        ++steps;
        if (raise) throw std::runtime_error("сбой");
    }
    void ShutDown() override { ++shutdowns; }
    std::atomic<int> steps{0};
    std::atomic<int> shutdowns{0};
    // A plain bool beside the atomic counters: set it before the driver thread is started.
    bool raise = false;
};

// The thread is never resumed here. The passes run on the test's own thread, so the counts are
// exact and the plain vector of pauses needs no lock.
TEST(VimoRequestsTest, DriverThreadPasses)
{
    std::vector<std::int32_t> pauses;
    TVimoDriverThread thread([&](std::int32_t ms) { pauses.push_back(ms); });
    // d goes both in and out: GetNextDriver takes the previous driver and puts the following one
    // there. Null asks for the first.
    IVimoSteppedDriver* d = nullptr;
    bool last = false;
    EXPECT_FALSE(thread.GetNextDriver(d, last));
    TScriptedDriver a, b, stranger;
    a.raise = true;
    thread.AttachDriver(&a);
    thread.AttachDriver(&b);
    // Attaching the same driver twice keeps one entry: the round below ends after b.
    thread.AttachDriver(&a);
    ASSERT_TRUE(thread.GetNextDriver(d, last));
    EXPECT_EQ(d, &a);
    EXPECT_FALSE(last);
    ASSERT_TRUE(thread.GetNextDriver(d, last));
    EXPECT_EQ(d, &b);
    EXPECT_TRUE(last);
    EXPECT_FALSE(thread.GetNextDriver(d, last));
    // A driver that is not in the list starts the round again from the first one.
    d = &stranger;
    ASSERT_TRUE(thread.GetNextDriver(d, last));
    EXPECT_EQ(d, &a);

    thread.StepAll();  // the first driver raises; the second still steps
    EXPECT_EQ(a.steps, 1);
    EXPECT_EQ(b.steps, 1);
    // The pause belongs to the pass, not to the driver: two drivers stepped, one pause of 5 ms.
    EXPECT_EQ(pauses, std::vector<std::int32_t>{5});
    thread.ShutDownAll();
    EXPECT_EQ(a.shutdowns, 1);
    EXPECT_EQ(b.shutdowns, 1);
}

TEST(VimoRequestsTest, StoppingTheDriverThreadShowsEveryShutDownPage)
{
    TScriptedDriver a, b;
    a.raise = true;
    std::promise<void> stepped;
    std::atomic<bool> once{false};
    TVimoDriverThread thread([&](std::int32_t) {
        // The pause function runs after pass upon pass, but the promise may be set only once,
        // hence the exchange. Waiting for b.steps means that the pass got beyond the raising
        // driver a.
        if (b.steps > 0 && !once.exchange(true)) stepped.set_value();
    });
    thread.AttachDriver(&a);
    thread.AttachDriver(&b);
    thread.Resume();
    stepped.get_future().wait();
    // The counts are checked right after this call, so it may return only when both drivers have
    // been shut down, including the one whose steps raise.
    thread.TerminateAndWait();
    EXPECT_EQ(a.shutdowns, 1);
    EXPECT_EQ(b.shutdowns, 1);
    EXPECT_GE(a.steps, 1);
}

}  // namespace
}  // namespace vimo

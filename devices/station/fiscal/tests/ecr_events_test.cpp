// Register events: storing by transaction, waiting, delivery to
// subscribers, and the lifetime of an event replaced or cleared while its
// delivery is still queued.
#include "devices/station/fiscal/ecr_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/time/monotime.h"
#include "core/base/system/program_instance.h"
#include "platform/rtl/cursor_port.h"
#include "devices/station/fiscal/tests/fiscal_test_support.h"
#include "core/base/tests/fake_clock.h"

namespace devices {
namespace {

using testing::ScopedDispatcher;

using core::TEcrOperation;
using core::TEcrOperationResult;

TEcrEventRef Event(std::int32_t tid, TEcrOperationResult result,
                   TEcrOperation op = TEcrOperation::EcrOpRegister)
{
    auto e = std::make_shared<TEcrEvent>();
    e->Tid = tid;
    e->Op = op;
    e->Result = result;
    return e;
}

// A monotonic clock that stands still: any wait that does not end by a
// publication or a zero time-out would never end.
using FrozenTime = core::testing::FakeClock;

class CountingCursor final : public rtl::CursorPort {
public:
    void PushWaitCursor() override { ++pushes; ++depth; }
    void PopCursor() override { ++pops; --depth; }
    int pushes = 0, pops = 0, depth = 0;
};

TEST(EcrEventsTest, FailureOutcomes)
{
    const bool failure[core::kEcrOperationResultCount] = {
        false,  // EorNone
        true,   // EorTransactionTimeout
        false,  // EorCheckPrinted
        false,  // EorTotalsReceived
        true,   // EorCheckAborted
        true,   // EorTotalsAborted
        false,  // EorOperationComplete
        true,   // EorOperationFailed
        false,  // EorTicketPrinted
        false,  // EorNonFiscalDocComplete
        true,   // EorNonFiscalDocFailed
        false,  // EorOfdQueueStatusReceived
        false,  // EorNonFiscalReceiptPrinted
        false,  // EorTicketAborted
    };
    for (int r = 0; r < core::kEcrOperationResultCount; ++r) {
        const auto e = Event(1, static_cast<TEcrOperationResult>(r));
        EXPECT_EQ(IsEcrEventFailure(*e), failure[r]) << EcrOperationResultIdent(r);
        EXPECT_EQ(IsEcrEventSuccess(*e), !failure[r]) << EcrOperationResultIdent(r);
    }
}

TEST(EcrEventsTest, Text)
{
    struct Case {
        const char* name;
        TEcrOperation op;
        TEcrOperationResult result;
        std::int32_t tid;
        const char* text;
    };
    const Case cases[] = {
        {"printed receipt", TEcrOperation::EcrOpRegister, TEcrOperationResult::EorCheckPrinted, 17,
         "op:EcrOpRegister(1) rc:EorCheckPrinted(2) tid:17"},
        {"first of both", TEcrOperation::EcrOpNoOperation, TEcrOperationResult::EorNone, 0,
         "op:EcrOpNoOperation(0) rc:EorNone(0) tid:0"},
        {"last of both", TEcrOperation::EcrOpAcceptOrRejectMark, TEcrOperationResult::EorTicketAborted, -3,
         "op:EcrOpAcceptOrRejectMark(30) rc:EorTicketAborted(13) tid:-3"},
        {"Z report failed", TEcrOperation::EcrOpZReport, TEcrOperationResult::EorOperationFailed, 100,
         "op:EcrOpZReport(7) rc:EorOperationFailed(7) tid:100"},
    };
    for (const Case& c : cases) {
        TEcrEvent e;
        e.Op = c.op;
        e.Result = c.result;
        e.Tid = c.tid;
        EXPECT_EQ(EcrEventToString(e), c.text) << c.name;
    }
    EXPECT_EQ(EcrOperationIdent(31), "");
    EXPECT_EQ(EcrOperationResultIdent(14), "");
    EXPECT_EQ(EcrOperationIdent(22), "EcrOpGetOfdQueueStatus");
}

TEST(EcrEventsTest, StoredByTidAndReplaced)
{
    FrozenTime frozen;
    TEcrEvents events;
    EXPECT_EQ(events.WaitForEvent(0, 60000), nullptr);
    EXPECT_EQ(events.WaitForEvent(5, 0), nullptr);

    events.Publish(Event(5, TEcrOperationResult::EorTransactionTimeout));
    const TEcrEventRef first = events.WaitForEvent(5, 60000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Result, TEcrOperationResult::EorTransactionTimeout);

    // The transaction completes after its time-out: the later event wins.
    events.Publish(Event(5, TEcrOperationResult::EorCheckPrinted));
    EXPECT_EQ(events.Find(5)->Result, TEcrOperationResult::EorCheckPrinted);
    EXPECT_EQ(first->Result, TEcrOperationResult::EorTransactionTimeout);  // still readable
    events.Publish(Event(6, TEcrOperationResult::EorOperationComplete));
    EXPECT_EQ(events.StoredCount(), 2u);

    events.Publish(TEcrEventRef());
    EXPECT_EQ(events.StoredCount(), 2u);

    events.Clear();
    EXPECT_EQ(events.StoredCount(), 0u);
    EXPECT_EQ(events.Find(5), nullptr);
    EXPECT_EQ(events.WaitForEvent(6, 0), nullptr);
}

TEST(EcrEventsTest, WaitShowsTheWaitCursorAndRestoresIt)
{
    CountingCursor cursor;
    rtl::CursorPort* previous = rtl::SetCursorPort(&cursor);
    TEcrEvents events;
    events.WaitForEvent(0, 100);
    EXPECT_EQ(cursor.pushes, 0);
    events.WaitForEvent(9, 0);
    events.Publish(Event(9, TEcrOperationResult::EorOperationComplete));
    events.WaitForEvent(9, 0);
    EXPECT_EQ(cursor.pushes, 2);
    EXPECT_EQ(cursor.pops, 2);
    EXPECT_EQ(cursor.depth, 0);
    rtl::SetCursorPort(previous);
}

// Each round a worker publishes while the main thread waits: the wait ends
// with the event every time. A missed publication leaves the waiter asleep
// for the rest of its 30 s time-out every round it happens, which takes the
// run far past the test's time limit.
TEST(EcrEventsTest, APublicationRacingAWaiterIsNeverMissed)
{
    ScopedDispatcher dispatcher;
    TEcrEvents events;
    for (std::int32_t tid = 1; tid <= 300; ++tid) {
        std::thread worker([&events, tid] { events.Publish(Event(tid, TEcrOperationResult::EorCheckPrinted)); });
        const TEcrEventRef got = events.WaitForEvent(tid, 30000);
        worker.join();
        ASSERT_NE(got, nullptr) << "tid " << tid;
        EXPECT_EQ(got->Tid, tid);
    }
    dispatcher->ProcessPending();
}

class ProbeData final : public TEcrEventData {
public:
    explicit ProbeData(int v) : value(v) {}
    int value;
};

// Events replaced under their tid and cleared while deliveries are queued
// are still whole when the main thread delivers them.
TEST(EcrEventsTest, ReplacedOrClearedEventsLiveUntilDelivered)
{
    ScopedDispatcher dispatcher;
    TEcrEvents events;
    std::vector<std::pair<std::int32_t, int>> delivered;
    events.Subscribe(&delivered, [&](const TEcrEvent& e) {
        const auto* probe = dynamic_cast<const ProbeData*>(e.Data.get());
        delivered.emplace_back(e.Tid, probe != nullptr ? probe->value : -1);
    });
    std::atomic<bool> done{false};
    std::thread clearer([&] {
        while (!done.load())
            events.Clear();
    });
    std::thread publisher([&] {
        for (int i = 0; i < 500; ++i) {
            auto e = std::make_shared<TEcrEvent>();
            e->Tid = 1 + i % 3;
            e->Result = TEcrOperationResult::EorCheckPrinted;
            e->Data = std::make_unique<ProbeData>(i);
            events.Publish(TEcrEventRef(std::move(e)));
        }
    });
    publisher.join();
    done.store(true);
    clearer.join();
    events.Clear();
    dispatcher->ProcessPending();
    ASSERT_EQ(delivered.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(delivered[static_cast<std::size_t>(i)].first, 1 + i % 3);
        EXPECT_EQ(delivered[static_cast<std::size_t>(i)].second, i);
    }
    events.Unsubscribe(&delivered);
}

TEST(EcrEventsTest, PublishedInTheMainThreadIsDeliveredAtOnce)
{
    TEcrEvents events;
    int calls = 0;
    events.Subscribe(&calls, [&](const TEcrEvent& e) {
        ++calls;
        EXPECT_EQ(e.Tid, 4);
    });
    events.Publish(Event(4, TEcrOperationResult::EorTotalsReceived));
    EXPECT_EQ(calls, 1);
}

// Kept last: it ends the program-wide publisher for this process.
TEST(EcrEventsTest, ProgramPublisherAndItsEnd)
{
    TEcrEvents* events = EcrEvents();
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(EcrEvents(), events);
    int calls = 0;
    SubscribeEcrEvents(&calls, [&](const TEcrEvent& e) {
        ++calls;
        EXPECT_EQ(e.Tid, 21);
    });
    PublishEvent(1, TEcrOperation::EcrOpXReport, std::make_unique<ProbeData>(8), 21,
                 TEcrOperationResult::EorOperationComplete);
    const TEcrEventRef e = events->Find(21);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EcrId, 1);
    EXPECT_EQ(e->Op, TEcrOperation::EcrOpXReport);
    EXPECT_EQ(dynamic_cast<const ProbeData*>(e->Data.get())->value, 8);
    EXPECT_EQ(calls, 1);
    core::FreeFinalObjects();
    SubscribeEcrEvents(&calls, [&](const TEcrEvent&) { ++calls; });
    EXPECT_EQ(EcrEvents(), nullptr);
    PublishEvent(1, TEcrOperation::EcrOpXReport, nullptr, 22, TEcrOperationResult::EorOperationComplete);
    EXPECT_EQ(e->Tid, 21);  // the caller's reference outlives the publisher
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace devices

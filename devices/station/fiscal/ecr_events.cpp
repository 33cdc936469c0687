// The register events publisher.
#include "devices/station/fiscal/ecr_events.h"

#include <array>
#include <atomic>
#include <chrono>
#include <string_view>

#include "core/base/base_helpers.h"
#include "core/base/monotime.h"
#include "core/base/program_instance.h"
#include "platform/rtl/cursor_port.h"

namespace devices {

namespace {

using core::TEcrOperationResult;

// Register outcomes pass through one lazily created publisher. PublishEvent wraps its arguments in
// a shared event, and Publish copies the reference into the map under the mutex, wakes the waiters
// and then hands the message to the base publisher for the subscribers. Find and WaitForEvent read
// the same map under the same mutex, so a caller that knows its tid can look before or after the
// event arrives. Once FinalEcrEvents has run, EcrEvents returns nullptr, and PublishEvent and
// SubscribeEcrEvents do nothing.
constexpr std::array<std::string_view, core::kEcrOperationCount> kOperationIdents{
    "EcrOpNoOperation",         "EcrOpRegister",          "EcrOpReturn",
    "EcrOpMultiReg",            "EcrOpMultiRet",          "EcrOpGetTotals",
    "EcrOpXReport",             "EcrOpZReport",           "EcrOpDepositCash",
    "EcrOpWithdrawCash",        "EcrOpOpenRelay",         "EcrOpSetDateTime",
    "EcrOpGetDateTime",         "EcrOpGetCurrentCash",    "EcrOpContinueCheck",
    "EcrOpCancelCheck",         "EcrOpPrintFuelTicket",   "EcrOpSectionReport",
    "EcrOpPrintNonFiscalDoc",   "EcrOpDuplicateLastCheck", "EcrOpPrintQrCode",
    "EcrOpOpenCashDrawer",      "EcrOpGetOfdQueueStatus", "EcrOpRegisterNonFiscal",
    "EcrOpReturnNonFiscal",     "EcrOpMultiRegNonFiscal", "EcrOpMultiRetNonFiscal",
    "EcrOpRegAdvance",          "EcrOpZReportsFromBuffer", "EcrOpValidateMarkingCode",
    "EcrOpAcceptOrRejectMark",
};

// Indexed by the numeric result, so the order must follow the enumeration: 2 gives
// EorCheckPrinted. Too few entries still compile, and the tail is then filled with empty views.
constexpr std::array<std::string_view, core::kEcrOperationResultCount> kResultIdents{
    "EorNone",           "EorTransactionTimeout",     "EorCheckPrinted",         "EorTotalsReceived",
    "EorCheckAborted",   "EorTotalsAborted",          "EorOperationComplete",    "EorOperationFailed",
    "EorTicketPrinted",  "EorNonFiscalDocComplete",   "EorNonFiscalDocFailed",   "EorOfdQueueStatusReceived",
    "EorNonFiscalReceiptPrinted", "EorTicketAborted",
};

std::atomic<TEcrEvents*> g_events{nullptr};
std::atomic<bool> g_finished{false};
std::mutex g_createLock;

// Registered for the program's end: frees the publisher and keeps it gone.
struct FinalEcrEvents {
    ~FinalEcrEvents()
    {
        // The flag goes up before the pointer is cleared. In the other order, a call to EcrEvents
        // between the two steps would find neither publisher nor flag and create a new one.
        g_finished.store(true);
        delete g_events.exchange(nullptr);
    }
};

}  // namespace

TEcrEvents::TEcrEvents() : core::TPublisher<TEcrEventRef>(true, 32) {}

void TEcrEvents::Publish(TEcrEventRef event)
{
    if (event)
        Publish(new TEcrEventRef(std::move(event)));
}

void TEcrEvents::Publish(TEcrEventRef* message)
{
    // The message is owned from here on, so a rejected one is deleted rather than left to the
    // caller. The check also keeps the dereference for the Tid below valid.
    if (message == nullptr || *message == nullptr) {
        delete message;
        return;
    }
    {
        std::lock_guard guard(mutex_);
        // The map takes its own reference before the base class gets the message, which is not
        // touched here after that call.
        events_[(*message)->Tid] = *message;
    }
    // Waiters may be waiting for different tids, so all are woken and each looks for its own;
    // waking just one could pick a thread this event does not concern.
    published_.notify_all();
    core::TPublisher<TEcrEventRef>::Publish(message);
}

void TEcrEvents::Subscribe(const void* subscriber, TEventHandler handler)
{
    // The base class delivers pointers to shared references, so the wrapper dereferences twice. It
    // needs no null check because Publish drops empty messages first.
    core::TPublisher<TEcrEventRef>::Subscribe(subscriber, [handler = std::move(handler)](TEcrEventRef* message) {
        handler(**message);
    });
}

TEcrEventRef TEcrEvents::Find(std::int32_t tid) const
{
    std::lock_guard guard(mutex_);
    const auto it = events_.find(tid);
    // The reference is copied while the lock is held, so the caller's event survives a later
    // replacement or Clear.
    return it == events_.end() ? nullptr : it->second;
}

TEcrEventRef TEcrEvents::WaitForEvent(std::int32_t tid, std::int32_t timeoutMs)
{
    if (tid == 0)
        return nullptr;
    rtl::WaitCursorScope cursor;
    // The deadline is fixed once, so wake-ups for other tids do not extend the wait: with 500 ms
    // given and a wake-up after 200 ms, about 300 ms remain.
    const std::int64_t deadline = core::monotime::DeadlineAfterMillis(timeoutMs);
    std::unique_lock lock(mutex_);
    while (true) {
        // The map is searched before the clock is checked, so a stored event is returned even when
        // the timeout is 0.
        const auto it = events_.find(tid);
        if (it != events_.end())
            return it->second;
        if (core::monotime::Reached(deadline))
            return nullptr;
        // The look above and this wait hold the same mutex as Publish: a
        // publication in between is seen at the next look, never lost.
        published_.wait_for(lock, std::chrono::nanoseconds(core::monotime::NanosRemains(deadline)));
    }
}

void TEcrEvents::Clear()
{
    // The map is swapped out under the lock and destroyed after it is released, so destructors of
    // event data do not run while publishers and waiters are held up.
    std::unordered_map<std::int32_t, TEcrEventRef> dropped;
    {
        std::lock_guard guard(mutex_);
        dropped.swap(events_);
    }
}

std::size_t TEcrEvents::StoredCount() const
{
    std::lock_guard guard(mutex_);
    return events_.size();
}

TEcrEvents* EcrEvents()
{
    if (TEcrEvents* events = g_events.load())
        return events;
    std::lock_guard guard(g_createLock);
    if (g_finished.load())
        return nullptr;
    // A second look under the lock: another thread may have created the publisher while this one
    // waited. Creation and registration of the final free therefore happen together, once.
    if (g_events.load() == nullptr) {
        g_events.store(new TEcrEvents());
        core::RegisterFinalFree(new FinalEcrEvents());
    }
    return g_events.load();
}

void PublishEvent(std::int32_t ecrId, core::TEcrOperation op, std::unique_ptr<const TEcrEventData> data,
                  std::int32_t tid, core::TEcrOperationResult result)
{
    TEcrEvents* events = EcrEvents();
    if (events == nullptr)
        return;
    auto event = std::make_shared<TEcrEvent>();
    event->EcrId = ecrId;
    event->Tid = tid;
    event->Op = op;
    event->Result = result;
    event->Data = std::move(data);
    events->Publish(TEcrEventRef(std::move(event)));
}

void SubscribeEcrEvents(const void* subscriber, TEcrEvents::TEventHandler handler)
{
    if (TEcrEvents* events = EcrEvents())
        events->Subscribe(subscriber, std::move(handler));
}

bool IsEcrEventFailure(const TEcrEvent& event)
{
    // A result not listed here, EorNone for instance, counts as success through IsEcrEventSuccess,
    // so a new failure result must be added to this list.
    switch (event.Result) {
    case TEcrOperationResult::EorTransactionTimeout:
    case TEcrOperationResult::EorCheckAborted:
    case TEcrOperationResult::EorTotalsAborted:
    case TEcrOperationResult::EorOperationFailed:
    case TEcrOperationResult::EorNonFiscalDocFailed:
        return true;
    default:
        return false;
    }
}

std::string EcrEventToString(const TEcrEvent& event)
{
    return "op:" + core::EnumNameAndValue(kOperationIdents, static_cast<int>(event.Op)) +
           " rc:" + core::EnumNameAndValue(kResultIdents, static_cast<int>(event.Result)) +
           " tid:" + std::to_string(event.Tid);
}

std::string_view EcrOperationIdent(int value)
{
    // The range is checked before the cast to an unsigned index, so -1 gives an empty view.
    return value >= 0 && value < core::kEcrOperationCount ? kOperationIdents[static_cast<std::size_t>(value)]
                                                          : std::string_view();
}

std::string_view EcrOperationResultIdent(int value)
{
    return value >= 0 && value < core::kEcrOperationResultCount ? kResultIdents[static_cast<std::size_t>(value)]
                                                                : std::string_view();
}

}  // namespace devices

// The outcome of every register transaction, as the register worker
// reports it: TEcrEvents keeps the latest event of each transaction id, so
// that a caller can wait for the outcome of the transaction it queued, and
// delivers every event to the subscribed handlers (shop sale, station data
// module, self-service terminal) in the main thread.
//
// What a reader must know before changing this:
//  1. Events are shared (TEcrEventRef): the stored copy, each pending
//     delivery and each caller that found or waited for one hold it. An
//     event replaced under its tid, or removed by Clear, while a delivery to
//     subscribers is still queued stays alive until that delivery ran.
//  2. Publish stores, then wakes every waiter under one mutex and a
//     condition variable: a waiter on another thread cannot miss a
//     publication (no pulsed event whose signal may fall between a look and
//     a wait).
//  3. WaitForEvent is for the main thread (it shows the wait cursor) and
//     does not run queued main-thread calls while it waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/base/fiscal_defs.h"
#include "core/containers/publisher.h"

namespace devices {

// What a transaction brings back besides its outcome (a printed receipt's
// data, the fiscal data operator's queue, a marking-code check).
class TEcrEventData {
public:
    virtual ~TEcrEventData() = default;
};

struct TEcrEvent {
    std::int32_t EcrId = 1;
    std::int32_t Tid = 0;
    core::TEcrOperation Op = core::TEcrOperation::EcrOpNoOperation;
    core::TEcrOperationResult Result = core::TEcrOperationResult::EorNone;
    std::unique_ptr<const TEcrEventData> Data;
};
using TEcrEventRef = std::shared_ptr<const TEcrEvent>;

class TEcrEvents : public core::TPublisher<TEcrEventRef> {
public:
    using TEventHandler = std::function<void(const TEcrEvent& event)>;

    TEcrEvents();

    // Stores the event under its tid (replacing an older one), wakes the
    // waiters, then queues the delivery to subscribers. A null event is
    // dropped.
    void Publish(TEcrEventRef event);
    void Publish(TEcrEventRef* message) override;
    using core::TPublisher<TEcrEventRef>::Subscribe;
    void Subscribe(const void* subscriber, TEventHandler handler);

    // The stored event of the tid; none when there is none.
    TEcrEventRef Find(std::int32_t tid) const;
    // The tid's event once published, waiting at most timeoutMs on the
    // monotonic clock; none for tid 0 (at once) or when the time ran out.
    TEcrEventRef WaitForEvent(std::int32_t tid, std::int32_t timeoutMs);
    // Forgets every stored event (a station shift opens).
    void Clear();
    std::size_t StoredCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable published_;
    std::unordered_map<std::int32_t, TEcrEventRef> events_;
};

// The program's publisher, made on first use and freed at the program's
// end; nullptr once freed.
TEcrEvents* EcrEvents();
// Publishes a new event on EcrEvents(); nothing once it is gone.
void PublishEvent(std::int32_t ecrId, core::TEcrOperation op, std::unique_ptr<const TEcrEventData> data,
                  std::int32_t tid, core::TEcrOperationResult result);

// Subscribes to EcrEvents(); nothing once it is gone.
void SubscribeEcrEvents(const void* subscriber, TEcrEvents::TEventHandler handler);

// The failure outcomes: transaction time-out, receipt aborted, totals
// aborted, operation failed, non-fiscal document failed.
bool IsEcrEventFailure(const TEcrEvent& event);
inline bool IsEcrEventSuccess(const TEcrEvent& event) { return !IsEcrEventFailure(event); }
// "op:EcrOpRegister(1) rc:EorCheckPrinted(2) tid:17".
std::string EcrEventToString(const TEcrEvent& event);
// The identifiers of the enumerations, as logs name them.
std::string_view EcrOperationIdent(int value);
std::string_view EcrOperationResultIdent(int value);

}  // namespace devices

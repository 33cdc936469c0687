// The part of the dispatcher every implementation shares: identifiers, the
// table of queued calls (which is what makes Cancel exact), waiting calls,
// the exception handler and the process's current dispatcher. The
// implementations only decide when a ticket or a waiting call runs.
#include "platform/rtl/ui_dispatcher.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_publisher.h"

namespace rtl {

namespace {

std::atomic<UiDispatcher*> g_current{nullptr};
// Initialised while the program loads this library, which happens in the
// process's first thread.
const std::thread::id g_loadThread = std::this_thread::get_id();
// Calls for waiting workers running now, one inside another (main thread).
std::atomic<int> g_servingDepth{0};

void DefaultExceptionHandler(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // The silent abort ends an operation without a word.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "UiDispatcher: a queued call failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "UiDispatcher: a queued call failed with an unknown exception\n");
    }
}

}  // namespace

UiDispatcher::UiDispatcher() : publisher_(std::make_unique<UiPublisher>(*this)) {}

UiDispatcher::~UiDispatcher()
{
    UiDispatcher* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

UiDispatcher::CallId UiDispatcher::Post(Call call, std::int32_t delayMs)
{
    return Enqueue(std::move(call), delayMs);
}

UiDispatcher::CallId UiDispatcher::Post(const PostTarget& target, Call call, std::int32_t delayMs)
{
    return Enqueue(
        [token = target.Token(), call = std::move(call)] {
            if (!token.expired())
                call();
        },
        delayMs);
}

UiDispatcher::CallId UiDispatcher::Enqueue(Call call, std::int32_t delayMs)
{
    Ticket ticket;
    {
        std::lock_guard lock(mutex_);
        // Skip 0 (no call) and identifiers whose call is still queued, so an
        // identifier names one call for as long as it can be cancelled.
        do {
            ++lastId_;
        } while (lastId_ == 0 || pending_.count(lastId_) != 0);
        ticket.id = lastId_;
        ticket.serial = ++lastSerial_;
        pending_.emplace(ticket.id, Pending{std::move(call), ticket.serial});
    }
    Schedule(ticket, delayMs < 0 ? 0 : delayMs);
    return ticket.id;
}

bool UiDispatcher::Cancel(CallId id)
{
    std::lock_guard lock(mutex_);
    return pending_.erase(id) != 0;
}

bool UiDispatcher::IsPending(CallId id) const
{
    std::lock_guard lock(mutex_);
    return pending_.count(id) != 0;
}

std::size_t UiDispatcher::PendingCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

bool UiDispatcher::RunTicket(Ticket ticket)
{
    Call call;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(ticket.id);
        if (it == pending_.end() || it->second.serial != ticket.serial)
            return false;  // cancelled (the identifier may serve a newer call)
        call = std::move(it->second.call);
        pending_.erase(it);
    }
    try {
        call();
    } catch (...) {
        ReportException(std::current_exception());
    }
    return true;
}

void UiDispatcher::DropAllPending()
{
    std::unordered_map<CallId, Pending> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(pending_);
    }
    // The calls' captures are destroyed outside the lock: a capture's
    // destructor may post or cancel.
}

void UiDispatcher::InvokeCall(const Call& call)
{
    if (InMainThread()) {
        call();
        return;
    }
    WaitingCall waiting;
    waiting.call = &call;
    ScheduleInvoke(&waiting);
    {
        std::unique_lock lock(waiting.mutex);
        waiting.cv.wait(lock, [&] { return waiting.done; });
    }
    if (waiting.error)
        std::rethrow_exception(waiting.error);
}

void UiDispatcher::RunWaitingCall(WaitingCall* waiting)
{
    std::exception_ptr error;
    ++g_servingDepth;
    try {
        (*waiting->call)();
    } catch (...) {
        error = std::current_exception();
    }
    --g_servingDepth;
    std::lock_guard lock(waiting->mutex);
    waiting->error = error;
    waiting->done = true;
    // Notify under the lock: the worker destroys the record as soon as it
    // sees done, which must not happen before notify_all has returned.
    waiting->cv.notify_all();
}

bool UiDispatcher::ServingWaitingCall() { return g_servingDepth.load() > 0; }

void UiDispatcher::AbandonWaitingCall(WaitingCall* waiting, std::exception_ptr error)
{
    std::lock_guard lock(waiting->mutex);
    waiting->error = error;
    waiting->done = true;
    waiting->cv.notify_all();
}

void UiDispatcher::SetExceptionHandler(ExceptionHandler handler)
{
    std::lock_guard lock(mutex_);
    exceptionHandler_ = std::move(handler);
}

void UiDispatcher::ReportException(std::exception_ptr error)
{
    ExceptionHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = exceptionHandler_;
    }
    if (!handler) {
        DefaultExceptionHandler(error);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        // A failing handler must not take the main loop down with it.
        DefaultExceptionHandler(std::current_exception());
    }
}

UiPublisher& UiDispatcher::Publisher() { return *publisher_; }

UiDispatcher* SetUiDispatcher(UiDispatcher* dispatcher) { return g_current.exchange(dispatcher); }

UiDispatcher* UiDispatcherOrNull() { return g_current.load(); }

UiDispatcher& CurrentUiDispatcher()
{
    UiDispatcher* dispatcher = g_current.load();
    if (dispatcher == nullptr)
        throw Exception("No UI dispatcher is installed");
    return *dispatcher;
}

bool InUiThread()
{
    if (UiDispatcher* dispatcher = g_current.load())
        return dispatcher->InMainThread();
    return std::this_thread::get_id() == g_loadThread;
}

}  // namespace rtl

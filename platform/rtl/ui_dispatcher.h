// Hands work to the program's main thread. Windows, timers and most shared
// state belong to one thread; every other thread reaches it through the
// dispatcher: queue a call (at once or after a delay), cancel a queued call,
// run a call there and wait for it (its exception is raised again in the
// waiting thread), or publish a message that subscribers get in the main
// thread. A Qt implementation (platform/ui) serves the window programs; the
// headless one (headless_dispatcher.h) serves tests, tools and services.
//
// One dispatcher is current per process; start-up installs it with
// SetUiDispatcher before any other thread starts, and it outlives them.
//
// What a reader must know before changing this:
//  1. Queued calls without delay run in posting order. A waiting call
//     (Invoke) is served ahead of queued ones, also inside nested loops
//     (WaitUntil, a modal window), so calls may nest.
//  2. Cancel is exact: it removes the call of that identifier if it has not
//     started, whatever ran before it. Identifiers are 32-bit, never 0, and
//     are not reused while their call is still queued.
//  3. An exception escaping a queued call never reaches the loop that ran it:
//     it goes to the exception handler (by default a line on standard error;
//     EAbort is dropped silently), and the loop goes on.
//  4. A call tied to a PostTarget is dropped when the target is destroyed
//     before the call starts. Targets live and die in the main thread.
//  5. A worker that waits in Invoke while the main thread waits for that
//     worker blocks both forever: callers must not wait on each other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace rtl {

class UiPublisher;

// Embedded in an object whose methods are posted: calls tied to it are
// dropped once the object is gone. A copy is a new target of its own.
class PostTarget {
public:
    PostTarget() : token_(std::make_shared<char>(0)) {}
    PostTarget(const PostTarget&) : PostTarget() {}
    PostTarget& operator=(const PostTarget&) { return *this; }

    std::weak_ptr<const void> Token() const { return token_; }

private:
    std::shared_ptr<char> token_;
};

class UiDispatcher {
public:
    using CallId = std::uint32_t;
    using Call = std::function<void()>;
    using ExceptionHandler = std::function<void(std::exception_ptr)>;

    UiDispatcher();
    virtual ~UiDispatcher();
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // Whether the calling thread is the one this dispatcher serves.
    virtual bool InMainThread() const = 0;

    // Queues a call for the main thread, after delayMs milliseconds when
    // positive. Any thread. Returns the call's identifier (never 0).
    CallId Post(Call call, std::int32_t delayMs = 0);
    // The same, dropped unrun when the target is gone by the time it is due.
    CallId Post(const PostTarget& target, Call call, std::int32_t delayMs = 0);
    // Removes a queued call that has not started; true when it did.
    bool Cancel(CallId id);
    bool IsPending(CallId id) const;
    // Queued calls that have neither started nor been cancelled.
    std::size_t PendingCount() const;

    // Runs the call in the main thread and waits for it; its exception is
    // raised again here. In the main thread the call runs directly.
    template <class F>
    std::invoke_result_t<F&> Invoke(F&& call);

    // Runs a modal window (showModal returns its result) in the main thread
    // on behalf of the calling thread. The window's own loop keeps this
    // dispatcher serving, so further calls run inside it.
    int RunModal(const std::function<int()>& showModal) { return Invoke(showModal); }

    // Main thread: whether it is inside a call it runs for a worker waiting
    // in Invoke or RunModal. That worker waits until the call returns, so
    // nothing run from here may wait for the worker.
    static bool ServingWaitingCall();

    // Main thread: runs the waiting calls, the due timers and the calls
    // queued before this call began (calls those post run next time).
    // Returns how many calls ran.
    virtual std::size_t ProcessPending() = 0;

    // Keeps calls flowing until done() is true (checked after each round) or
    // timeoutMs runs out (negative: no limit); true when done. In another
    // thread it only waits. Whoever changes what done() looks at from
    // another thread calls Wake (a Post wakes it too).
    virtual bool WaitUntil(const std::function<bool()>& done, std::int32_t timeoutMs = -1) = 0;
    // Makes every WaitUntil look at its condition again. Any thread.
    virtual void Wake() = 0;

    // Where exceptions of queued calls and of subscribers go. Empty
    // restores the default.
    void SetExceptionHandler(ExceptionHandler handler);
    void ReportException(std::exception_ptr error);

    // Messages delivered in the main thread (ui_publisher.h).
    UiPublisher& Publisher();

protected:
    // One queued call as the implementations schedule it; the serial tells
    // a reused identifier's new call from a cancelled old one.
    struct Ticket {
        CallId id = 0;
        std::uint64_t serial = 0;
    };

    // A worker waiting in Invoke; lives on the worker's stack.
    struct WaitingCall {
        const Call* call = nullptr;
        std::exception_ptr error;
        bool done = false;
        std::mutex mutex;
        std::condition_variable cv;
    };

    // Called with the lock of the base not held.
    virtual void Schedule(Ticket ticket, std::int32_t delayMs) = 0;
    virtual void ScheduleInvoke(WaitingCall* waiting) = 0;

    // Main thread: runs the ticket's call unless it was cancelled or its
    // target is gone; true when it ran. Exceptions go to the handler.
    bool RunTicket(Ticket ticket);
    // Main thread: runs a waiting call and releases its worker.
    static void RunWaitingCall(WaitingCall* waiting);
    // Releases a worker whose call will never run, with this error.
    static void AbandonWaitingCall(WaitingCall* waiting, std::exception_ptr error);
    // Forgets every queued call; for the implementations' destructors.
    void DropAllPending();

private:
    struct Pending {
        Call call;
        std::uint64_t serial;
    };

    CallId Enqueue(Call call, std::int32_t delayMs);
    void InvokeCall(const Call& call);

    mutable std::mutex mutex_;
    std::unordered_map<CallId, Pending> pending_;
    CallId lastId_ = 0;
    std::uint64_t lastSerial_ = 0;
    ExceptionHandler exceptionHandler_;
    std::unique_ptr<UiPublisher> publisher_;
};

template <class F>
std::invoke_result_t<F&> UiDispatcher::Invoke(F&& call)
{
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        InvokeCall(Call([&call] { call(); }));
    } else {
        std::optional<Result> result;
        InvokeCall(Call([&call, &result] { result.emplace(call()); }));
        return std::move(*result);
    }
}

// The process's dispatcher. Installing returns the previous one; a
// dispatcher being destroyed uninstalls itself.
UiDispatcher* SetUiDispatcher(UiDispatcher* dispatcher);
UiDispatcher* UiDispatcherOrNull();
// Raises rtl::Exception when none is installed.
UiDispatcher& CurrentUiDispatcher();

// The installed dispatcher's main thread; without one, the thread that
// loaded this library (the process's first thread).
bool InUiThread();

}  // namespace rtl

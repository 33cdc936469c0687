// How worker threads (card terminals, the fiscal register, the pump poller,
// network and office links, database adapters) hand calls to the main
// thread, which owns windows and the desktop tables:
//   DoInUI         runs a call there and waits; its result comes back and
//                  its exception is raised again in the calling thread;
//   DeferInUI      queues a call there, at once or after a delay in ms, and
//                  returns an identifier that Undefer cancels;
//   RunOrDeferInUI calls at once in the main thread, queues otherwise.
// In the main thread DoInUI simply calls. Everything goes through the
// process's dispatcher (platform/rtl/ui_dispatcher.h), so card payments and
// fuel sales pass through here: keep it small.
//
// What a reader must know before changing this:
//  1. Undefer cancels exactly the call it names, as long as it has not
//     started, whatever ran in between. (A scheme that compares against the
//     last started identifier loses cancels of timed calls overtaken by
//     later ones; do not go back to it.)
//  2. A queued call's exception goes to the dispatcher's exception handler;
//     a waiting call's exception goes back to its caller, the same object.
//  3. A waiting call from a thread the main thread is itself waiting for
//     blocks both forever.
//  4. A queued method of an object that may be destroyed before it runs is
//     tied to the object's rtl::PostTarget; it is then dropped unrun.
//  5. Whether the caller is in the main thread is the dispatcher's answer
//     (rtl::InUiThread); core::InMainThread of the base helpers is the
//     process's first thread, which is the same thread in every program.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant.h"

namespace core {

// 0 stands for "no call" (RunOrDeferInUI in the main thread).
using TSyncId = std::uint32_t;

// ---- Queued calls ----

// A method (a call bound to its object) after delayMs.
TSyncId DeferInUI(std::int32_t delayMs, std::function<void()> method);
// A plain procedure after delayMs.
TSyncId DeferInUI(std::function<void()> procedure, std::int32_t delayMs);
// A method of an object that may go away first: dropped once target is gone.
TSyncId DeferInUI(const rtl::PostTarget& target, std::int32_t delayMs, std::function<void()> method);

// A method with one argument (an object, a record pointer, a text), copied
// now and passed when the call runs. The method may also be a member
// function pointer and the argument its object.
template <class A, class F>
    requires std::invocable<F&, A&>
TSyncId DeferInUI(A arg, std::int32_t delayMs, F method)
{
    return DeferInUI(delayMs, std::function<void()>([arg = std::move(arg), method = std::move(method)]() mutable {
                         std::invoke(method, arg);
                     }));
}

// A procedure with one argument.
template <class F, class A>
    requires std::invocable<F&, A&>
TSyncId DeferInUI(F procedure, A arg, std::int32_t delayMs)
{
    return DeferInUI(std::function<void()>([procedure = std::move(procedure), arg = std::move(arg)]() mutable {
                         std::invoke(procedure, arg);
                     }),
                     delayMs);
}

// Cancels a queued call that has not started; nothing for 0, for a call that
// started or ended, or when no dispatcher is installed.
void Undefer(TSyncId id);

// ---- Waiting calls ----

// Runs the call in the main thread and returns its result (void, an
// integer, a boolean, a pointer, a text...).
template <class F>
    requires std::invocable<F&>
std::invoke_result_t<F&> DoInUI(F&& call)
{
    if (rtl::InUiThread())
        return call();
    return rtl::CurrentUiDispatcher().Invoke(call);
}

// The same with one argument passed to the call.
template <class A, class F>
    requires std::invocable<F&, A&>
std::invoke_result_t<F&, A&> DoInUI(A&& arg, F&& call)
{
    return DoInUI([&]() -> std::invoke_result_t<F&, A&> { return std::invoke(call, arg); });
}

// A procedure from a variant to a variant: fills output and returns it.
using TVariantProc = std::function<void(const rtl::Variant& input, rtl::Variant& output)>;
rtl::Variant DoInUI(const TVariantProc& procedure, const rtl::Variant& input, rtl::Variant& output);

// ---- At once or queued ----

// In the main thread: calls now and returns 0. Elsewhere: queues without
// delay and returns the identifier.
TSyncId RunOrDeferInUI(std::function<void()> method);

template <class A, class F>
    requires std::invocable<F&, A&>
TSyncId RunOrDeferInUI(A arg, F method)
{
    if (rtl::InUiThread()) {
        std::invoke(method, arg);
        return 0;
    }
    return DeferInUI(std::move(arg), 0, std::move(method));
}

}  // namespace core

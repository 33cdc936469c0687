// The non-template entries of the main-thread calls. Identifiers are the
// dispatcher's own, so Undefer is the dispatcher's exact cancel and needs no
// table of its own here.
#include "core/base/runtime/main_thread_calls.h"

namespace core {

TSyncId DeferInUI(std::int32_t delayMs, std::function<void()> method)
{
    return rtl::CurrentUiDispatcher().Post(std::move(method), delayMs);
}

TSyncId DeferInUI(std::function<void()> procedure, std::int32_t delayMs)
{
    return rtl::CurrentUiDispatcher().Post(std::move(procedure), delayMs);
}

TSyncId DeferInUI(const rtl::PostTarget& target, std::int32_t delayMs, std::function<void()> method)
{
    return rtl::CurrentUiDispatcher().Post(target, std::move(method), delayMs);
}

void Undefer(TSyncId id)
{
    if (id == 0)
        return;
    if (rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull())
        dispatcher->Cancel(id);
}

rtl::Variant DoInUI(const TVariantProc& procedure, const rtl::Variant& input, rtl::Variant& output)
{
    DoInUI([&] { procedure(input, output); });
    return output;
}

TSyncId RunOrDeferInUI(std::function<void()> method)
{
    if (rtl::InUiThread()) {
        method();
        return 0;
    }
    return DeferInUI(0, std::move(method));
}

}  // namespace core

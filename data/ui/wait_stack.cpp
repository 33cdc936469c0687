/*
 * Holds the logic of the wait messages without any widgets. TWaitStack tracks each handle as
 * pending, on display or covered, and tells an IWaitWindow what to show; while a splash is up,
 * texts go to its activity line instead. Pumping the window can bring new calls into the stack, so
 * state is updated before a pump and checked again after the first one. TWaitFormLogic drives one
 * modal run: it is set up first, then ticked until a result is set.
 */
#include "data/ui/wait_stack.h"

#include "core/base/convert/utils_text.h"
#include "core/base/time/monotime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace station {

std::string WaitText(std::string_view text)
{
    std::string_view t = text;
    // The cast matters for UTF-8: with a signed char, the bytes of Cyrillic letters would be
    // negative and be trimmed as blanks.
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
        t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
        t.remove_suffix(1);
    return core::utils::ClosedSentence(t, "...");
}

// A tick also refreshes the count-down, so longer intervals are cut to one second; 5000 and 0 both
// give 1000.
std::int32_t TickInterval(std::int32_t ms) { return ms <= 0 || ms > 1000 ? 1000 : ms; }

std::uint32_t WaitColour(std::uint32_t c) { return c == 0 || c == 0x1FFFFFFF ? kButtonFace : c; }

// Rounds to the nearest second: 59499 gives 59, 59500 gives 60.
std::int64_t RemainSeconds(std::int64_t msLeft) { return (msLeft + 500) / 1000; }

// ---- the stack ----

std::int32_t TWaitStack::ShowWaitMessage(std::int32_t& handle, std::string_view text)
{
    handle = 0;
    const std::string prepared = WaitText(text);
    if (splashShown && splashShown()) {
        if (showActivity)
            showActivity(prepared);
        // This handle marks a message that never entered the stack, so hiding it after the splash
        // has gone does nothing.
        handle = kSplashWaitHandle;
        return handle;
    }
    handle = ++counter_;
    // Until WmhShow takes it, the handle is only pending, so a hide that arrives during the pump
    // below can withdraw it.
    pending_.insert(handle);
    if (!formExists_) {
        formExists_ = true;
        current_ = 0;
        displayed_ = {};
        visible_ = true;
        window_.Display(displayed_);
        window_.ProcessMessages();
        if (!pending_.count(handle)) {
            // Hidden while the form came up: nothing to show.
            if (current_ == 0) {
                visible_ = false;
                window_.Hide();
            }
            return handle;
        }
    }
    WmhShow(handle, prepared);
    return handle;
}

void TWaitStack::WmhShow(std::int32_t handle, const std::string& text)
{
    if (current_ != 0) {
        if (!pending_.count(handle))
            return;
        displayed_.handle = current_;
        stack_.push_back(displayed_);
    }
    pending_.erase(handle);
    current_ = handle;
    // Colour and additional line carry over from the previous content; only text and handle are
    // new.
    displayed_ = {displayed_.colour, text, displayed_.additional, handle};
    Display();
    window_.ProcessMessages();
}

void TWaitStack::Display()
{
    visible_ = true;
    window_.Display(displayed_);
}

void TWaitStack::HideWaitMessage(std::int32_t& handle)
{
    if (splashShown && splashShown()) {
        if (showActivity)
            showActivity("");
        return;
    }
    if (handle == kSplashWaitHandle || !formExists_)
        return;
    const std::int32_t h = handle;
    // Zeroed before the search, so the caller's handle is cleared even if the lookup raises.
    handle = 0;
    WmhHide(h);
}

std::size_t TWaitStack::StackIndex(std::int32_t handle) const
{
    for (std::size_t i = 0; i < stack_.size(); ++i)
        if (stack_[i].handle == handle)
            return i;
    throw rtl::Exception(kWmhNotFound);
}

void TWaitStack::WmhHide(std::int32_t handle)
{
    // Only hiding the top message changes the window: the newest covered one returns with its own
    // text and additional line, or the form goes when none is left.
    if (handle != 0 && handle == current_) {
        if (!stack_.empty()) {
            displayed_ = stack_.back();
            stack_.pop_back();
            current_ = displayed_.handle;
            Display();
        } else {
            current_ = 0;
            visible_ = false;
            window_.Hide();
        }
        return;
    }
    if (handle != 0 && pending_.erase(handle))
        return;
    // A covered message leaves silently; an unknown handle, zero included, raises here.
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(StackIndex(handle)));
}

void TWaitStack::SetWaitMessage(std::int32_t handle, std::string_view text)
{
    const std::string prepared = WaitText(text);
    if (splashShown && splashShown()) {
        if (showActivity)
            showActivity(prepared);
        return;
    }
    if (!formExists_)
        return;
    if (handle != 0 && handle == current_) {
        displayed_.message = prepared;
        Display();
    } else {
        stack_[StackIndex(handle)].message = prepared;
    }
    window_.ProcessMessages();
}

void TWaitStack::SetAdditionalInfo(std::string_view text)
{
    // Kept even while the form is hidden, and then shown with the next message.
    displayed_.additional = std::string(text);
    if (formExists_ && visible_)
        Display();
}

// ---- one modal run ----

void TWaitFormLogic::Setup(std::string_view text, std::uint32_t colour, bool cancelAllowed)
{
    colour_ = WaitColour(colour);
    cancelAllowed_ = cancelAllowed;
    message_ = WaitText(text);
}

void TWaitFormLogic::SetupTicker(std::int32_t intervalMs, std::function<void()> callback)
{
    tick_ = std::move(callback);
    interval_ = TickInterval(intervalMs);
}

void TWaitFormLogic::SetupTimeout(std::int32_t ms)
{
    // Zero means no deadline. The monotonic clock keeps the wait's length independent of changes
    // to the system time.
    deadline_ = ms == 0 ? 0 : core::monotime::Nanos() + core::monotime::FromMillis(ms);
    additional_.clear();
    lastShown_ = 0;
    cleared_ = false;
}

void TWaitFormLogic::UpdateRemainSecsInfo()
{
    if (deadline_ == 0)
        return;
    const std::int64_t secs = RemainSeconds(core::monotime::ToMillis(deadline_ - core::monotime::Nanos()));
    if (secs <= 0) {
        if (!cleared_) {
            additional_.clear();
            cleared_ = true;
        }
        return;
    }
    if (secs != lastShown_) {
        lastShown_ = secs;
        // From 60 seconds up no line is written, but the second is still remembered, so the text
        // first appears at 59.
        if (secs < 60)
            additional_ = "Время до отмены: " + std::to_string(secs) + " сек...";
    }
}

bool TWaitFormLogic::DoTick()
{
    // The callback goes first, so it also runs on the tick that finds the deadline passed.
    if (tick_)
        tick_();
    if (deadline_ != 0) {
        if (core::monotime::Nanos() < deadline_)
            UpdateRemainSecsInfo();
        else
            Done(true);
    }
    return result_ == kNone;
}

void TWaitFormLogic::RunOperation(const std::function<void()>& operation)
{
    try {
        if (operation)
            operation();
    } catch (...) {
        // A failure overrides any result set earlier, whereas a normal return keeps one the
        // operation has already set.
        result_ = kCancel;
        throw;
    }
    if (result_ == kNone)
        result_ = kOk;
}

}  // namespace station

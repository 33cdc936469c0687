/*
 * Keeps the state of a long job's window free of widgets and carries notices to it from other
 * threads. A handle shares a channel with the logic; the post functions queue a call on the
 * dispatcher, and that call looks up the logic only when it runs, so notices for a destroyed
 * window are dropped. Cancelling travels the other way, as an atomic flag the worker polls.
 * Accepted notices change the state first and then tell the view, if one is set.
 */
#include "warehouse/shell/wait_window_logic.h"

#include <algorithm>

#include "platform/rtl/ui_dispatcher.h"
#include "warehouse/shell/hint_layout.h"

namespace warehouse {

namespace detail {

// Shared by the window and every handle. The logic pointer is touched only
// in the main thread (set at construction, cleared by the destructor, read
// by posted calls); the cancel flag by any thread.
struct WaitChannel {
    // Not owned, and used for posting even after the logic is gone, so it must outlive every
    // handle that may still post.
    rtl::UiDispatcher* dispatcher = nullptr;
    TWaitWindowLogic* logic = nullptr;
    std::atomic<bool> cancelled{false};
};

}  // namespace detail

namespace {

void Deliver(const std::shared_ptr<detail::WaitChannel>& channel, std::function<void(TWaitWindowLogic&)> call)
{
    if (!channel)
        return;
    // The closure holds the channel, keeping it alive until the call has run. The logic is checked
    // inside the call because the window may go away between posting and running.
    channel->dispatcher->Post([channel, call = std::move(call)] {
        if (channel->logic)
            call(*channel->logic);
    });
}

}  // namespace

void PostNotify(const TWaitWindowHandle& window, std::string text, int kind)
{
    // The text moves into the closure, so the worker may reuse or destroy its own string at once.
    Deliver(window.channel_, [text = std::move(text), kind](TWaitWindowLogic& w) { w.TextNotice(kind, text); });
}

void PostNotify(const TWaitWindowHandle& window, int value, bool isMaximum)
{
    Deliver(window.channel_, [value, isMaximum](TWaitWindowLogic& w) { w.ProgressNotice(value, isMaximum); });
}

void PostOverallNotify(const TWaitWindowHandle& window, int value, bool isMaximum)
{
    Deliver(window.channel_, [value, isMaximum](TWaitWindowLogic& w) { w.OverallNotice(value, isMaximum); });
}

bool SendNotifyTerminated(const TWaitWindowHandle& window)
{
    // Reads the flag directly without the dispatcher, so the worker gets its answer without
    // waiting for the main thread; an empty handle answers false.
    return window.channel_ && window.channel_->cancelled.load();
}

TWaitWindowLogic::TWaitWindowLogic(rtl::UiDispatcher* dispatcher) : channel_(std::make_shared<detail::WaitChannel>())
{
    channel_->dispatcher = dispatcher ? dispatcher : &rtl::CurrentUiDispatcher();
    channel_->logic = this;
}

TWaitWindowLogic::~TWaitWindowLogic() { channel_->logic = nullptr; }

void TWaitWindowLogic::Attach(std::string info1, std::string info2, std::function<void()> job)
{
    job_ = std::move(job);
    info1_ = std::move(info1);
    info2_ = std::move(info2);
    // A cancel pressed earlier must not stop the new job.
    channel_->cancelled = false;
    Changed();
}

void TWaitWindowLogic::Activated()
{
    if (!runOnActivation_)
        return;
    // Once: the window is activated again whenever the user comes back to it.
    runOnActivation_ = false;
    // The flag is already down, so an activation that arrives while the job runs cannot start it
    // twice.
    if (job_)
        job_();
}

void TWaitWindowLogic::CancelPressed()
{
    channel_->cancelled = true;
    // With a job the window stays until the finish notice, giving the worker time to stop; without
    // one nobody would send that notice, so it closes here.
    if (!job_)
        Close(kWaitResultCancel);
}

void TWaitWindowLogic::SetShowOnlyProgress(bool onlyProgress)
{
    onlyProgress_ = onlyProgress;
    Changed();
}

bool TWaitWindowLogic::Cancelled() const { return channel_->cancelled.load(); }

void TWaitWindowLogic::TextNotice(int kind, const std::string& text)
{
    // An unknown kind is dropped whole: no memo line and no refresh.
    if (kind != kWaitTextDetail && kind != kWaitTextInfo2 && kind != kWaitTextError && kind != kWaitTextFinished)
        return;
    if (kind == kWaitTextInfo2)
        info2_ = text;
    AddToMemo(text);
    // An error alters the look but does not close the window; that still takes a finish notice or,
    // without a job, the cancel button.
    if (kind == kWaitTextError) {
        busyCursor_ = false;
        info2_.clear();
        caption_ = kWaitErrorCaption;
        progress_.position = 0;
        failed_ = true;
    }
    Changed();
    // Closing comes last, after the final text has reached the view. A job that failed and then
    // finishes uncancelled still ends with OK; failed_ records the difference.
    if (kind == kWaitTextFinished)
        Close(Cancelled() ? kWaitResultCancel : kWaitResultOk);
}

void TWaitWindowLogic::ProgressNotice(int value, bool isMaximum)
{
    if (isMaximum) {
        if (value <= 0) {
            progress_.maximum = 0;
            progress_.position = 0;
            // While the overall bar is in use this one stays visible, but empty.
            progress_.visible = overall_.visible;
        } else {
            progress_.maximum = value;
            // Lowering the maximum pulls the position along: position 8 with a new maximum of 5
            // becomes 5.
            progress_.position = std::min(progress_.position, value);
            progress_.visible = true;
        }
    } else if (value <= progress_.maximum) {
        // With a maximum of 10, a value of 12 is ignored and leaves the position as it was, while
        // -3 becomes 0.
        progress_.position = std::max(value, 0);
    }
    Changed();
}

void TWaitWindowLogic::OverallNotice(int value, bool isMaximum)
{
    if (isMaximum) {
        if (value <= 0) {
            // Only hides the bar; its maximum and position are kept.
            overall_.visible = false;
        } else {
            overall_.maximum = value;
            overall_.position = std::min(overall_.position, value);
            overall_.visible = true;
        }
    } else if (value <= overall_.maximum) {
        overall_.position = std::max(value, 0);
    }
    Changed();
}

void TWaitWindowLogic::AddToMemo(const std::string& text)
{
    // Checked before adding, so one text is never split by a clear. With a limit of 100, the memo
    // may reach 101 lines or more, and the next text then starts it afresh.
    if (memo_.size() > kWaitMemoLineLimit) {
        memo_.clear();
        if (view_)
            view_->MemoCleared();
    }
    for (std::string& line : SplitTextLines(text)) {
        // The view gets the line first, because the push below moves its contents away.
        if (view_)
            view_->MemoAdded(line);
        memo_.push_back(std::move(line));
    }
}

void TWaitWindowLogic::Close(int result)
{
    // Stored before the view closes, since closing ends the modal loop whose caller then reads the
    // result.
    result_ = result;
    if (view_)
        view_->CloseWith(result);
}

void TWaitWindowLogic::Changed()
{
    if (view_)
        view_->Changed();
}

}  // namespace warehouse

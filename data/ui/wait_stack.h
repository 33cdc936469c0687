// The logic of the wait-message form, apart from its widget.
//
// Stacked messages: ShowWaitMessage puts a message on the one shared wait
// window and answers its handle; a message shown while another is up
// covers it, and hiding the top one brings back the one below with its
// colour and additional line. A handle is pending (asked for, not yet on
// display), current, stacked (covered) or gone. While the splash window is
// up, the texts go to its activity line and the handle is the largest
// 32-bit integer.
//
// A modal run's form: its message set-up, its ticker (intervals of 0 or
// above 1,000 ms tick every 1,000 ms), its deadline on the monotonic clock
// with the count-down in the additional line, and its result (1 OK,
// 2 Cancel; an operation that raises ends it with Cancel).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace station {

inline constexpr std::int32_t kSplashWaitHandle = 2147483647;
inline constexpr std::uint32_t kButtonFace = 0x20000000;
inline constexpr const char* kWmhNotFound = "can not find WMH by index";

// Trimmed and closed with "..." unless it ends with ".", "!" or "?".
std::string WaitText(std::string_view text);
// 0 or above 1,000 ms: 1,000 ms.
std::int32_t TickInterval(std::int32_t ms);
// The colour values that mean the button face (0, 0x1FFFFFFF, 0x20000000).
std::uint32_t WaitColour(std::uint32_t colour);
// (ms left + 500) div 1000.
std::int64_t RemainSeconds(std::int64_t msLeft);

struct TWaitFormContent {
    std::uint32_t colour = kButtonFace;
    std::string message;
    std::string additional;
    std::int32_t handle = 0;
};

// The shared form's window as the stack drives it.
class IWaitWindow {
public:
    virtual ~IWaitWindow() = default;
    // The form is made (first message) and shown with this content.
    virtual void Display(const TWaitFormContent& content) = 0;
    virtual void Hide() = 0;
    // Lets the program's queued work run (messages are pumped).
    virtual void ProcessMessages() {}
};

class TWaitStack {
public:
    explicit TWaitStack(IWaitWindow& window) : window_(window) {}

    // While set and answering true, texts go to the splash's activity line.
    std::function<bool()> splashShown;
    std::function<void(const std::string&)> showActivity;

    // Shows the text and sets handle (also answered).
    std::int32_t ShowWaitMessage(std::int32_t& handle, std::string_view text);
    // Removes the message and sets handle to 0.
    void HideWaitMessage(std::int32_t& handle);
    // Replaces the text of a shown message, on display or covered.
    void SetWaitMessage(std::int32_t handle, std::string_view text);
    // The additional line of the message on display.
    void SetAdditionalInfo(std::string_view text);

    bool FormExists() const { return formExists_; }
    bool Visible() const { return visible_; }
    std::int32_t Current() const { return current_; }
    const TWaitFormContent& Displayed() const { return displayed_; }
    const std::vector<TWaitFormContent>& Stack() const { return stack_; }
    bool IsPending(std::int32_t handle) const { return pending_.count(handle) != 0; }

private:
    void WmhShow(std::int32_t handle, const std::string& text);
    void WmhHide(std::int32_t handle);
    std::size_t StackIndex(std::int32_t handle) const;
    void Display();

    IWaitWindow& window_;
    bool formExists_ = false;
    bool visible_ = false;
    std::int32_t counter_ = 0;
    std::int32_t current_ = 0;
    std::set<std::int32_t> pending_;
    std::vector<TWaitFormContent> stack_;
    TWaitFormContent displayed_;
};

// One modal run's form state.
class TWaitFormLogic {
public:
    static constexpr int kNone = 0, kOk = 1, kCancel = 2;

    void Setup(std::string_view text, std::uint32_t colour, bool cancelAllowed);
    // The callback runs at every tick; the interval is normalised.
    void SetupTicker(std::int32_t intervalMs, std::function<void()> callback);
    // 0 clears the deadline; the additional line is cleared.
    void SetupTimeout(std::int32_t ms);
    // One tick: the callback, then the count-down or, at the deadline,
    // Done(cancel). Answers true while the run goes on.
    bool DoTick();
    void UpdateRemainSecsInfo();
    void Done(bool cancel) { result_ = cancel ? kCancel : kOk; }
    // Runs the operation: an exception ends the run with Cancel and goes
    // on to the caller; a result still open becomes OK.
    void RunOperation(const std::function<void()>& operation);

    int Result() const { return result_; }
    bool IsCancelled() const { return result_ == kCancel; }
    bool CancelAllowed() const { return cancelAllowed_; }
    // Escape and the window's close request end the run only with cancel
    // allowed.
    bool EscapeEndsRun() { return cancelAllowed_ ? (Done(true), true) : false; }
    std::int32_t Interval() const { return interval_; }
    const std::string& Message() const { return message_; }
    std::uint32_t Colour() const { return colour_; }
    const std::string& Additional() const { return additional_; }
    std::int64_t Deadline() const { return deadline_; }

private:
    std::string message_;
    std::string additional_;
    std::uint32_t colour_ = kButtonFace;
    bool cancelAllowed_ = false;
    std::int32_t interval_ = 1000;
    std::function<void()> tick_;
    std::int64_t deadline_ = 0;
    std::int64_t lastShown_ = 0;
    bool cleared_ = false;
    int result_ = kNone;
};

}  // namespace station

// The terminal window's frame protocol without widgets: the auto-close
// count every screen and popup has, the dialog frame's buttons, results and
// modal protocol, the popup stack, the service login by taps and PIN, and
// the texts of the state screens and of the pump start dialog. The widgets
// of ui/ hold one of these each and follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include "platform/rtl/exceptions.h"
#include <string>
#include <vector>

namespace station::terminal {

// Modal results.
enum TPtResult : std::int32_t { mrNone = 0, mrOk = 1, mrCancel = 2, mrRetry = 4, mrYes = 6, mrNo = 7 };
// "unknown modal result: <code>" for a result without a caption.
std::string ResultCaption(std::int32_t result);

// The auto-close count of a frame on the monotonic clock (ms).
class TPtCountDown {
public:
    // ms of 0 or less: the default when positive, else fallbackMs.
    void Start(std::int32_t ms, std::int32_t defaultMs, std::int32_t fallbackMs, std::int64_t nowMs);
    void Stop() { running_ = false; }
    // Again with the full interval while it runs.
    void Restart(std::int64_t nowMs);
    // Stops a running count and remembers it was paused.
    void Pause();
    // A paused count starts again with the full interval.
    void ResumeIfPaused(std::int64_t nowMs);
    bool Running() const { return running_; }
    bool Paused() const { return paused_; }
    std::int32_t Interval() const { return interval_; }
    // -1 when the count does not run.
    std::int64_t RemainingMs(std::int64_t nowMs) const;
    // True once when the running count has ended; it stops then.
    bool Expired(std::int64_t nowMs);

private:
    std::int32_t interval_ = 0;
    std::int64_t deadline_ = 0;
    bool running_ = false, paused_ = false;
};

// The dialog frame's looks and button sets.
enum TPtLook : std::uint8_t { lookPlain = 0, lookWarning = 1, lookError = 2 };
// The results of a set's buttons, left to right; set 1 is the back button
// (Cancel). "invalid buttons: <n>" for other sets.
std::vector<std::int32_t> ButtonSetResults(std::int32_t set);

class TPtDialogModel {
public:
    void Setup(std::int32_t buttonSet);
    const std::vector<std::int32_t>& Buttons() const { return buttons_; }
    bool IsModal() const { return modal_; }
    void SetModal(bool on) { modal_ = on; }
    std::int32_t ModalResult() const { return result_; }
    bool ClosedByTimeout() const { return timedOut_; }
    // A button touched: OK and Yes ask canAccept first (false keeps the
    // dialog open). True when a result was set.
    bool Press(std::size_t index);
    // "CloseModal misuse" unless modal and still open.
    void CloseModal(std::int32_t result);
    // The count ended: a modal dialog presses its first button (or ends
    // through done when it has none); false for a dialog that is not
    // modal (it behaves as any screen).
    bool TimeOut();
    std::function<bool()> canAccept;
    std::function<void()> done;  // OnModalDone

private:
    std::vector<std::int32_t> buttons_;
    std::int32_t result_ = 0;
    bool modal_ = false, timedOut_ = false;
};

// The popup stack, top last.
template <typename T>
class TPtPopupStack {
public:
    void Push(T* frame) { items_.push_back(frame); }
    // "no popup frame found" when it is not there; true when it was the top.
    bool Pop(T* frame)
    {
        for (std::size_t i = items_.size(); i-- > 0;)
            if (items_[i] == frame) {
                const bool top = i + 1 == items_.size();
                for (std::size_t j = i + 1; j < items_.size(); ++j) items_[j - 1] = items_[j];
                items_.pop_back();
                return top;
            }
        throw rtl::Exception("no popup frame found");
    }
    bool Contains(const T* frame) const
    {
        for (T* f : items_)
            if (f == frame) return true;
        return false;
    }
    T* Top() const { return items_.empty() ? nullptr : items_.back(); }
    bool Empty() const { return items_.empty(); }
    std::size_t Size() const { return items_.size(); }

private:
    std::vector<T*> items_;
};

// The service login: three taps on the title or bottom strip ask the PIN
// (home or out of order, no popup open); a reset tick every 3 s empties
// the count. A role whose PIN is not set cannot be entered; three wrong
// PINs in a row refuse the login for a minute. Failures are logged
// without the PIN.
class TPtServiceLogin {
public:
    // True when this tap asks the PIN.
    bool Tap(std::uint8_t state, bool popupsOpen);
    void ResetTick() { taps_ = 0; }
    std::int32_t Taps() const { return taps_; }
    // The role (1 administrator, 2 operator) the PIN gives, 0 none.
    std::uint8_t Login(std::int32_t pin, std::optional<std::int32_t> adminPin, std::optional<std::int32_t> operatorPin,
                       std::int64_t nowMs);
    // While refused nothing is asked.
    bool LockedOut(std::int64_t nowMs) const { return lockedUntil_ > nowMs; }

private:
    std::int32_t taps_ = 0;
    std::int32_t failures_ = 0;
    std::int64_t lockedUntil_ = 0;
};
inline constexpr std::int32_t kServiceLoginAttempts = 3;
inline constexpr std::int64_t kServiceLoginLockMs = 60000;

// The screen of a state: kind, title, time-out class (-1 none).
enum class TPtScreenKind {
    Message,  // a dialog frame with the state's text
    Service,
    Prices,
    FpSelection,
    FuelSelection,
    PaymentMethod,
    CashInput,
    CardPayment,
    ReceiptType,
    ConfirmAdvance,
    PumpStart,
    FuelingStarted,
    JobInfo,
    TankSelection,
    Diagnostics,
    CritTemperature,
    FpBusy,
    NotReady,  // "Еще не готово."
};
struct TPtScreen {
    TPtScreenKind kind = TPtScreenKind::NotReady;
    std::string title;
    std::string text;        // message screens
    std::int32_t buttonSet = 0;  // message screens: 0 none, 1 back
    std::int32_t timeoutClass = -1;
};
// "unknown payment method" for a card state with another method.
TPtScreen ScreenOfState(std::uint8_t state, std::uint8_t paymentMethod);

// The text of the busy fuelling point screen.
std::string FpBusyText(std::int32_t number, bool busy);

// The pump start dialog at a stage: nothing shown for 0, 13 and 14;
// "unknown start stage" above 14.
struct TPtStartDialog {
    bool shown = false;
    bool error = false;
    std::string text;
    std::string voice;
};
TPtStartDialog StartDialogOf(std::uint8_t stage, bool error, const std::string& lastCardError);

// The card manager's PIN as text: the number in decimal (no leading zeros).
inline std::string PinText(std::int32_t pin) { return std::to_string(pin); }

}  // namespace station::terminal

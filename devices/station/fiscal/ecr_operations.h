// The register operations the operator starts from menus and dialogs
// (reports, shift opening and closing on the register, totals, cash in and
// out, date and time, continuing and cancelling a receipt, the shop's
// marking-code check): each queues its transaction on the worker and, when
// the outcome matters, waits for its event, first briefly (500 ms) and then
// in a modal wait window with the operation's title and a five-minute
// count-down.
//
// What a reader must know before changing this:
//  1. Main thread only. The wait window keeps the dispatcher serving while
//     the worker runs the transaction (its error dialog included).
//  2. The wait window is TEcrWaitLogic (ticks, outcome, count-down on the
//     clock it is given) shown by an IEcrOperationDialogs; the Qt window is
//     in ui/, installed at start-up. Without one, the headless default waits
//     on the dispatcher with the same logic.
//  3. A wait that runs out (five minutes) returns false; the transaction
//     itself is not aborted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/station/fiscal/ecr_events.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace devices {

class TEcr;

// What an operation does with the event of its transaction.
class TBaseEcrOperationResult {
public:
    virtual ~TBaseEcrOperationResult() = default;
    virtual void HandleEvent(const TEcrEvent& event) = 0;
};

// The tag 2106 result of a marking-code check; -1 until an event brings one.
class TTag2106EcrOpRes : public TBaseEcrOperationResult {
public:
    void HandleEvent(const TEcrEvent& event) override;
    std::int32_t CheckResult = -1;
};

// The wait window's logic: every tick looks for the transaction's event;
// the count-down ends the wait unanswered.
class TEcrWaitLogic {
public:
    enum class TState { Waiting, Succeeded, Failed, TimedOut };
    static constexpr std::int32_t kTickMs = 250;
    static constexpr std::int64_t kCountDownMs = 300000;

    TEcrWaitLogic(TEcrEvents& events, std::int32_t tid, TBaseEcrOperationResult* handler, std::string title,
                  std::int64_t startMs);
    // One tick at nowMs (the clock given at the start); returns the state.
    TState Tick(std::int64_t nowMs);
    TState State() const { return state_; }
    const std::string& Title() const { return title_; }
    // Seconds left of the count-down at nowMs (for the window's text).
    std::int64_t SecondsLeft(std::int64_t nowMs) const;

private:
    TEcrEvents& events_;
    std::int32_t tid_;
    TBaseEcrOperationResult* handler_;
    std::string title_;
    std::int64_t deadlineMs_;
    TState state_ = TState::Waiting;
};

// The operator dialogs of the operations. The defaults: the sum and the
// date through the program's input box, the wait on the dispatcher.
class IEcrOperationDialogs {
public:
    virtual ~IEcrOperationDialogs() = default;
    // The sum entry form; true on OK.
    virtual bool EnterSum(rtl::Currency& amount, const std::string& caption);
    // The date-time form; true on OK.
    virtual bool EditDateTime(rtl::TDateTime& value);
    // Shows the wait window until the logic leaves Waiting; true exactly
    // when it Succeeded.
    virtual bool RunWait(TEcrWaitLogic& logic);
};

// Registers the dialogs (nullptr: the defaults); returns the previous ones.
IEcrOperationDialogs* SetEcrOperationDialogs(IEcrOperationDialogs* dialogs);
IEcrOperationDialogs& EcrOperationDialogs();
// Milliseconds on the monotonic clock (the wait windows' clock).
std::int64_t EcrWaitClockMs();

class TEcrOperations {
public:
    explicit TEcrOperations(TEcr* ecr = nullptr) : Ecr(ecr) {}

    // Queues through call and, when waiting, waits for the outcome.
    bool RunWithWait(const std::string& title, TBaseEcrOperationResult* handler, bool wait,
                     const std::function<std::int32_t(TEcr&)>& call);

    bool PrintReport();
    bool CloseShift();
    bool GetRegisters();
    bool GetCashSum();
    bool SetTime(rtl::TDateTime value);
    bool SectionReport();
    bool CashIn(rtl::Currency amount);
    bool CashOut(const std::string& comment, rtl::Currency amount);
    bool OpenShift();
    bool GetTime();
    // The check result goes to checkResult; a transaction that brought none
    // aborts the caller's action (rtl::EAbort).
    bool ValidateMarkingCode(const std::string& code, std::uint8_t mode1, std::uint8_t mode2,
                             std::int32_t& checkResult);
    bool AcceptOrRejectMark(const std::string& code, bool accept, std::int32_t& checkResult);
    void ContinueCheck();
    void CancelCheck();
    // Asks the amount, then CashOut or CashIn; an amount of 0 or less stops
    // with "Неправильная сумма: ..." (rtl::EAbort after the message).
    void CashInOut(bool withdraw);

    TEcr* Ecr = nullptr;
    rtl::Currency CashAmount;
    rtl::TDateTime TimeToSet;
    std::string CashComment;
    std::string MarkingCode;
    std::uint8_t MarkMode1 = 0, MarkMode2 = 0;
    bool MarkAccept = false;

    // The brief first wait; tests replace it.
    std::function<TEcrEventRef(TEcrEvents& events, std::int32_t tid, std::int32_t ms)> FirstWait;
    // The wait windows' clock; tests replace it.
    std::function<std::int64_t()> ClockMs = EcrWaitClockMs;

private:
    bool Present() const;
};

// The program's operations module, made on first use.
TEcrOperations& EcrOperations();

}  // namespace devices

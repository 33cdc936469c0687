// Register operations with their wait (see ecr_operations.h).
#include "devices/station/fiscal/ecr_operations.h"

#include <atomic>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/time/monotime.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/ui_dispatcher.h"

namespace devices {

// ---- Results ----

void TTag2106EcrOpRes::HandleEvent(const TEcrEvent& event)
{
    // The cast gives null for an event without data or with data of another type. CheckResult then
    // stays -1, which the marking operations turn into an abort.
    if (const auto* mark = dynamic_cast<const TEtnValidateOrAcceptOrRejectMark*>(event.Data.get()))
        CheckResult = mark->CheckResult;
}

// ---- The wait ----

TEcrWaitLogic::TEcrWaitLogic(TEcrEvents& events, std::int32_t tid, TBaseEcrOperationResult* handler,
                             std::string title, std::int64_t startMs)
    : events_(events), tid_(tid), handler_(handler), title_(std::move(title)), deadlineMs_(startMs + kCountDownMs)
{
}

TEcrWaitLogic::TState TEcrWaitLogic::Tick(std::int64_t nowMs)
{
    // A finished wait keeps its state and does not look again, so further ticks cannot run the
    // handler a second time.
    if (state_ != TState::Waiting)
        return state_;
    // The event is looked for before the deadline is tested, so an outcome that is there at the
    // last tick still counts. The handler also runs for failed outcomes, which may carry a result.
    if (const TEcrEventRef event = events_.Find(tid_)) {
        if (handler_)
            handler_->HandleEvent(*event);
        state_ = IsEcrEventSuccess(*event) ? TState::Succeeded : TState::Failed;
    } else if (nowMs >= deadlineMs_) {
        state_ = TState::TimedOut;
    }
    return state_;
}

std::int64_t TEcrWaitLogic::SecondsLeft(std::int64_t nowMs) const
{
    const std::int64_t left = deadlineMs_ - nowMs;
    // Rounded up so that 0 appears only when the time is over: 1 ms left shows 1, and 299001 ms
    // shows 300.
    return left <= 0 ? 0 : (left + 999) / 1000;
}

std::int64_t EcrWaitClockMs() { return core::monotime::Millis(); }

namespace {

std::atomic<IEcrOperationDialogs*> g_dialogs{nullptr};
// The fallback has static lifetime, so the reference EcrOperationDialogs returns to it stays
// valid. Installed dialogs are not owned here and must outlive their use.
IEcrOperationDialogs g_defaultDialogs;

}  // namespace

bool IEcrOperationDialogs::EnterSum(rtl::Currency& amount, const std::string& caption)
{
    std::string text = core::utils::CurrStr(amount, false);
    if (!core::DialogService().InputQuery(caption, "Сумма:", text, false))
        return false;
    // The caller's amount changes only after OK; a cancelled dialog leaves it as it was.
    amount = rtl::Currency::FromDouble(core::InputTextToFloat(text));
    return true;
}

bool IEcrOperationDialogs::EditDateTime(rtl::TDateTime& value)
{
    std::string text = rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", value);
    if (!core::DialogService().InputQuery("Дата и время", "Дата и время:", text, false))
        return false;
    value = rtl::StrToDateTime(text);
    return true;
}

bool IEcrOperationDialogs::RunWait(TEcrWaitLogic& logic)
{
    rtl::UiDispatcher* d = rtl::UiDispatcherOrNull();
    // The first tick comes before any pause, so an event already stored ends the wait at once.
    while (logic.Tick(EcrWaitClockMs()) == TEcrWaitLogic::TState::Waiting) {
        // The condition is constantly false, so the dispatcher serves its queue for a whole tick.
        // A plain sleep on the main thread would block the calls the worker needs answered there,
        // its error dialog for one. Other threads, or a program without a dispatcher, just sleep.
        if (d && d->InMainThread())
            d->WaitUntil([] { return false; }, TEcrWaitLogic::kTickMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(TEcrWaitLogic::kTickMs));
    }
    return logic.State() == TEcrWaitLogic::TState::Succeeded;
}

IEcrOperationDialogs* SetEcrOperationDialogs(IEcrOperationDialogs* dialogs) { return g_dialogs.exchange(dialogs); }

IEcrOperationDialogs& EcrOperationDialogs()
{
    IEcrOperationDialogs* d = g_dialogs.load();
    return d ? *d : g_defaultDialogs;
}

// ---- Operations ----

bool TEcrOperations::Present() const { return Ecr && Ecr->IsPresent(); }

bool TEcrOperations::RunWithWait(const std::string& title, TBaseEcrOperationResult* handler, bool wait,
                                 const std::function<std::int32_t(TEcr&)>& call)
{
    // Ecr is dereferenced unchecked, so callers test Present first. The call runs right here,
    // before this method returns, which is why the lambdas may capture this.
    const std::int32_t tid = call(*Ecr);
    // True here means only that there is nothing to wait for, not that the transaction succeeded.
    if (!wait || tid == 0)
        return true;
    TEcrEvents* events = Ecr->Events();
    if (!events)
        return false;
    // Quick transactions end within this half second, so no wait window appears for them.
    const TEcrEventRef event =
        FirstWait ? FirstWait(*events, tid, 500) : events->WaitForEvent(tid, 500);
    // An event found here is handled and returned without entering the wait window, so the handler
    // sees it once.
    if (event) {
        if (handler)
            handler->HandleEvent(*event);
        return IsEcrEventSuccess(*event);
    }
    // An event published between the two waits is not lost, because it stays stored and the first
    // tick finds it. The count-down starts only now, so the whole wait can last about 300.5
    // seconds.
    TEcrWaitLogic logic(*events, tid, handler, title, ClockMs());
    return EcrOperationDialogs().RunWait(logic);
}

bool TEcrOperations::PrintReport()
{
    if (!Present())
        return false;
    // Returns without waiting, so true does not say that the report was printed; the outcome goes
    // to the subscribers.
    return RunWithWait("Печать отчета ККМ", nullptr, false, [](TEcr& e) { return e.XReport(); });
}

bool TEcrOperations::CloseShift()
{
    // The register must also have the reports capability; without it nothing is queued.
    if (!Present() || !(Ecr->GetCapabilities() & kEcrCapReports))
        return false;
    return RunWithWait("Закрытие смены ККМ", nullptr, true, [](TEcr& e) { return e.ZReport(); });
}

bool TEcrOperations::GetRegisters()
{
    if (!Present())
        return false;
    return RunWithWait("Получение регистров ККМ", nullptr, true, [](TEcr& e) { return e.GetTotals(); });
}

bool TEcrOperations::GetCashSum()
{
    // Reset before the presence check, so that a missing register or a failed request does not
    // leave the previous sum in place.
    if (Ecr)
        Ecr->SetCashInDrawer(rtl::Currency::FromInt(-1));
    if (!Present())
        return false;
    return RunWithWait("Получение суммы в ККМ", nullptr, true, [](TEcr& e) { return e.GetCurrentCash(); });
}

bool TEcrOperations::SetTime(rtl::TDateTime value)
{
    if (!Present())
        return false;
    // TDateTime counts days, so a value below 1 carries no date. The operator is then asked,
    // starting from the current time, and cancelling queues nothing.
    if (value.Value() < 1) {
        value = rtl::Now();
        if (!EcrOperationDialogs().EditDateTime(value))
            return false;
    }
    TimeToSet = value;
    return RunWithWait("Установка времени ККМ", nullptr, true,
                       [this](TEcr& e) { return e.SetDateTime(TimeToSet); });
}

bool TEcrOperations::SectionReport()
{
    if (!Present())
        return false;
    return RunWithWait("Печать отчета по секциям ККМ", nullptr, false, [](TEcr& e) { return e.SectionReport(); });
}

bool TEcrOperations::CashIn(rtl::Currency amount)
{
    // Zero and negative sums are refused without a message; CashInOut checks the sum first so that
    // the operator is told.
    if (!Present() || amount.Raw() <= 0)
        return false;
    CashAmount = amount;
    return RunWithWait("Внесение денег в ККМ", nullptr, true, [this](TEcr& e) { return e.DepositCash(CashAmount); });
}

bool TEcrOperations::CashOut(const std::string& comment, rtl::Currency amount)
{
    if (!Present() || amount.Raw() <= 0)
        return false;
    CashAmount = amount;
    CashComment = comment;
    return RunWithWait("Выплата денег из ККМ", nullptr, true,
                       [this](TEcr& e) { return e.WithdrawCash(CashComment, CashAmount); });
}

bool TEcrOperations::OpenShift()
{
    if (!Present())
        return false;
    return RunWithWait("Начало смены ККМ", nullptr, true, [](TEcr& e) { return e.QueueOpenShift(); });
}

bool TEcrOperations::GetTime()
{
    if (!Present())
        return false;
    return RunWithWait("Запрос времени ККМ", nullptr, true, [](TEcr& e) { return e.GetDateTime(); });
}

bool TEcrOperations::ValidateMarkingCode(const std::string& code, std::uint8_t mode1, std::uint8_t mode2,
                                         std::int32_t& checkResult)
{
    // Without a register checkResult is left untouched, so callers must not read it after this
    // return.
    if (!Present())
        return false;
    MarkingCode = code;
    MarkMode1 = mode1;
    MarkMode2 = mode2;
    // RunWithWait gets a pointer to this local, which is enough because the handler runs only
    // before that call returns.
    TTag2106EcrOpRes result;
    const bool ok = RunWithWait("Проверка КМ", &result, true, [this](TEcr& e) {
        return e.ValidateMarkingCode(MarkingCode, MarkMode1, MarkMode2);
    });
    // Assigned before the possible abort, so the caller's variable holds -1 even when the
    // exception leaves this method.
    checkResult = result.CheckResult;
    // Still -1 after a time-out or after an event without marking data. A failed transaction that
    // did bring a result does not abort: it returns false with checkResult filled.
    if (result.CheckResult == -1)
        throw rtl::EAbort();
    return ok;
}

bool TEcrOperations::AcceptOrRejectMark(const std::string& code, bool accept, std::int32_t& checkResult)
{
    if (!Present())
        return false;
    MarkingCode = code;
    MarkAccept = accept;
    TTag2106EcrOpRes result;
    const bool ok = RunWithWait("Принятие/отклонение КМ", &result, true,
                                [this](TEcr& e) { return e.AcceptOrRejectMark(MarkingCode, MarkAccept); });
    checkResult = result.CheckResult;
    // The same rule as in ValidateMarkingCode: no result aborts the caller's action, while a
    // result is passed on even when the outcome is a failure.
    if (result.CheckResult == -1)
        throw rtl::EAbort();
    return ok;
}

void TEcrOperations::ContinueCheck()
{
    if (!Present())
        return;
    // This path bypasses RunWithWait and reports no outcome. The first wait lets earlier work
    // finish before the receipt is continued, and the second holds the caller until the
    // continuation is done.
    Ecr->WaitForCompletion();
    Ecr->ContinueCheck();
    Ecr->WaitForCompletion();
}

void TEcrOperations::CancelCheck()
{
    if (!Present())
        return;
    // The waits stand on both sides for the same reason as in ContinueCheck.
    Ecr->WaitForCompletion();
    Ecr->CancelCheck();
    Ecr->WaitForCompletion();
}

void TEcrOperations::CashInOut(bool withdraw)
{
    if (!Present())
        return;
    rtl::Currency amount;
    if (!EcrOperationDialogs().EnterSum(amount, withdraw ? "Выплата денег" : "Внесение денег"))
        return;
    // ErrAbort leaves by exception, so a refused sum never reaches CashOut or CashIn.
    if (amount.Raw() <= 0)
        core::ErrAbort("Неправильная сумма: " + core::utils::CurrStr(amount, true), "Ошибка");
    if (withdraw)
        CashOut("", amount);
    else
        CashIn(amount);
}

TEcrOperations& EcrOperations()
{
    // Created with a null Ecr, so until a register is assigned the operations find none present
    // and queue nothing.
    static TEcrOperations operations;
    return operations;
}

}  // namespace devices

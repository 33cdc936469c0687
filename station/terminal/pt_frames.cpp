/*
 * Decides what the terminal shows and how its dialogs end, without drawing anything. Screens, busy
 * texts and start dialogs are looked up from a state or stage number, while the count-down, dialog
 * and service login keep state between calls. The current time comes in as nowMs, so the
 * count-down moves only when its owner polls it. In a dialog, buttons and time-outs both end in a
 * result that the done callback can read, whereas CloseModal sets the result without calling back.
 */
#include "station/terminal/pt_frames.h"

#include "core/base/runtime/log.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_settings.h"

namespace station::terminal {

std::string ResultCaption(std::int32_t result)
{
    switch (result) {
    case mrOk: return "OK";
    case mrCancel: return "Отмена";
    case mrRetry: return "Повтор";
    case mrYes: return "Да";
    case mrNo: return "Нет";
    }
    throw rtl::Exception("unknown modal result: " + std::to_string(result));
}

// ---- count-down ----

void TPtCountDown::Start(std::int32_t ms, std::int32_t defaultMs, std::int32_t fallbackMs, std::int64_t nowMs)
{
    paused_ = false;
    // The first positive value wins: Start(0, 0, 5000, 1000) runs until 6000. If none is positive,
    // the count-down stays stopped.
    if (ms <= 0) ms = defaultMs > 0 ? defaultMs : fallbackMs;
    running_ = false;
    interval_ = ms;
    if (ms > 0) {
        deadline_ = nowMs + ms;
        running_ = true;
    }
}

void TPtCountDown::Restart(std::int64_t nowMs)
{
    // Gives the full interval again, but does not revive a count-down that is paused, expired or
    // was never started.
    if (running_) deadline_ = nowMs + interval_;
}

void TPtCountDown::Pause()
{
    // Remembers whether it was running before stopping it, so that ResumeIfPaused does not start a
    // count-down that stood still.
    paused_ = running_;
    running_ = false;
}

void TPtCountDown::ResumeIfPaused(std::int64_t nowMs)
{
    if (!paused_) return;
    paused_ = false;
    // Resuming grants the whole interval anew, not the time that was left at the pause.
    if (interval_ > 0) {
        deadline_ = nowMs + interval_;
        running_ = true;
    }
}

std::int64_t TPtCountDown::RemainingMs(std::int64_t nowMs) const
{
    // -1 means not running; 0 means due but not yet collected by Expired.
    if (!running_) return -1;
    return deadline_ > nowMs ? deadline_ - nowMs : 0;
}

bool TPtCountDown::Expired(std::int64_t nowMs)
{
    if (!running_ || nowMs < deadline_) return false;
    // Stopping here makes expiry a single event: later polls answer false until the next start.
    running_ = false;
    return true;
}

// ---- dialog ----

std::vector<std::int32_t> ButtonSetResults(std::int32_t set)
{
    // The order matters: Press takes an index into this list and a time-out presses the first
    // entry. Set 4 therefore times out as OK, set 5 as Cancel.
    switch (set) {
    case 0: return {};
    case 1: return {mrCancel};
    case 2: return {mrOk};
    case 3: return {mrCancel};
    case 4: return {mrOk, mrCancel};
    case 5: return {mrCancel, mrOk};
    case 6: return {mrYes, mrNo};
    case 7: return {mrNo, mrYes};
    case 8: return {mrRetry, mrCancel};
    case 9: return {mrCancel, mrRetry};
    }
    throw rtl::Exception("invalid buttons: " + std::to_string(set));
}

void TPtDialogModel::Setup(std::int32_t buttonSet)
{
    // An unknown set throws here, before the earlier result is cleared. A result of 0 stands for
    // "not answered yet", which CloseModal relies on.
    buttons_ = ButtonSetResults(buttonSet);
    result_ = 0;
    timedOut_ = false;
}

bool TPtDialogModel::Press(std::size_t index)
{
    if (index >= buttons_.size()) return false;
    const std::int32_t r = buttons_[index];
    // Only OK and Yes ask canAccept; Cancel, No and Retry go through even when the input is not
    // acceptable.
    if ((r == mrOk || r == mrYes) && canAccept && !canAccept()) return false;
    // The result is stored before the callback, so done can already read it.
    result_ = r;
    if (done) done();
    return true;
}

void TPtDialogModel::CloseModal(std::int32_t result)
{
    // Allowed once per modal run: a result that is already set, by a button or an earlier call,
    // must not be overwritten.
    if (!modal_ || result_ != 0) throw rtl::Exception("CloseModal misuse");
    result_ = result;
}

bool TPtDialogModel::TimeOut()
{
    if (!modal_) return false;
    // Set before Press, so that done can tell a time-out from a real press of the same button.
    // Without buttons done runs with the result still 0.
    timedOut_ = true;
    if (!buttons_.empty()) {
        Press(0);
    } else if (done) {
        done();
    }
    return true;
}

// ---- service login ----

bool TPtServiceLogin::Tap(std::uint8_t state, bool popupsOpen)
{
    // Taps while popups are open are not counted, but earlier ones are kept. The state matters
    // only at the third tap, which starts the count over whether or not it opens the login.
    if (popupsOpen) return false;
    if (++taps_ < 3) return false;
    taps_ = 0;
    return state == ptsOutOfOrder || state == ptsFpSelection;
}

std::uint8_t TPtServiceLogin::Login(std::int32_t pin, std::optional<std::int32_t> adminPin,
                                    std::optional<std::int32_t> operatorPin, std::int64_t nowMs)
{
    // Checked before the PIN, so during the lock even a correct one is refused, and attempts
    // neither count nor extend the lock. The caller gets 0 in both cases.
    if (LockedOut(nowMs)) {
        core::Log("PT", "Вход в сервисный режим временно заблокирован");
        return 0;
    }
    std::uint8_t role = 0;
    // The administrator is compared first, so equal PINs give role 1. A PIN that is not set
    // matches nothing, not even 0.
    if (adminPin && pin == *adminPin) role = 1;
    else if (operatorPin && pin == *operatorPin) role = 2;
    if (role != 0) {
        // Only failures in a row count towards the lock.
        failures_ = 0;
        core::Log("PT", role == 1 ? "Вход в сервисный режим: администратор" : "Вход в сервисный режим: оператор");
        return role;
    }
    ++failures_;
    core::Log("PT", "Неверный ПИН-код сервисного режима (попытка " + std::to_string(failures_) + ")");
    if (failures_ >= kServiceLoginAttempts) {
        // Cleared together with setting the lock, so a full set of attempts is available once it
        // ends.
        failures_ = 0;
        lockedUntil_ = nowMs + kServiceLoginLockMs;
        core::Log("PT", "Вход в сервисный режим заблокирован на минуту");
    }
    return 0;
}

// ---- screens ----

TPtScreen ScreenOfState(std::uint8_t state, std::uint8_t method)
{
    const TPtStrs& s = PtStrs();
    using K = TPtScreenKind;
    switch (state) {
    case ptsOutOfOrder: return {K::Message, "Терминал не работает", "Терминал не работает", 0, -1};
    case ptsBusy: return {K::Message, "Терминал занят", "Подождите немного, пожалуйста...", 0, -1};
    case ptsMessage: return {K::Message, "", "", 1, -2};  // the application's message and time-out
    case ptsFpBusy: return {K::FpBusy, "ТРК ЗАНЯТА", "", 1, kTimeoutShort};
    case ptsStarting: return {K::Message, "Терминал Орвин", "Запуск...", 0, -1};
    case ptsService: return {K::Service, s.ServiceTitleText, "", 0, kTimeoutLong};
    case ptsPrices: return {K::Prices, s.ProductPricesTitleText, "", 0, kTimeoutLong};
    case ptsFpSelection: return {K::FpSelection, "Выбор ТРК", "", 0, -1};
    case ptsFuelSelection: return {K::FuelSelection, "Выбор нефтепродукта", "", 0, kTimeoutMedium};
    case ptsPaymentMethod: return {K::PaymentMethod, s.SelectPaymentMethodTitleText, "", 0, kTimeoutMedium};
    case ptsCashInput: return {K::CashInput, "Внесите деньги", "", 0, kTimeoutMedium};
    // The three card states share a screen kind, and only here is method read; for other states
    // its value has no effect. An unknown method throws, while an unknown state falls through to
    // the "not ready" screen at the end.
    case ptsBankCard:
    case ptsFuelCard:
    case ptsBonusAmount: {
        std::string title;
        switch (method) {
        case pmBankCard: title = "Оплата банковской картой"; break;
        case pmFuelCard: title = "Оплата топливной картой"; break;
        case pmBonus: title = "Оплата бонусами"; break;
        default: throw rtl::Exception("unknown payment method");
        }
        return {K::CardPayment, title, "", 0, kTimeoutMedium};
    }
    case ptsScanReceipt: return {K::Message, "Оплата чеком", "Отсканируйте чек", 1, kTimeoutMedium};
    case ptsBonusQuery: return {K::Message, "Оплата бонусами", "Запрос информации по карте", 1, kTimeoutLong};
    case ptsAdvancePrinting: return {K::Message, "Подождите...", "Печать чека", 0, kTimeoutLong};
    case ptsReceiptType: return {K::ReceiptType, "Выберите", "", 0, kTimeoutShort};
    case ptsConfirmAdvancePayment: return {K::ConfirmAdvance, "Отпуск по чеку", "", 0, kTimeoutMedium};
    case ptsPumpStart: return {K::PumpStart, "Запуск ТРК", "", 0, -1};
    case ptsFuelingStarted: return {K::FuelingStarted, "Можете заправляться", "", 1, kTimeoutShort};
    case ptsJobInfo: return {K::JobInfo, "Информация", "", 0, kTimeoutMedium};
    case ptsTankSelection: return {K::TankSelection, s.TankSelectionTitleText, "", 0, kTimeoutLong};
    case ptsDiagnostics: return {K::Diagnostics, s.DevicesDiagnosticsTitleText, "", 0, kTimeoutLong};
    case ptsCritTemperature:
        return {K::CritTemperature, s.CritTemperatureWarningTitleText, "", 0, kTimeoutVeryShort};
    }
    return {K::NotReady, "Ошибка", "Еще не готово.", 1, kTimeoutShort};
}

std::string FpBusyText(std::int32_t number, bool busy)
{
    const std::string fp = PtStrs().FuelingPointN + std::to_string(number);
    // A pump that is not busy is reported here as one whose nozzle was not hung back, so the
    // caller should ask only when the pump cannot be used.
    if (busy) return fp + " занята.\r\nДождитесь ее освобождения.";
    return "На " + fp +
           " не был возвращен раздаточный кран после предыдущей заправки.\r\n\r\nТребуется возвратить раздаточный "
           "кран в ТРК и затем установить его в топливный бак.";
}

TPtStartDialog StartDialogOf(std::uint8_t stage, bool error, const std::string& lastCardError)
{
    struct TRow {
        const char* progress;
        const char* failure;
        bool withCardError;
        const char* voice;
    };
    TRow row{};
    switch (stage) {
    // These stages have no dialog: they return before shown is set, whatever the error flag says.
    case 0:
    case 13:
    case 14: return {};
    case 1: row = {"Инициализация отпуска...", "Ошибка инициализации отпуска", false, ""}; break;
    case 2:
    case 3:
    case 12: row = {"Дебет бонусной карты...", "Ошибка дебета бонусной карты", true, "show_me_bonus_card"}; break;
    case 4: row = {"Печать чека...", "Ошибка печати чека", false, ""}; break;
    case 5:
    case 7: row = {"Дебет топливной карты...", "Ошибка дебета топливной карты", true, "show_me_fuel_card"}; break;
    case 6: row = {"Запуск ТРК...", "Ошибка запуска ТРК", false, ""}; break;
    case 8:
    case 9:
        row = {"Отложенные возвраты без карты", "Ошибка отложенных возвратов без карты", true, ""};
        break;
    case 10:
        row = {"Авторизация банковской карты...", "Ошибка авторизации банковской карты", true, ""};
        break;
    case 11: row = {"Дебет банковской карты...", "Ошибка дебета банковской карты", true, "show_me_bank_card"}; break;
    default: throw rtl::Exception("unknown start stage");
    }
    TPtStartDialog d;
    d.shown = true;
    d.error = error;
    d.text = error ? row.failure : row.progress;
    // The card error is added only for stages marked withCardError, so an old one does not appear
    // under a printing or pump failure. Stage 5 with error text "X" gives "Ошибка дебета топливной
    // карты", a line break and "X"; stage 4 leaves "X" out.
    if (error && row.withCardError && !lastCardError.empty()) d.text += "\r\n" + lastCardError;
    // The bank card prompt is not played over its own error.
    if (!(error && stage == 11)) d.voice = row.voice;
    return d;
}

}  // namespace station::terminal

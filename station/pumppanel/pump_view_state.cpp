/*
 * Reduces the pump controller's state and the start and finish stages of an order to one view
 * state number, and derives from that number what the operator sees and hears. ComputeViewState
 * picks the number, using StartStageState for an idle pump or a start without link. StateLook,
 * StateBlinks, NozzleIndicatorHidden and BlinkStep then read it, so a new number has to be
 * considered in each of them. The functions store nothing: input arrives in structures, and what
 * must last until the next call, such as the tone already given, is returned for the caller to
 * carry over.
 */
#include "station/pumppanel/pump_view_state.h"

#include "devices/pumps/pump_types.h"
#include "platform/rtl/exceptions.h"

namespace pumppanel {

using namespace pumps;

// The first matching check wins, so their order is the precedence. A closed shift gives 1 even
// with a locked tank or a start under way, and a running start stage hides the dead remainder,
// holder and blocked output tests at the end.
std::uint8_t StartStageState(const TStateInputs& in)
{
    if (in.shiftOpen && in.tankLocked) return 2;
    if (!in.shiftOpen) return 1;
    if (in.waitReceiptOption && !in.registerPresent) return 3;
    if (in.tankLocked) return 2;
    // Picks between a stage's normal and failed state: stage 4 gives 10, or 11 once stageFailed is
    // set.
    auto pair = [&](std::uint8_t ok, std::uint8_t failed) { return in.stageFailed ? failed : ok; };
    switch (in.startStage) {
    case 8: case 9: return pair(36, 37);
    case 4: return pair(10, 11);
    case 3: case 5: return pair(14, 15);
    case 2: case 7: return pair(16, 17);
    case 10: return pair(39, 40);
    case 11: return pair(41, 42);
    case 12: return pair(54, 55);
    case 6: return pair(9, 18);
    // Stages 13 and 14 have no failed counterpart, so stageFailed is ignored for them.
    case 13: return 60;
    case 14: return 61;
    default: break;
    }
    // Reached only when startStage matched no case above, so these reasons cannot replace the
    // display of a start in progress.
    if (in.deadRestLockOption && in.tankAtDeadRemainder) return 4;
    if (in.heldByOther) return 35;
    if (in.outputBlocked) return 38;
    return 8;
}

std::uint8_t ComputeViewState(const TStateInputs& in)
{
    // The top bit is masked off before the comparison, so 0x85 is handled as 5.
    const std::uint8_t ctl = in.ctlState & 0x7F;
    std::uint8_t s = 0;
    switch (ctl) {
    // A lost link during a start keeps showing the start's progress; only with startStage 0 does
    // the view say the pump does not answer.
    case psNoLink: s = in.startStage != 0 ? StartStageState(in) : 6; break;
    case psResetting: s = 7; break;
    case psIdle: s = StartStageState(in); break;
    case psOutput: s = 20; break;
    case psError: s = in.startStage != 0 ? 18 : 28; break;
    case psStarting: case psResuming: s = 9; break;
    case psCantStart: s = 29; break;
    case psStopping: case psPausing: s = 19; break;
    case psStopped: s = 22; break;
    case psStoppedDueError: case psPendingOverflow: s = 25; break;
    // State 31 needs both an open shift and a job that is not prepaid. StateLook draws 31 and 53
    // alike, so the difference matters only to code that tests the number.
    case psOutputComplete: s = in.prepaidJob ? 53 : in.shiftOpen ? 31 : 53; break;
    case psPaused: s = 21; break;
    case psOverflow: s = 26; break;
    case psInputProduct: s = 27; break;
    case psLinkLoss: s = 5; break;
    case psInactive: case psDisabled: s = in.linkReady ? 7 : 34; break;
    // Unknown controller states throw here, before the finish stage is looked at, so a finish
    // stage cannot mask them.
    case psNone: throw rtl::Exception("UNKNOWN PUMP STATE (" + in.ctlStateText + ")");
    default: throw rtl::Exception("UNKNOWN PUMP STATE (INVALID STATE " + std::to_string(ctl) + ")");
    }
    auto pair = [&](std::uint8_t ok, std::uint8_t failed) { return in.stageFailed ? failed : ok; };
    // A finish stage listed here replaces whatever the controller state gave, errors included:
    // output complete with stage 5 shows 32, or 33 if the stage failed. Other values leave the
    // state alone.
    switch (in.finishStage) {
    case 4: s = pair(12, 13); break;
    case 5: case 6: s = pair(32, 33); break;
    case 7: case 8: case 9: case 10: s = pair(23, 24); break;
    case 12: s = pair(43, 44); break;
    case 13: s = pair(45, 46); break;
    case 14: s = pair(47, 48); break;
    case 15: s = pair(49, 50); break;
    case 16: s = pair(51, 52); break;
    case 17: s = pair(56, 57); break;
    case 18: s = pair(58, 59); break;
    case 19: s = 62; break;
    case 20: s = 63; break;
    default: break;
    }
    // Comes last because it refines the final number: while starting (9) or unable to start (29),
    // a lifted nozzle other than the pump's own turns the state into 30. A liftedNozzle of 0 means
    // none is lifted.
    if ((s == 9 || s == 29) && in.liftedNozzle != 0 && in.liftedNozzle != in.ownNozzle) s = 30;
    return s;
}

bool StateBlinks(std::uint8_t state, std::uint8_t subState)
{
    // The listed states blink whatever the substate. The others blink only at substate 1, except
    // 20, which then changes its colour and text in StateLook but stays steady.
    switch (state) {
    case 28: case 26: case 5: case 25: case 18: return true;
    default: return state != 20 && subState == 1;
    }
}

TViewFocus FocusAfterRedraw(const TFocusInputs& in)
{
    // When the entries are hidden, focus inside one of them has to move to the view; focus
    // anywhere else is left alone.
    if (!in.entriesShown) return in.inEntry ? TViewFocus::view : TViewFocus::keep;
    // Tested before onView, so an active view that has just entered postpay goes to the sum even
    // if the dose would be next.
    if (in.enteredPostpay && in.active && !in.elsewhere) return TViewFocus::sum;
    if (in.onView) return in.sumNext ? TViewFocus::sum : TViewFocus::dose;
    return TViewFocus::keep;
}

bool NozzleIndicatorHidden(std::uint8_t state)
{
    // These are states for which StateLook also turns the entries off; 27 and 28 turn them off too
    // but keep the indicator.
    switch (state) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 34: case 35: case 38: return true;
    default: return false;
    }
}

TStateLook StateLook(std::uint8_t state, const TLookInputs& in)
{
    using namespace colour;
    TStateLook l;
    // Set before the switch, so blinking is decided even for a state that changes nothing else.
    l.blinks = StateBlinks(state, in.subState);
    auto set = [&](std::uint32_t c, std::string text, bool entries) {
        l.colour = c;
        l.text = std::move(text);
        l.entries = entries;
    };
    switch (state) {
    case 0: l.changes = false; break;
    case 1: set(kSilver, "Нет смены", false); break;
    case 2: set(kRed, "Заблокирована", false); break;
    case 3: set(kRed, "НЕТ ККМ", false); break;
    case 4: set(kMaroon, "Мертв. ост.", false); break;
    case 5: set(kRed, "ПОТЕРЯ СВЯЗИ!", true); break;
    case 6: set(kGrey, in.subState == 4 ? "Инициализация..." : "Не отвечает", false); break;
    case 7: set(kGrey, "Сброс...", false); break;
    // At a loading point a free pump still shows its state but offers no entries.
    case 8: set(kSilver, in.cardReading ? "Чтение карты" : "Свободна", !in.loadingPoint); break;
    case 9:
        // Substate 2 takes precedence over the level measurement text, which needs start stage 6
        // as well.
        if (in.subState == 2) set(kYellow, "Нет запуска", true);
        else if (in.startStage == 6 && in.levelMeasurement) set(kSilver, "Замер уровня...", true);
        else set(kFuchsia, "Запуск", true);
        break;
    case 10: set(kFuchsia, "Печать чека", true); break;
    case 11: case 13: set(kRed, "Чек не напечатан", true); break;
    case 12: set(kAqua, "Печать чека", true); break;
    case 14: case 54: set(kFuchsia, "Дебет карты", true); break;
    // The failed counterparts of the card stages share one look; failed receipts (11, 13) and a
    // failed start (18) have their own.
    case 15: case 17: case 24: case 33: case 37: case 40: case 42: case 44: case 46: case 48: case 50: case 52:
    case 55: case 57: case 59: set(kRed, "Ошибка карты", true); break;
    case 16: set(kFuchsia, "Чтение карты", true); break;
    case 18: {
        std::string t = "ЗАПУСК!";
        // A missing link is named instead of the error text, so the two never appear together.
        if (in.ctlNoLink) t += " НС";
        else if (!in.errorText.empty()) t += " " + in.errorText;
        set(kRed, t, true);
        break;
    }
    case 19: set(kAqua, "Остановка", true); break;
    case 20: {
        // This colour applies only if the substate is not 1, which turns the view yellow below.
        const std::uint32_t c = in.subState == 3 || in.ctlOutputComplete ? kSilver : kLime;
        if (in.subState == 1) set(kYellow, "Нет отпуска", true);
        else set(c, in.prepaidJob ? "Отпуск" : "До полн. бака", true);
        break;
    }
    case 21: if (in.subState == 1) set(kRed, "НЕТ ОТПУСКА!", true); else set(kAqua, "Пауза", true); break;
    case 22: if (in.subState == 1) set(kRed, "НЕТ ОТПУСКА!", true); else set(kAqua, "Остановлена", true); break;
    case 23: case 56: set(kAqua, "Возврат на карту", true); break;
    case 25: set(kRed, "Остановлена " + in.errorText, true); break;
    case 26: set(kRed, "ПЕРЕЛИВ!", true); break;
    case 27: set(kGreen, "Прием НП", false); break;
    case 28: set(kRed, "ОШИБКА! " + in.errorText, false); break;
    case 29: set(kRed, "Пистолет снят", true); break;
    case 30: set(kRed, "Неправильный пист.", true); break;
    case 31: case 53: set(kAqua, "Отпуск завершен", true); break;
    case 32: set(kAqua, in.orderProcessing ? "Обработка заказа" : "Дебет карты", true); break;
    case 34: set(kGrey, "Занята", false); break;
    case 35: set(kLightGrey, in.holderWs >= 256 ? "Прием заказа" : "Заблокирована", false); break;
    case 36: set(kFuchsia, "Учетн. возврат", true); break;
    case 38: set(kLightGrey, "Заблокирована", false); break;
    case 39: set(kFuchsia, "Заказ по карте", true); break;
    case 41: case 43: case 51: set(kFuchsia, "Оплата по карте", true); break;
    case 45: set(kFuchsia, "Отмена заказа", true); break;
    case 47: set(kFuchsia, "Возврат по карте", true); break;
    case 49: set(kFuchsia, "Отмена оплаты", true); break;
    case 58: set(kAqua, "Дебет карты", true); break;
    case 60: case 61: case 62: case 63: set(kAqua, "Дебет завершен", true); break;
    // A number without a case leaves the look marked as unchanged, like state 0.
    default: l.changes = false; break;
    }
    return l;
}

TBlinkStep BlinkStep(const TBlinkInputs& in)
{
    TBlinkStep step;
    step.swap = StateBlinks(in.state, in.subState);
    // The caller has to pass beepedAfter back as beeped on the next step, or the tone would repeat
    // at each one.
    step.beepedAfter = in.beeped;
    // One tone per lift: the first step in state 8 with a nozzle lifted beeps, and later steps
    // stay silent. A nozzle lifted earlier beeps once the pump becomes free.
    if (in.state == 8 && in.soundEnabled && in.liftedNozzle != 0 && !in.beeped) {
        step.beep = true;
        step.beepedAfter = true;
    }
    // Hanging up the nozzle rearms the tone in any state, not only in 8.
    if (in.liftedNozzle == 0) step.beepedAfter = false;
    // The switch needs an idle pump with empty entries and the default payment, so it does not
    // happen over an order already being filled in.
    if (in.localPump && in.switchOption && in.switchFlag && in.ctlIdle && in.entriesEmpty && in.defaultPayment &&
        in.severalPumps && in.liftedNozzle != 0 && in.liftedNozzle != in.currentNozzle)
        step.switchToNozzle = in.liftedNozzle;
    return step;
}

std::string PaymentSuffix(std::int32_t p, bool loadingPoint)
{
    // The first match wins, so exact codes and narrower kinds must stay ahead of the wide range
    // test at the end.
    if (p == kPayLnr) return ", ЛНР";
    if (IsCashPayment(p)) return ", нал";
    if (p == kPayMeasuringCan) return ", мер";
    if (p == kPayWholesale && loadingPoint) return ", опт";
    if (IsCouponPayment(p)) return ", тал";
    // Bit 0x10000000 separates two kinds of account: a statement account such as 0x20000007 has it
    // clear and gets the second suffix.
    if (IsAccountPayment(p)) return (p & 0x10000000) ? ", ИК" : ", вед";
    // Has to precede the next test, whose range also contains this code.
    if (p == 0x50000001) return ", P+";
    // The comparison is signed, so codes with the top bit set are negative and get no suffix here;
    // 0x7FFFFFFF is excluded explicitly.
    if (p > 0x3FFFFFFF && p != 0x7FFFFFFF) return ", СК";
    return {};
}

}  // namespace pumppanel

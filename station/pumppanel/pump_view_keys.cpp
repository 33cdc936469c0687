/*
 * Turns an operator's keys, letters and long presses on a pump view into commands. KeyDown
 * refreshes the view state, and for Enter and Esc that state picks a rule from a table; the rule's
 * guards are passed, one action goes to the pump, the view logic or a hook, and the state is
 * refreshed again. A letter takes another path: it is matched against the product letters of the
 * point's pumps and either selects a nozzle or yields a menu whose pick comes back through
 * ChooseNozzle. Tank switching runs inside a wrapper that turns the model's exceptions into
 * messages. While the moving flag is set, Enter and Esc only end the move and the long press is
 * off.
 */
#include "station/pumppanel/pump_view_keys.h"

#include <algorithm>
#include <cstdio>

#include "core/base/convert/kbd_layout.h"
#include "core/values/utf8.h"
#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "station/pumppanel/pump_view_logic.h"

namespace pumppanel {

// ---------------------------------------------------------------- tables

TEnterRule EnterRuleOf(std::uint8_t state)
{
    using A = TEnterAction;
    // The second value is ownPumpOnly. State 21 gives {Resume, true}, so on a pump held by another
    // workstation Enter returns before ResumeJob is reached. A state not listed gets None, and
    // Enter then does no more than refresh the view.
    switch (state) {
    case 8: case 61: return {A::Start, false};
    case 60: return {A::StartStep, false};
    case 21: case 22: return {A::Resume, true};
    case 53: return {A::FinishNow, true};
    case 9: return {A::ForceOutput, true};
    case 11: case 15: case 17: case 18: case 37: case 40: case 42: case 55: return {A::RetryStart, false};
    case 13: case 24: case 33: case 44: case 46: case 48: case 50: case 52: case 57: case 59:
        return {A::RetryFinish, false};
    case 31: return {A::FinishPostpay, false};
    case 62: case 63: return {A::FinishStep, false};
    default: return {};
    }
}

TEscapeRule EscapeRuleOf(std::uint8_t state)
{
    using A = TEscapeAction;
    // The three flags are ownPumpOnly, mainComputerOnly and logged, in that order. States 26, 28
    // and 60 share CancelJob, but 26 and 28 carry {false, true, true} and work only on the main
    // computer, while 60 carries {false, false, true} and works on any workstation; all three
    // write the cancel record.
    switch (state) {
    case 5: return {A::ResetPumpState, false, true, true};
    case 8: return {A::ResetEntry, false, false, false};
    case 9: case 18: case 20: case 29: case 30: return {A::StopOrCancel, false, false, true};
    case 11: case 15: case 17: case 22: case 25: case 37: case 40: case 42: return {A::CancelJob, true, false, true};
    case 12: case 13: case 24: case 33: case 44: case 46: case 48: case 50: case 52: case 57: case 59: case 63:
        return {A::CancelCardDebit, false, false, true};
    case 14: case 16: case 39: case 41: return {A::CancelStartOperation, false, false, true};
    case 21: return {A::StopOrCancelJob, true, false, true};
    case 23: case 32: case 43: case 45: case 47: case 49: case 51: return {A::CancelFinishOperation, false, false, true};
    case 26: case 28: return {A::CancelJob, false, true, true};
    case 31: return {A::NewOrder, false, false, false};
    case 53: return {A::FinishOrCancelStart, false, false, false};
    case 55: return {A::CancelStartOperation, false, false, false};
    case 60: return {A::CancelJob, false, false, true};
    case 61: return {A::LnrOrCancel, false, false, true};
    case 62: return {A::Lnr, false, false, false};
    default: return {};
    }
}

// ---------------------------------------------------------------- letters

char ChoiceLetterOf(char32_t ch, bool russianLayout)
{
    // The layout is translated before the case is folded, so the result has the same form either
    // way: 'q' is 113, less 32 gives 81, 'Q'. A character still outside the Latin letters becomes
    // 0, which callers read as no letter.
    char32_t c = russianLayout ? core::utils::XlatRusKeyToEng(ch) : ch;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c) : 0;
}

// Tested on the raw character, without a layout flag, because one physical key gives the grave
// accent or "ё" depending on the layout.
bool IsIdCardKey(char32_t ch) { return ch == 96 || ch == U'~' || ch == U'Ё' || ch == U'ё'; }

namespace {

// An unknown tank and a tank without a product both give 0, which ProductCharsOf leaves out of its
// sets.
char LetterOfTank(pumps::TForecourt& fc, std::int32_t tankNo)
{
    pumps::TTank* tank = fc.tanks.Find(tankNo);
    return tank && tank->ProductState() ? tank->ProductState()->ChoiceChar : 0;
}

char LetterOfPump(const pumps::TPump& pump)
{
    pumps::TProductState* product = pump.ProductState();
    return product ? product->ChoiceChar : 0;
}

}  // namespace

// Sorts letters by how often they occur: tanks with A, B, A give all {A, B}, once {B}, several
// {A}. The count is per tank, not per pump, so one pump whose main and additional tank share a
// letter already puts it in several. The sets once and several never overlap and together make up
// all.
TProductChars ProductCharsOf(const std::vector<pumps::TPump*>& pumps)
{
    TProductChars chars;
    auto add = [&](char c) {
        if (c == 0) return;
        chars.all.insert(c);
        // Without this test a third occurrence would find nothing to erase from once and would be
        // entered there again.
        if (chars.several.count(c)) return;
        if (chars.once.erase(c)) chars.several.insert(c);
        else chars.once.insert(c);
    };
    for (pumps::TPump* p : pumps) {
        add(LetterOfTank(p->Forecourt(), p->TankNo()));
        for (std::int32_t extra : p->ExtraTankNumbers) add(LetterOfTank(p->Forecourt(), extra));
    }
    return chars;
}

// ---------------------------------------------------------------- commands

TPumpViewKeys::TPumpViewKeys(TPumpViewLogic& logic, IPumpViewStation& station, IPumpViewUi& ui)
    : logic_(logic), station_(station), ui_(ui)
{
}

// Also false when the view has no pump, so callers need no separate test.
bool TPumpViewKeys::Own() const { return logic_.Pump() && logic_.Pump()->IsMine(); }

// Must run before the command it records: it stores the output so far and the control state, which
// the command may change. Without an event log the command still goes ahead, unrecorded.
void TPumpViewKeys::LogCancelRequest()
{
    pumps::TPump* p = logic_.Pump();
    if (!p) return;
    if (data::TRudEventLog* log = p->Forecourt().services.eventLog)
        log->LogPumpCancelRequest(*p, p->GetOutputSoFar(), p->GetCtlState(), logic_.State());
}

// The hook replaces the pump's own CancelStart and is not followed by it; a hook must therefore do
// the whole cancelling itself.
void TPumpViewKeys::CancelJob()
{
    if (hooks.cancelJob) hooks.cancelJob();
    else if (logic_.Pump()) logic_.Pump()->CancelStart();
}

void TPumpViewKeys::ResumeJob()
{
    if (hooks.resumeJob) hooks.resumeJob();
    else if (logic_.Pump()) logic_.Pump()->ContinueJob();
}

// Needs a pump; StartKey has checked that before calling.
bool TPumpViewKeys::StartSourceAllowed(const TKeys& keys)
{
    pumps::TPump& p = *logic_.Pump();
    if (p.GetCtlFlags() & 0x1000) {
        ui_.Error("Запуск ТРК возможен только с ТРК");
        return false;
    }
    // At a loading point a start from this view passes only when OnlyAlt() holds or the order is
    // wholesale.
    if (station_.LoadingPoint() && !keys.OnlyAlt() && logic_.PaymentType() != kPayWholesale) {
        ui_.Error("Запуск ТРК возможен только из окна \"Секции\"");
        return false;
    }
    return true;
}

// Shared by starting, resuming and forcing output. The checks run in turn and stop at the first
// failure, so the operator sees one message. Needs a pump, like StartSourceAllowed.
bool TPumpViewKeys::StartPermitted()
{
    if (station_.OutputBlocked(true)) {
        ui_.Error("Запуск ТРК запрещен");
        return false;
    }
    if (logic_.Pump()->StartTimeoutExpired()) {
        ui_.Error("Перезапуск запрещен: Превышено допустимое время простоя ТРК");
        return false;
    }
    return true;
}

void TPumpViewKeys::KeyDown(TViewKey key, const TKeys& keys)
{
    if (inKeyHandler_ || !logic_.Pump()) return;
    inKeyHandler_ = true;
    // Clears the flag on every way out, including an exception that leaves this function.
    // Otherwise one failed command would make the view ignore all later keys.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inKeyHandler_};
    // The refresh comes before the state is read, so the key acts on what the pump is doing now
    // and not on what was last drawn.
    logic_.UpdateState();
    const std::uint8_t s = logic_.State();
    pumps::TPump& p = *logic_.Pump();
    // An EAbort from a command ends it silently; other exceptions pass on to the caller.
    try {
        switch (key) {
        case TViewKey::Backspace:
            // The dose can be moved only in the two states where Enter would resume the job, and
            // only while the job belongs to this workstation.
            if ((s == 21 || s == 22) && p.HasJobHere() && !core::DisableDoseTransfer() && hooks.transferDose)
                hooks.transferDose();
            break;
        case TViewKey::Enter: StartKey(keys); break;
        case TViewKey::Escape: EscapeKey(keys); break;
        case TViewKey::PageUp:
            if (logic_.PaymentType() == kPayCashDiscount && !logic_.DiscountCardNumber().empty() &&
                hooks.cumulativeInfo)
                hooks.cumulativeInfo(logic_.DiscountCardNumber());
            break;
        case TViewKey::PadMultiply:
        case TViewKey::PadDivide:
            // The same keys have two meanings. While the order can still change they pick the
            // payment, with true passed for divide and false for multiply; once a job runs here
            // they only display its payment.
            if (logic_.CanChangeOrder()) {
                if (hooks.changePaymentType) hooks.changePaymentType(key == TViewKey::PadDivide);
            } else if (p.HasJobHere() && hooks.showPaymentType) {
                hooks.showPaymentType();
            }
            break;
        case TViewKey::PadPlus:
            // The shop sale window exists only with a shop.
            if (core::ShopSupport() && station_.ShiftOpen() && hooks.shopSale) hooks.shopSale(keys.ctrl);
            break;
        case TViewKey::PadMinus:
            if (core::DiscountSupport() && core::EnableManualProductDiscounts() && logic_.CanChangeOrder() &&
                hooks.setManualDiscount)
                hooks.setManualDiscount();
            break;
        }
    } catch (const rtl::EAbort&) {
    }
}

void TPumpViewKeys::KeyPress(char32_t ch, bool russianLayout)
{
    // The ID card key ends here even when the shift, option or state forbids the entry, so it
    // never goes on to the product choice.
    if (IsIdCardKey(ch)) {
        const std::uint8_t s = logic_.State();
        if (station_.ShiftOpen() && core::EnableAccountOutput() && (s == 8 || s == 31) && hooks.idCard) hooks.idCard();
        return;
    }
    ChooseFuelByKey(ch, russianLayout);
}

void TPumpViewKeys::StartKey(const TKeys& keys)
{
    // Tested before the pump, so a move can be ended on a view without one. Enter keeps the new
    // position, Esc gives it up.
    if (moving_) {
        EndMove(true);
        return;
    }
    pumps::TPump* pump = logic_.Pump();
    if (!pump) return;
    // The rule uses the state of the last refresh. KeyDown refreshes just before; a direct caller
    // has to do so itself.
    const TEnterRule rule = EnterRuleOf(logic_.State());
    if (rule.ownPumpOnly && !Own()) return;
    pumps::TPump& p = *pump;
    switch (rule.action) {
    case TEnterAction::None: break;
    case TEnterAction::Start:
        // The card phase is tested last, so a forbidden start is reported even during a card read,
        // while an allowed one is then ignored without a message.
        if (!StartSourceAllowed(keys) || !StartPermitted() || logic_.CardReadPhase() != 0) return;
        // While the maximum debit is still to be queried, this Enter only sends the query and
        // starts nothing. After that, state 61 takes the pump's next start step and state 8 a full
        // start through the view logic.
        if (logic_.NeedsMaxDebitQuery()) logic_.QueryMaxDebit();
        else if (logic_.State() == 61) p.StartStep();
        else logic_.Start(keys);
        break;
    case TEnterAction::StartStep: p.StartStep(); break;
    case TEnterAction::Resume:
        if (StartPermitted()) ResumeJob();
        break;
    case TEnterAction::FinishNow:
        // Enter rules have no logged flag, so the cancel record is written here, and only on the
        // branch that really cancels.
        if (p.FinishStage == 2) {
            p.FinishNow();
        } else {
            LogCancelRequest();
            CancelJob();
        }
        break;
    case TEnterAction::ForceOutput:
        // The mask drops the top bit, so an overflow is recognised whether or not that bit is set.
        // StartPermitted comes second because it shows errors, which would be out of place without
        // an overflow.
        if ((p.GetCtlState() & 0x7F) == pumps::psOverflow && StartPermitted()) p.ForceOutput();
        break;
    case TEnterAction::RetryStart: p.RetryStartStage(); break;
    case TEnterAction::RetryFinish: p.RetryFinishStage(); break;
    case TEnterAction::FinishPostpay: logic_.FinishPostpay(keys); break;
    case TEnterAction::FinishStep: p.FinishStep(); break;
    }
    logic_.UpdateState();
}

void TPumpViewKeys::EscapeKey(const TKeys&)
{
    if (moving_) {
        EndMove(false);
        return;
    }
    pumps::TPump* pump = logic_.Pump();
    if (!pump) return;
    pumps::TPump& p = *pump;
    const TEscapeRule rule = EscapeRuleOf(logic_.State());
    // Both guards stand before the question and the record, so a refused Esc asks nothing and
    // leaves no trace in the event log.
    if (rule.ownPumpOnly && !Own()) return;
    if (rule.mainComputerOnly && !p.Forecourt().site.mainComputer) return;
    // The question precedes the record: answering no ends the command with nothing logged.
    if (rule.action == TEscapeAction::ResetPumpState) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Состояние %s после восстановления связи будет потеряно. Сбросить состояние ТРК?",
                      p.GetTitle().c_str());
        if (!ui_.Confirm(text)) return;
    }
    if (rule.logged) LogCancelRequest();
    switch (rule.action) {
    case TEscapeAction::None: break;
    case TEscapeAction::ResetPumpState:
    case TEscapeAction::CancelJob: CancelJob(); break;
    case TEscapeAction::ResetEntry: {
        if (logic_.CardReadPhase() != 0) break;
        // Read before ResetEntry, which may change the setting. Only a change from off to on is
        // acted upon, so pressing Esc again when the view already follows the lifted nozzle does
        // not release the pump a second time.
        const bool before = logic_.SwitchToLiftedNozzle();
        logic_.ResetEntry(true);
        const bool after = core::SwitchToLiftedNozzle() && logic_.Point().PumpCount() > 1;
        if (after && !before) {
            logic_.SetSwitchToLiftedNozzle(true);
            if (p.Forecourt().site.linkClient && hooks.unpinPump) hooks.unpinPump(p.ID());
        }
        break;
    }
    case TEscapeAction::StopOrCancel: p.StopOrCancel(); break;
    case TEscapeAction::CancelCardDebit: p.AbandonFinishStage(); break;
    case TEscapeAction::CancelStartOperation: p.CancelStartOperation(); break;
    case TEscapeAction::StopOrCancelJob:
        if (p.IsPrepaid()) CancelJob();
        else p.StopWithReason(true);
        break;
    case TEscapeAction::CancelFinishOperation: p.CancelFinishOperation(); break;
    case TEscapeAction::NewOrder:
        logic_.ResetOrder();
        logic_.SetOverwriteOnDigit(true);
        break;
    case TEscapeAction::FinishOrCancelStart:
        // Cancels through the pump itself, not through the cancelJob hook, and state 53 asks for
        // no cancel record. Enter in the same state uses both.
        if (!p.HasJobHere()) break;
        if (p.FinishStage == 2) p.FinishNow();
        else p.CancelStart();
        break;
    case TEscapeAction::LnrOrCancel:
        // Works in two steps: the first Esc asks for the LNR payment, and once the job has that
        // payment the next Esc cancels it. In state 62 a job already paid that way is left alone.
        if (p.Job.PaymentKind == kPayLnr) CancelJob();
        else if (hooks.setLnrPayment) hooks.setLnrPayment();
        break;
    case TEscapeAction::Lnr:
        if (p.Job.PaymentKind != kPayLnr && hooks.setLnrPayment) hooks.setLnrPayment();
        break;
    }
    logic_.UpdateState();
}

// ---------------------------------------------------------------- letters

bool TPumpViewKeys::SelectPump(pumps::TPump* pump, bool byOperator)
{
    // Choosing the pump already active succeeds at once and leaves the nozzle-following setting as
    // it was. A current pump captured elsewhere blocks leaving it.
    pumps::TPump* current = logic_.Pump();
    if (!pump) return false;
    if (pump == current) return true;
    if (current && current->IsCapturedByOther()) return false;
    // An operator's choice switches off following the lifted nozzle, which could otherwise
    // override it; other callers switch it on. The setting stays even if Activate then answers
    // false.
    logic_.SetSwitchToLiftedNozzle(!byOperator);
    const bool ok = pump->Activate(pump->Forecourt().site.wsid);
    logic_.UpdateState();
    return ok;
}

bool TPumpViewKeys::SelectPumpByNo(std::int32_t pumpId, bool byOperator)
{
    // Matches the pump's ID, not its nozzle number; an ID that is not at this point gives false.
    for (pumps::TPump* p : logic_.Point().AllPumps())
        if (p->ID() == pumpId) return SelectPump(p, byOperator);
    return false;
}

bool TPumpViewKeys::CaptureByRemote(std::int32_t)
{
    // The result does not depend on the pump ID. With a single pump there is no other nozzle to
    // follow, so the setting goes off whatever the option says.
    const bool on = core::SwitchToLiftedNozzle() && logic_.Point().PumpCount() > 1;
    logic_.SetSwitchToLiftedNozzle(on);
    return on;
}

bool TPumpViewKeys::ChoosePump(pumps::TPump* pump)
{
    // The question comes only for a different pump, since choosing the same one loses no coupons.
    // Without the hook the choice goes ahead.
    if (pump != logic_.Pump() && hooks.confirmCouponLoss && !hooks.confirmCouponLoss("Выбрать другой пистолет?"))
        return false;
    if (logic_.Pump() && logic_.Pump()->IsCapturedByOther()) return false;
    // The controller takes the activation in its own time; the view follows
    // the active pump on its next refresh.
    SelectPump(pump, true);
    return true;
}

TLetterChoice TPumpViewKeys::ChooseFuelByKey(char32_t ch, bool russianLayout)
{
    TLetterChoice choice;
    pumps::TPump* current = logic_.Pump();
    pumps::TFuelingPoint& point = logic_.Point();
    // A letter is ignored where there is nothing to choose or the choice must not change: a single
    // pump, a pump captured elsewhere, or a job on the current one.
    if (!current || point.PumpCount() <= 1 || current->IsCapturedByOther() || current->HasJob()) return choice;
    const char letter = ChoiceLetterOf(ch, russianLayout);
    if (letter == 0) return choice;
    chars_ = ProductCharsOf(point.AllPumps());
    if (!chars_.all.count(letter)) {
        BuildFuelMenu();
        // The default is marked anew each time, because the menu may be kept from an earlier call
        // while the current pump has changed since.
        for (TMenuItem& item : fuelMenu_) item.isDefault = item.tag == LetterOfPump(*current);
        choice.kind = TLetterChoice::ProductMenu;
        return choice;
    }
    std::vector<std::int32_t> nozzles;
    for (pumps::TPump* p : point.AllPumps())
        if (LetterOfPump(*p) == letter && nozzles.size() < 32) nozzles.push_back(p->NozzleNumber());
    // Sorted so that the menu runs by nozzle number. Nozzles 5 and 2 become "1 - Пистолет №2" and
    // "2 - Пистолет №5", with tags 2 and 5: the tag carries the nozzle, not the position.
    std::sort(nozzles.begin(), nozzles.end());
    if (nozzles.size() == 1) {
        choice.kind = ChooseNozzle(nozzles.front()) ? TLetterChoice::Chosen : TLetterChoice::Refused;
        return choice;
    }
    choice.kind = TLetterChoice::NozzleMenu;
    const bool currentHasLetter = LetterOfPump(*current) == letter;
    for (std::size_t i = 0; i < nozzles.size(); ++i) {
        TMenuItem item;
        item.caption = "&" + std::to_string(i + 1) + " - Пистолет №" + std::to_string(nozzles[i]);
        item.hint = "Выбор пистолета №" + std::to_string(nozzles[i]);
        item.tag = nozzles[i];
        item.isDefault = currentHasLetter && nozzles[i] == current->NozzleNumber();
        choice.nozzles.push_back(item);
    }
    return choice;
}

bool TPumpViewKeys::ChooseNozzle(std::int32_t nozzle)
{
    pumps::TPump* current = logic_.Pump();
    // The job is tested again because one may have begun while the nozzle menu was open.
    if (!current || current->HasJob()) return false;
    pumps::TPump* pump = logic_.Point().FindByNozzle(nozzle);
    return pump && ChoosePump(pump);
}

bool TPumpViewKeys::BuildFuelMenu()
{
    chars_ = ProductCharsOf(logic_.Point().AllPumps());
    std::set<char> shown;
    // The tag holds a char widened to 32 bits, negative for codes above 127 where char is signed.
    // Casting back restores the same letter, so the sets compare correctly.
    for (const TMenuItem& item : fuelMenu_) shown.insert(static_cast<char>(item.tag));
    if (shown == chars_.all && !fuelMenu_.empty()) return false;
    fuelMenu_.clear();
    shown.clear();
    for (pumps::TPump* p : logic_.Point().AllPumps()) {
        const char c = LetterOfPump(*p);
        // A letter seen before is skipped, so the first pump carrying it supplies the product name
        // in the caption.
        if (c == 0 || !shown.insert(c).second) continue;
        TMenuItem item;
        // The key is a 1251 code: a Cyrillic one shows as itself.
        std::string key;
        core::AnsiToUtf8(std::string_view(&c, 1), key);
        item.caption = "&" + key + " - " + p->GetProductName();
        item.tag = c;
        fuelMenu_.push_back(item);
    }
    return true;
}

// ---------------------------------------------------------------- tanks

std::int32_t TPumpViewKeys::ChooseTank(bool allPumps)
{
    // 0 covers every case with nothing to switch: no pump, no additional tanks, a refusal, a
    // forbidden number or the tank already in use. Callers need only that one test.
    pumps::TPump* p = logic_.Pump();
    if (!p) return 0;
    const std::vector<std::int32_t>& extra = p->ExtraTankNumbers;
    const std::int32_t current = p->TankNo(), main = p->PrimaryTankNo;
    std::int32_t target = 0;
    if (extra.empty()) {
        ui_.Error("Дополнительных резервуаров для данного пистолета не задано");
        return 0;
    }
    if (extra.size() == 1) {
        // With one additional tank the command toggles. For main tank 3 and additional tank 7, a
        // pump on 3 is offered 7 and a pump on 7 is offered 3.
        target = current == main ? extra.front() : main;
        char text[160];
        std::snprintf(text, sizeof text,
                      allPumps ? "Переключить все ТРК с резервуара №%d на резервуар №%d?"
                               : "Переключить ТРК с резервуара №%d на резервуар №%d?",
                      current, target);
        if (!ui_.Confirm(text)) return 0;
    } else if (extra.size() <= 5) {
        // The main tank is put first, so the operator can also return to it; two to five
        // additional tanks make three to six buttons.
        std::vector<std::int32_t> tanks{main};
        tanks.insert(tanks.end(), extra.begin(), extra.end());
        target = hooks.chooseTankButton ? hooks.chooseTankButton(tanks) : 0;
    } else {
        target = hooks.askTankNumber ? hooks.askTankNumber() : 0;
        if (target == 0) return 0;
        // A typed number may be anything, so it must be the main tank or one of the additional
        // ones.
        if (target != main && !p->HasExtraTank(target)) {
            ui_.Error("Резервур №" + std::to_string(target) + " не разрешен для этой ТРК");
            return 0;
        }
    }
    return target == current ? 0 : target;
}

// False stands alike for a wrong workstation, an operator's refusal and a model error. The view is
// refreshed only after a command that succeeded.
bool TPumpViewKeys::TankCommand(const std::function<bool(pumps::TPump&)>& command)
{
    pumps::TPump* p = logic_.Pump();
    if (!p || !p->Forecourt().site.mainComputer) return false;
    try {
        if (!command(*p)) return false;
    } catch (const rtl::EAbort&) {
        // The model showed its own error.
        return false;
    } catch (const rtl::Exception& e) {
        ui_.Error(e.what());
        return false;
    }
    logic_.UpdateState();
    return true;
}

bool TPumpViewKeys::SwitchTank()
{
    return TankCommand([this](pumps::TPump& p) {
        const std::int32_t target = ChooseTank(false);
        if (target != 0) p.SwitchTank(target);
        return target != 0;
    });
}

bool TPumpViewKeys::SwitchAllPumpsTank()
{
    return TankCommand([this](pumps::TPump& p) {
        // Checked before the operator is asked, so no tank number is requested for a pump that may
        // not switch. A refusal arrives as an exception, which TankCommand handles.
        p.CheckTankSwitchAllowed();
        const std::int32_t target = ChooseTank(true);
        if (target == 0) return false;
        std::vector<pumps::TPump*> pumps;
        for (pumps::TPump* q : p.Forecourt().pumps.Items()) {
            // With the current pump on tank 1 and target 4, a pump on tank 1 joins if 4 is among
            // its additional tanks or is its main tank. One on tank 2, or one that cannot draw
            // from 4, stays as it is.
            if (q == &p || q->ExtraTankNumbers.empty() || q->TankNo() != p.TankNo()) continue;
            if (!q->HasExtraTank(target) && q->PrimaryTankNo != target) continue;
            // Every pump is checked while the list is being built, before the first one switches,
            // so a refusal by one leaves them all on the old tank.
            q->CheckTankSwitchAllowed();
            pumps.push_back(q);
        }
        pumps.push_back(&p);
        for (pumps::TPump* q : pumps) q->SwitchTank(target);
        return true;
    });
}

// ---------------------------------------------------------------- long press, moving

bool TPumpViewKeys::LongPressAllowed() const
{
    pumps::TPump* p = logic_.Pump();
    return longPressMenu && p && logic_.Point().PumpCount() > 1 && !p->IsCapturedByOther() && !p->HasJob() &&
           !rebuildingViews && !moving_;
}

bool TPumpViewKeys::PressDown()
{
    // A second press while one is pending must not start the timer again. The press counts as
    // pending even when the long press is not allowed, until PressUp or the timer clears it.
    if (pressPending_) return false;
    pressPending_ = true;
    return LongPressAllowed();
}

bool TPumpViewKeys::PressTimer()
{
    // A release before the timer fires has cleared the flag, so no menu opens. The conditions are
    // then tested again, since a job may have started during the press.
    if (!pressPending_) return false;
    pressPending_ = false;
    return LongPressAllowed();
}

void TPumpViewKeys::EndMove(bool keep)
{
    // Cleared before the callback, so the callback already sees the view as not moving.
    moving_ = false;
    if (onEndMove) onEndMove(keep);
}

}  // namespace pumppanel

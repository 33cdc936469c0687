/*
 * Runs the operator's view of one fuelling point: it follows the pump's state, keeps dose, sum and
 * change consistent, applies payment and discounts, and starts or settles a fuelling. UpdateState
 * is the periodic entry; it derives a state code, and SetState and ShowState adapt the entries to
 * it. EnterDose and EnterSum lead to DoseChanged or SumChanged, which compute the other figure
 * from the current discount list. entryMode_ steers this: in 0 one entry drives the other, in 1 an
 * entry is fixed and the difference appears as change, and 2 marks figures written by the code
 * itself. StartChecked finally turns entries, payment and keys into a job order.
 */
#include "station/pumppanel/pump_view_logic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_source.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "station/pumppanel/pump_view_cards.h"

namespace pumppanel {

using rtl::Currency;

namespace {

bool Inactive(pumps::TPump& p)
{
    // The mask drops the top bit of the state byte, so a state compares equal with or without that
    // flag.
    const std::uint8_t s = p.GetCtlState() & 0x7F;
    return s == pumps::psInactive || s == pumps::psDisabled;
}

// Begins the card limit question, to which the caller appends the unit; 12340 ml reads as 12.34.
std::string Fixed2(std::int64_t ml)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Вы можете заправить %.2f", ml / 1000.0);
    return buf;
}

Currency Abs(Currency c) { return c < Currency() ? -c : c; }

// Litres with up to `decimals` digits after the point, trailing zeros
// dropped ("0.###", "0.##").
std::string Litres(std::int64_t ml, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, ml / 1000.0);
    std::string s = buf;
    // Zeros are stripped only where there is a point, otherwise "10" would shrink to "1". With 3
    // decimals 10500 ml prints as 10.500 and becomes 10.5, while 10000 ml loses its zeros and then
    // the point.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

TPumpViewLogic::TPumpViewLogic(pumps::TFuelingPoint& point, IPumpViewStation& station, IPumpViewUi& ui)
    : point_(point), station_(station), ui_(ui)
{
    paymentType_ = station_.DefaultPaymentType();
    subId_ = station_.DefaultPaymentSubId();
    // Must be set before ResetDiscountList, which reads it to decide on the proportional entry.
    proportionalDiscount_ = !core::ProportionalDiscountWithCardOnly();
    ResetDiscountList();
    if (!point_.AllPumps().empty()) pump_ = point_.AllPumps().front();
}

std::int32_t TPumpViewLogic::PointNo() const { return point_.ID(); }

// Takes the first enabled pump that is not inactive. If none qualifies, the point's first pump is
// shown anyway; a point without pumps leaves pump_ null, which the other methods test for.
void TPumpViewLogic::Setup()
{
    pumps::TPump* chosen = nullptr;
    for (pumps::TPump* p : point_.AllPumps())
        if (p->IsEnabled() && !Inactive(*p)) {
            chosen = p;
            break;
        }
    if (!chosen && !point_.AllPumps().empty()) chosen = point_.AllPumps().front();
    SetPump(chosen);
}

void TPumpViewLogic::SetPump(pumps::TPump* pump)
{
    pump_ = pump;
    if (!pump_) return;
    // Payment and discounts return to the defaults. An entered dose or sum stays and is
    // recalculated, now with the new pump, which is why pump_ is assigned first.
    ResetOrder();
    try {
        // If the state cannot be derived, the former state_ stays. The error is swallowed here;
        // UpdateState shows such errors to the operator.
        state_ = ComputeState();
    } catch (const rtl::Exception&) {
    }
    subState_ = pump_->GetCtlSubState();
}

// ---------------------------------------------------------------- state

TStateInputs TPumpViewLogic::StateInputsOfPump() const
{
    // Dereferences pump_ without a test, so callers need a chosen pump.
    TStateInputs in;
    pumps::TPump& p = *pump_;
    in.ctlState = p.GetCtlState();
    in.startStage = p.StartStage;
    in.finishStage = p.FinishStage;
    in.stageFailed = p.StageFailed != 0;
    in.shiftOpen = station_.ShiftOpen();
    pumps::TTank* tank = p.Tank();
    // Either source is enough: a captured tank object, or a forecourt lock held under the tank
    // number. The second also covers a pump that has no tank object.
    in.tankLocked = (tank && tank->IsCaptured()) || p.Forecourt().IsTankLocked(p.TankNo());
    in.waitReceiptOption = core::WaitReceiptPrintOnPumpStart();
    in.registerPresent = station_.RegisterPresent();
    in.deadRestLockOption = core::LockPumpOnDeadTankRest();
    // The tank is asked only while the option is on; with the option off the input stays false
    // however little the tank holds.
    in.tankAtDeadRemainder = in.deadRestLockOption && tank && tank->IsBelowDeadRemainder();
    in.heldByOther = p.IsCapturedByOther();
    in.outputBlocked = station_.OutputBlocked(false);
    in.prepaidJob = p.HasPrepaidJob();
    in.linkReady = p.LinkFlag != 0;
    in.liftedNozzle = p.GetLiftedNozzle();
    in.ownNozzle = p.NozzleNumber();
    in.ctlStateText = std::string(pumps::PumpStateName(in.ctlState));
    return in;
}

// Returns whether the view needs redrawing. Having no pump or failing to derive the state gives
// false, the latter after the error is shown.
bool TPumpViewLogic::UpdateState()
{
    if (!pump_) return false;
    // A view whose pump has gone inactive moves to the first usable pump of the point. If there is
    // none, it stays and shows the inactive one.
    if (Inactive(*pump_)) {
        pumps::TPump* next = nullptr;
        for (pumps::TPump* p : point_.AllPumps())
            if (p->IsEnabled() && !Inactive(*p)) {
                next = p;
                break;
            }
        if (next && next != pump_) SetPump(next);
    }
    std::uint8_t s;
    try {
        s = ComputeState();
    } catch (const rtl::Exception& e) {
        ui_.Error(e.what());
        return false;
    }
    ++updateDepth_;
    const std::int32_t lifted = pump_->GetLiftedNozzle();
    // Besides a new state or substate, two nozzle conditions count as a change for as long as they
    // last: in states 9 and 29 a nozzle other than the pump's own is lifted, in state 30 no nozzle
    // is lifted. SetState then runs at each refresh, not just at the first.
    const bool changed = s != state_ || pump_->GetCtlSubState() != subState_ ||
                         ((s == 9 || s == 29) && lifted != 0 && lifted != pump_->NozzleNumber()) ||
                         (s == 30 && lifted == 0);
    bool redraw = changed;
    if (changed) {
        SetState(s, false);
    } else {
        switch (s) {
        case 20: case 9: case 19: case 26: case 22: case 21: {
            // Copies from before the update, compared afterwards so that an output whose figures
            // stand still causes no redraw.
            const TEntry d = dose_, m = sum_, r = remainDose_;
            const std::int32_t sold = soldMl_;
            UpdateOutputFigures();
            // Figures the pump does not report yet would show a running
            // output as nothing dispensed: the dose moves to the remainder
            // display and the entries stay blank until the output ends.
            if (!pump_->CanShowOutputAmounts() && !dose_.empty) {
                remainDose_ = dose_;
                dose_.Clear();
                sum_.Clear();
            }
            redraw = d.value != dose_.value || d.empty != dose_.empty || m.value != sum_.value ||
                     m.empty != sum_.empty || sold != soldMl_ || r.value != remainDose_.value ||
                     r.empty != remainDose_.empty;
            break;
        }
        // Look fetches the pump's error text in these states, and the text can change while state
        // and substate do not.
        case 25: case 28: redraw = true; break;
        default: break;
        }
    }
    --updateDepth_;
    // A nozzle lifted or hung on a free pump changes no state, yet the
    // view's nozzle indicator must follow it.
    const std::uint8_t nozzle = pump_->GetNozzleState();
    if (nozzle != nozzleState_) {
        nozzleState_ = nozzle;
        redraw = true;
    }
    return redraw;
}

// keepEntries matters in state 8 alone, where ShowState would otherwise clear the entries.
void TPumpViewLogic::SetState(std::uint8_t state, bool keepEntries)
{
    subState_ = pump_ ? pump_->GetCtlSubState() : 0;
    // Determined before state_ is overwritten, since afterwards the transition could no longer be
    // recognised.
    const bool entering8 = state == 8 && state_ != 8;
    if (entering8) ResetDiscountList();
    state_ = state;
    ShowState(keepEntries);
    // Armed on each entry to state 8 if the point has several pumps. SetPayment disarms it while a
    // payment other than the default is selected, and Blink passes it on to BlinkStep.
    if (entering8) switchToLifted_ = core::SwitchToLiftedNozzle() && point_.PumpCount() > 1;
}

void TPumpViewLogic::ShowState(bool keepEntries)
{
    ++updateDepth_;
    const bool free = IsFree();
    dose_.readOnly = !free;
    // In state 31 the dose is what was dispensed and stays locked, but the sum stays open so that
    // the operator can enter the money received and see the change.
    sum_.readOnly = !(free || state_ == 31);
    if (state_ == 5 || state_ == 8 || state_ == 26 || state_ == 27 || state_ == 28) lotteryTicket_ = -1;
    if (state_ == 8) {
        soldMl_ = 0;
        // A change of the card phase comes through here with the state unchanged. The two
        // conditions keep it from wiping the order the card is being read for.
        if (cardReadPhase_ == 0 && !keepEntries) ResetEntry(false);
    } else {
        // Fills dose_ from the output. The DoseChanged call below depends on this, because it
        // prices whatever dose_ holds.
        if (pump_ && pump_->HasJob()) UpdateOutputFigures();
        if (state_ >= 31 && state_ <= 33) {
            change_.Clear();
            DoseChanged();
            if (state_ == 31) {
                sumFocused_ = true;
                overwriteOnDigit_ = true;
            }
        }
        // A post-paid output bills the default payment until it is paid.
        if (state_ == 20 && pump_ && !pump_->IsPrepaid() && paymentType_ != station_.DefaultPaymentType()) {
            TPaymentArgs a;
            a.paymentType = station_.DefaultPaymentType();
            a.subId = station_.DefaultPaymentSubId();
            SetPayment(a);
        }
    }
    --updateDepth_;
}

TStateLook TPumpViewLogic::Look() const
{
    TLookInputs in;
    in.subState = subState_;
    in.cardReading = cardReadPhase_ == 1;
    in.loadingPoint = station_.LoadingPoint();
    if (pump_) {
        in.startStage = pump_->StartStage;
        in.ctlNoLink = (pump_->GetCtlState() & 0x7F) == pumps::psNoLink;
        // Fetched for the states that display a pump error; elsewhere the text keeps its default.
        if (state_ == 18 || state_ == 25 || state_ == 28) in.errorText = pump_->GetErrorText();
        in.holderWs = pump_->GetOwnerWs();
        in.prepaidJob = pump_->HasPrepaidJob();
        in.ctlOutputComplete = (pump_->GetCtlState() & 0x7F) == pumps::psOutputComplete;
    }
    return StateLook(state_, in);
}

void TPumpViewLogic::Blink(bool soundEnabled)
{
    TBlinkInputs in;
    in.state = state_;
    in.subState = subState_;
    in.soundEnabled = soundEnabled;
    in.beeped = beeped_;
    in.switchOption = core::SwitchToLiftedNozzle();
    in.switchFlag = switchToLifted_;
    in.entriesEmpty = dose_.empty && sum_.empty;
    in.defaultPayment = paymentType_ == station_.DefaultPaymentType();
    in.severalPumps = point_.PumpCount() > 1;
    if (pump_) {
        in.liftedNozzle = pump_->GetLiftedNozzle();
        in.currentNozzle = pump_->NozzleNumber();
        in.localPump = pump_->IsLocal();
        in.ctlIdle = (pump_->GetCtlState() & 0x7F) == pumps::psIdle;
    }
    const TBlinkStep step = BlinkStep(in);
    // A step without a swap returns the phase to false instead of freezing it wherever the last
    // blink left it.
    blinkPhase_ = step.swap ? !blinkPhase_ : false;
    if (step.beep) ui_.Beep(660, 100);
    // Fed back as in.beeped at the next call, so that BlinkStep knows what the previous step did
    // about the beep.
    beeped_ = step.beepedAfter;
    // The model activates the lifted nozzle's pump; the view follows it
    // through its next refresh.
    if (step.switchToNozzle != 0 && pump_)
        if (pumps::TPump* other = point_.FindByNozzle(step.switchToNozzle); other && other != pump_)
            other->ActivateCtl(pump_);
}

bool TPumpViewLogic::CanChangeOrder() const
{
    return IsFree() || state_ == 31 || (state_ == 5 && pump_ && !pump_->IsPrepaid()) || state_ == 61 ||
           state_ == 62;
}

std::string TPumpViewLogic::Caption() const
{
    if (!pump_) return {};
    const std::string name = pump_->GetProductName();
    // Counts the point's pumps with this product name, the shown pump included. One match gives
    // the bare name; with more, tank and nozzle are put in front to tell them apart, for example
    // "3/2: " for tank 3, nozzle 2.
    int same = 0;
    for (pumps::TPump* p : point_.AllPumps())
        if (p->GetProductName() == name) ++same;
    std::string text = same == 1 ? name
                                 : std::to_string(pump_->TankNo()) + "/" + std::to_string(pump_->NozzleNumber()) +
                                       ": " + name;
    // paymentType_ is this view's choice and says nothing about a job held by someone else, so the
    // suffix is left out there.
    if (!pump_->HasForeignJob()) text += PaymentSuffix(paymentType_, station_.LoadingPoint());
    return text;
}

bool TPumpViewLogic::RemainDoseShown() const
{
    if (!pump_ || !pump_->HasJob() || state_ == 8 || !pump_->IsPrepaid()) return false;
    // The second condition covers pumps that do not report amounts during the output: UpdateState
    // has then moved the ordered dose into remainDose_, and it remains visible.
    return pump_->CanShowOutputAmounts() || !remainDose_.empty;
}

bool TPumpViewLogic::SoldDoseShown() const
{
    return pump_ && pump_->HasJob() && state_ != 8 && !pump_->IsPrepaid() && pump_->CanShowOutputAmounts();
}

// A prepaid job counts down what is still to come, while a post-paid one, or any job in state 26,
// counts up what was dispensed. Does nothing without a job or in state 8, where the entries belong
// to the operator.
void TPumpViewLogic::UpdateOutputFigures()
{
    if (!pump_ || !pump_->HasJob() || state_ == 8) return;
    ++updateDepth_;
    std::int32_t out = pump_->GetOutputSoFar();
    const std::uint8_t saved = entryMode_;
    entryMode_ = 2;
    if (pump_->IsPrepaid() && state_ != 26) {
        const std::int32_t jobDose = pump_->GetJobDose();
        // An output slightly above the order must not give a negative remainder. For a 20000 ml
        // job, 5000 ml dispensed leaves 15 litres and their cost; 20010 ml is cut to 20000 and
        // leaves 0.
        out = std::min(out, jobDose);
        dose_.Set((jobDose - out) / 1000.0);
        sum_.Set(CostOf(jobDose - out).ToDouble());
    } else {
        dose_.Set(out / 1000.0);
        sum_.Set(PostpayAmount(out / 1000.0).ToDouble());
    }
    entryMode_ = saved;
    soldMl_ = out;
    remainDose_ = dose_;
    --updateDepth_;
}

// ---------------------------------------------------------------- entries

Currency TPumpViewLogic::CostOf(std::int64_t ml)
{
    // Priced with the view's discount list, so the list has to be up to date before the call.
    // Without a pump the cost is zero.
    return pump_ ? pump_->DoseToAmountEx(discounts_, ml) : Currency();
}

std::int32_t TPumpViewLogic::DoseOf(Currency money)
{
    return pump_ ? pump_->AmountToDoseEx(discounts_, RoundType(), money) : 0;
}

std::int32_t TPumpViewLogic::EntryDoseMl() const
{
    // Rounds to hundredths of a litre first, so the result is a multiple of 10 ml: 12.346 gives
    // 1235 and then 12350. An empty entry counts as 0.
    return dose_.empty ? 0 : static_cast<std::int32_t>(std::llround(dose_.value * 100)) * 10;
}

Currency TPumpViewLogic::MinStep() const
{
    // Currency counts in ten-thousandths, so 10000 is one whole unit. Two decimals divide it down
    // to 100, which is 0.01. The loop stops at 1, so the step never reaches zero, and UpdateChange
    // can divide by it.
    std::int64_t step = 10000;
    for (int i = 0; i < station_.CurrencyDecimals() && step > 1; ++i) step /= 10;
    return Currency::FromRaw(step);
}

bool TPumpViewLogic::IntegerVolumeMode() const
{
    return core::DisableFractionalOrderVolume() || (pump_ && pump_->GetDoseQuantum() == 1000) ||
           (core::IntegerAccountQuantities() && IsAccountPayment(paymentType_));
}

// Digits needed to show multiples of the quantum: 5 ml needs 3, 10 ml needs 2, 100 ml needs 1 and
// 1000 ml none. Whole-litre mode hides the fraction only while the view is free, because a
// dispensed amount can still have one.
int DoseDecimalsOf(std::int32_t quantumMl, bool integerVolume, bool free)
{
    if (integerVolume && free) return 0;
    const std::int32_t r = quantumMl % 1000;
    if (r % 10 != 0) return 3;
    if (r % 100 != 0) return 2;
    return r != 0 ? 1 : 0;
}

int TPumpViewLogic::DoseDecimals() const
{
    return DoseDecimalsOf(pump_ ? pump_->GetDoseQuantum() : 10, IntegerVolumeMode(), state_ == 8);
}

void TPumpViewLogic::DoseChanged()
{
    if (!pump_) return;
    // The discounts can depend on the dose, so they are renewed before CostOf uses them below.
    pump_->ApplyDiscount(paymentType_, discounts_, rtl::Now(), EntryDoseMl());
    const std::uint8_t saved = entryMode_;
    entryMode_ = 2;
    if (dose_.empty) {
        sum_.Clear();
    } else {
        // States 31 to 33 price the dispensed dose and may round the amount to whole units. An
        // order being entered is priced from its dose in 10 ml steps.
        const Currency cost = state_ >= 31 && state_ <= 33 ? PostpayAmount(dose_.value) : CostOf(EntryDoseMl());
        // A cost of zero leaves the sum blank rather than showing 0.
        if (cost > Currency()) sum_.Set(cost.ToDouble());
        else sum_.Clear();
    }
    change_.Clear();
    entryMode_ = saved;
}

void TPumpViewLogic::SumChanged()
{
    if (!pump_) return;
    const Currency sum = Currency::FromDouble(sum_.empty ? 0 : sum_.value);
    // Discounts are recalculated for this sum first, since both DoseOf and CostOf below read them.
    pump_->CalcDiscountedOrder(paymentType_, discounts_, rtl::Now(), sum);
    const std::uint8_t saved = entryMode_;
    entryMode_ = 2;
    if (sum_.empty) {
        dose_.Clear();
        change_.Clear();
    } else {
        std::int32_t ml = DoseOf(sum);
        // Whole litres only: 25700 ml becomes 25000, and the money for the missing 700 ml turns up
        // as change.
        if (IntegerVolumeMode()) ml -= ml % 1000;
        if (ml != 0) {
            dose_.Set(ml / 1000.0);
            Currency change = sum - CostOf(ml);
            // Such a pump can be started on the money amount itself, so the rounding of the dose
            // leaves no change to give back.
            if ((pump_->GetCtlFlags() & pumps::kCapMoneyDose) && !IntegerVolumeMode() &&
                core::EnableSendAmountToPumpOnStart())
                change = Currency();
            // A difference below the smallest coin comes from rounding and cannot be paid out, so
            // it is not shown.
            if (Abs(change) < MinStep()) change_.Clear();
            else change_.Set(change.ToDouble());
        } else {
            // The sum does not buy even the smallest dose, so all of it is change.
            dose_.Clear();
            change_.Set(sum.ToDouble());
        }
    }
    entryMode_ = saved;
}

// Leaves both entries as they are and shows only their difference, which is negative when the sum
// does not cover the cost.
void TPumpViewLogic::UpdateChange()
{
    if (!pump_) return;
    const Currency sum = Currency::FromDouble(sum_.empty ? 0 : sum_.value);
    const Currency cost = state_ >= 31 && state_ <= 33 ? PostpayAmount(dose_.empty ? 0 : dose_.value)
                                                        : CostOf(EntryDoseMl());
    const Currency change = sum - cost;
    // Whole minor units, half away from zero.
    const std::int64_t step = MinStep().Raw();
    // With two decimals the step is 100: a raw difference of 49 gives 0 units and blanks the
    // change, 50 gives 1 and shows it. The rounding decides only on visibility; the displayed
    // figure is the difference itself.
    const std::int64_t units = (std::llabs(change.Raw()) + step / 2) / step;
    if (units != 0) change_.Set(change.ToDouble());
    else change_.Clear();
}

Currency TPumpViewLogic::PostpayAmount(double litres)
{
    const std::int64_t ml = std::llround(litres * 1000);
    const Currency a = CostOf(ml);
    if (core::RoundPostpayAmountToRubles() && state_ != 26 && pump_) {
        const Currency q = CostOf(pump_->GetDoseQuantum());
        const std::int64_t raw = a.Raw();
        // Adding half a unit before the division rounds to the nearest whole: 100.49 is raw
        // 1004900, becomes 1009900 and then 1000000, which is 100.00.
        const std::int64_t whole = (raw >= 0 ? raw + 5000 : raw - 5000) / 10000 * 10000;
        const Currency r = Currency::FromRaw(whole);
        // The rounded amount is taken only if it differs by less than the smallest dose costs.
        // With a quantum worth 0.50, 100.49 becomes 100.00; with one worth 0.40 the difference of
        // 0.49 is too large and 100.49 stays.
        if (q > Abs(a - r)) return r;
    }
    return a;
}

// No value clears the entry. Returns false when the entry was refused and left as it was.
bool TPumpViewLogic::EnterDose(std::optional<double> litres)
{
    if (litres && (*litres < 0 || !std::isfinite(*litres))) {
        ui_.ErrorBell();
        return false;
    }
    if (litres && !dose_.readOnly && IsFree()) {
        const std::int64_t ml = std::llround(*litres * 1000);
        const std::int32_t max = station_.MaxDoseMl();
        // A station maximum of 0 means no limit, and the overrun option lifts the limit at this
        // point; StartChecked asks the operator again before a larger dose starts.
        if (max > 0 && ml > max && !core::EnableMaxDoseOverrun()) {
            ui_.ErrorBell();
            return false;
        }
    }
    if (dose_.readOnly) return false;
    if (litres) dose_.Set(*litres);
    else dose_.Clear();
    if (state_ == 8) {
        // In mode 0 the dose drives the sum. In mode 1 the sum has been fixed, so a new dose moves
        // nothing but the change.
        if (entryMode_ == 0) DoseChanged();
        else if (entryMode_ == 1) UpdateChange();
    }
    return true;
}

bool TPumpViewLogic::EnterSum(std::optional<double> money)
{
    if (money && (*money < 0 || !std::isfinite(*money))) {
        ui_.ErrorBell();
        return false;
    }
    if (money && !sum_.readOnly && IsFree() && entryMode_ == 0 && pump_) {
        // The dose the sum buys at the price in 10 ml steps, its cost not
        // above the sum.
        const double price = pump_->GetPrice().ToDouble();
        // At a price of 48, a sum of 1000 gives 2083.33 hundredths of a litre, cut to 2083, so
        // 20830 ml. This figure serves the limit check alone; the dose shown comes from
        // SumChanged, with discounts. A missing price gives 0 and passes.
        const double ml = price > 0 ? std::floor(*money / price * 100) * 10 : 0;
        const std::int32_t max = station_.MaxDoseMl();
        // The first bound holds even when overruns are allowed or the station sets no maximum.
        if (ml > 99999000.0 || (max > 0 && ml > max && !core::EnableMaxDoseOverrun())) {
            ui_.ErrorBell();
            return false;
        }
    }
    if (sum_.readOnly) return false;
    if (money) sum_.Set(*money);
    else sum_.Clear();
    // The dose is already dispensed in state 31, so the money entered changes the change and not
    // the dose.
    if (state_ == 31) UpdateChange();
    else if (state_ == 8) {
        if (entryMode_ == 0) SumChanged();
        else if (entryMode_ == 1) UpdateChange();
    }
    return true;
}

void TPumpViewLogic::FocusDose()
{
    // The dose cannot be edited in state 31, so the focus goes to the sum instead.
    if (state_ == 31) {
        FocusSum();
        return;
    }
    sumFocused_ = false;
    if (entryMode_ == 3) return;
    if (sum_.readOnly && change_.empty) UpdateChange();
    // Coming back to a dose that was fixed earlier unlocks it and returns to mode 0: the dose
    // drives the sum again, and DoseChanged overwrites a sum typed in the meantime.
    if (entryMode_ == 1 && dose_.readOnly) {
        dose_.readOnly = false;
        entryMode_ = 0;
        DoseChanged();
    }
}

void TPumpViewLogic::FocusSum()
{
    sumFocused_ = true;
    if (entryMode_ == 3 || state_ == 31) return;
    if (dose_.readOnly && change_.empty) UpdateChange();
    // The counterpart of FocusDose: a fixed sum is reopened and determines the dose again.
    if (entryMode_ == 1 && sum_.readOnly) {
        sum_.readOnly = false;
        entryMode_ = 0;
        SumChanged();
    }
}

void TPumpViewLogic::LeaveDose()
{
    focusSumNext_ = true;
    // Leaving a nonzero dose fixes it, so that a sum typed next yields change instead of a new
    // dose. For a dose costing 950, entering 1000 shows 50. A zero or empty dose is not fixed, and
    // the sum can then still determine it.
    if (entryMode_ == 0 && EntryDoseMl() != 0 && IsFree()) {
        entryMode_ = 1;
        dose_.readOnly = true;
    }
    overwriteOnDigit_ = true;
}

void TPumpViewLogic::LeaveSum()
{
    focusSumNext_ = false;
    // The same rule with the roles swapped: once a nonzero sum is fixed, a dose typed next leaves
    // it alone and changes only the change.
    if (entryMode_ == 0 && !sum_.empty && sum_.value != 0 && IsFree()) {
        entryMode_ = 1;
        sum_.readOnly = true;
    }
    overwriteOnDigit_ = true;
}

// Fixes the dose as LeaveDose does, but without moving the focus marker, and shows the change at
// once. An entry that is already fixed or has no dose is left alone.
void TPumpViewLogic::FixDoseForChange()
{
    if (entryMode_ != 0 || EntryDoseMl() == 0) return;
    entryMode_ = 1;
    dose_.readOnly = true;
    overwriteOnDigit_ = true;
    UpdateChange();
}

// Clears the entries and normally returns the payment to the default. With ask set, the operator
// confirms before an account payment or a manual discount is lost; declining keeps the payment,
// but the entries are cleared either way.
bool TPumpViewLogic::ResetEntry(bool ask)
{
    ++updateDepth_;
    entryMode_ = 2;
    dose_ = {};
    sum_ = {};
    change_ = {};
    entryMode_ = 0;
    if (paymentType_ != station_.DefaultPaymentType()) {
        bool reset = true;
        if (ask && IsAccountPayment(paymentType_)) reset = ui_.Confirm("Сбросить тип оплаты?");
        else if (ask && IsCashPayment(paymentType_) && HoldsManualDiscount()) reset = ui_.Confirm("Сбросить скидку?");
        if (reset) ResetOrder();
    }
    overwriteOnDigit_ = false;
    if (sumFocused_) SumChanged();
    else DoseChanged();
    --updateDepth_;
    return ask && core::SwitchToLiftedNozzle() && point_.PumpCount() > 1;
}

void TPumpViewLogic::ResetOrder()
{
    paymentType_ = station_.DefaultPaymentType();
    subId_ = station_.DefaultPaymentSubId();
    cardNumber_ = 0;
    discountCardKind_ = -1;
    discountCardNumber_.clear();
    accountText_.clear();
    account_.reset();
    couponNumbers_.Clear();
    couponFixed_ = false;
    // Set before ResetDiscountList for the same reason as in the constructor.
    proportionalDiscount_ = !core::ProportionalDiscountWithCardOnly();
    ResetDiscountList();
    // In state 31 the pump still holds the finished output's job, so the job's payment and
    // discounts have to follow the view. Otherwise it would keep the payment that was just reset.
    if (state_ == 31 && pump_) {
        pump_->Job.PaymentKind = paymentType_;
        pump_->Job.TerminalId = subId_;
        pump_->Job.Discounts = discounts_;
        DoseChanged();
    } else if (!dose_.empty || !sum_.empty) {
        // With one entry fixed, both figures belong to the operator and only the change is
        // renewed. Otherwise the entry in focus drives the other one.
        if (dose_.readOnly || sum_.readOnly) UpdateChange();
        else if (sumFocused_) SumChanged();
        else DoseChanged();
    }
}

void TPumpViewLogic::ResetDiscountList()
{
    // A new list replaces the old one instead of being emptied in place, so a list already handed
    // to lastStart_ or to a pump's job keeps its entries.
    discounts_ = terminals::NewDiscountList(nullptr);
    // The automatic proportional entry: neutral until a rule fills it.
    if (proportionalDiscount_) discounts_->AddNew(1, 1, 0, nullptr);
}

// ---------------------------------------------------------------- payment

bool TPumpViewLogic::HoldsManualDiscount() const
{
    auto d = discounts_->FindByKind(5, nullptr);
    // An entry of this kind that amounts to zero does not count as a discount.
    return d && !d->IsZero();
}

void TPumpViewLogic::CheckPaymentResetAllowed()
{
    // With the option on, a payment other than the default has to be reset before another is
    // chosen. Exempt are "not chosen" and a cash discount payment that no longer holds a discount,
    // since nothing would be lost. The message is shown before EAbort is thrown.
    if (core::PaymentTypeChangeFromDefaultOnly() && paymentType_ != station_.DefaultPaymentType() &&
        paymentType_ != kPayNotChosen && !(paymentType_ == kPayCashDiscount && !HoldsManualDiscount())) {
        ui_.Error("Сначала произведите сброс типа оплаты клавишей <Esc>");
        throw rtl::EAbort();
    }
}

// Changes the payment in a fixed order: preparation, which can refuse while nothing is altered
// yet, then the discount list, the payment fields, the pump's job and finally the figures. The
// figures come last because they are priced with the new discounts.
void TPumpViewLogic::SetPayment(const TPaymentArgs& a)
{
    std::shared_ptr<station::TAccount> account;
    if (!PreparePaymentPath(a, account)) return;
    // Automatic switching to a lifted nozzle is held off while a special payment is set, and
    // restored at the end if the payment turns out to be the default.
    const bool savedSwitch = switchToLifted_;
    switchToLifted_ = false;
    accountText_ = a.accountText;
    discountCardKind_ = -1;
    discountCardNumber_.clear();
    // Once the pump has a job, its discounts are not rebuilt from scratch here.
    if (!pump_ || !pump_->HasJob()) {
        // A payment the station cannot take now gets no proportional entry.
        proportionalDiscount_ = Cards().PaymentUsableNow(a.paymentType, a.subId) &&
                                (a.fromCard || !core::ProportionalDiscountWithCardOnly());
        ResetDiscountList();
    }
    if (!ApplyPaymentPath(a, account)) return;
    // A discount card presented on a card- or coupon-paid order keeps that
    // payment and only adds its discount.
    if (!((IsCardPayment(paymentType_) || IsCouponPayment(paymentType_)) && a.paymentType == kPayCashDiscount)) {
        paymentType_ = a.paymentType;
        cardNumber_ = a.cardNumber;
        subId_ = a.subId;
    }
    // The earlier manual discount goes first, so a second card replaces the first instead of
    // adding to it.
    discounts_->RemoveAllByKind(5);
    if (a.discount) discounts_->Add(a.discount, nullptr);
    if (paymentType_ == kPayCash && HoldsManualDiscount()) paymentType_ = kPayCashDiscount;
    if (paymentType_ == kPayCashDiscount) {
        discountCardKind_ = a.discountCardKind;
        discountCardNumber_ = !a.discountCardNumber.empty() ? a.discountCardNumber
                              : a.cardNumber > 0           ? std::to_string(a.cardNumber)
                                                           : std::string();
    }
    // Outside state 8 the job already exists and carries its own copy of the payment, which must
    // be changed along with the view's.
    if (state_ != 8 && pump_ && pump_->HasJob()) {
        pump_->Job.PaymentKind = paymentType_;
        pump_->Job.TerminalId = subId_;
    }
    if (state_ == 31) {
        // CostOf(1000) in the next condition asks whether a litre has a price at all. If it has,
        // the fixed or focused entry determines which figure is recalculated.
        DoseChanged();
    } else if (CostOf(1000) != Currency()) {
        if (sum_.readOnly || (!dose_.readOnly && sumFocused_)) SumChanged();
        else if (!dose_.readOnly || change_.value <= 0.001) DoseChanged();
        else UpdateChange();
    } else {
        // Without a price money and volume cannot be converted, so both entries are unlocked, the
        // mode returns to 0 and the dose becomes the leading entry.
        if (sumFocused_) dose_.Clear();
        dose_.readOnly = sum_.readOnly = false;
        entryMode_ = 0;
        sumFocused_ = false;
        DoseChanged();
    }
    FinishPaymentPath();
    if (paymentType_ == station_.DefaultPaymentType()) switchToLifted_ = savedSwitch;
}

// ---------------------------------------------------------------- start

bool TPumpViewLogic::Fail(const std::string& text)
{
    ui_.Error(text);
    return false;
}

bool TPumpViewLogic::Start(const TKeys& keys, bool byFact)
{
    if (!pump_) return false;
    try {
        return StartChecked(keys, byFact);
    } catch (const rtl::EAbort&) {
        // EAbort means the operator has already been told or has cancelled, so it becomes a plain
        // false. Other exceptions pass on to the caller.
        return false;
    }
}

// Each check or declined question returns false before the pump is started. The accepted values
// are gathered in v, kept in lastStart_ and copied into the order for the pump.
bool TPumpViewLogic::StartChecked(const TKeys& keys, bool byFact)
{
    const std::string unit = pump_->GetUnitName();
    if (paymentType_ == kPayNotChosen && !keys.OnlyAlt() && !keys.OnlyCtrl()) return Fail("Не выбран тип оплаты");
    std::int32_t ml = EntryDoseMl();
    // At least 1, because the quantum is a divisor in the next line.
    const std::int32_t quantum = std::max(1, pump_->GetDoseQuantum());
    // With a quantum of 1000, 12340 ml becomes 12000 and the operator is asked. A dose below one
    // quantum becomes 0 without a question and is then treated as no dose at all.
    const std::int32_t rounded = ml - ml % quantum;
    if (rounded != ml && rounded != 0 &&
        !ui_.Confirm("ТРК не может отпустить " + Litres(ml, 3) + unit + ". Запустить ТРК на " + Litres(rounded, 3) +
                     unit + "?"))
        return false;
    ml = rounded;
    const std::int32_t minStart = station_.MinStartDoseMl();
    if (ml > 0 && ml < minStart) return Fail("Отпуск не может быть произведен менее чем на " + Litres(minStart, 2) + unit);
    const std::int32_t minPump = pump_->GetMinDose();
    if (ml > 0 && ml < minPump) return Fail("ТРК не может быть запущена менее чем на " + Litres(minPump, 2) + unit);
    if (ml % 1000 != 0 && IsAccountPayment(paymentType_) && core::IntegerAccountQuantities())
        return Fail("Введите целое количество топлива");
    if (keys.OnlyAlt()) {
        if (!station_.AdminMode() && core::DisableMeasuringCanOutput()) return Fail("Отпуск на мерник запрещен");
        // SetPayment below replaces the payment, so one selected on purpose has to be reset first.
        if (paymentType_ != station_.DefaultPaymentType())
            return Fail("Перед отпуском на мерник нужно произвести сброс типа оплаты");
        if (ml == 0) return Fail("Задайте дозу для отпуска на мерник");
        if (!ui_.Confirm("Начать отпуск на мерник?")) return false;
        TPaymentArgs a;
        a.paymentType = kPayMeasuringCan;
        a.subId = subId_;
        SetPayment(a);
    }
    TStartValues v;
    // Ctrl inverts the configured mode: it selects post-payment where prepayment is the default,
    // and the reverse. Fuel into the measuring can is never post-paid.
    const bool postpay = paymentType_ != kPayMeasuringCan && (keys.OnlyCtrl() != core::PostpayModeByDefault());
    if (postpay) {
        if (paymentType_ != station_.DefaultPaymentType())
            return Fail("Перед запуском с оплатой по факту нужно произвести сброс типа оплаты");
        // Without a dose a post-paid output has no limit, so it needs the full-tank option.
        if (ml == 0 && !core::EnableFullTankWithoutDeposit()) return false;
        v.prepaid = false;
        v.byFactReceipt = 2;
    } else {
        if (ml == 0) return false;
        v.prepaid = true;
        v.byFactReceipt = 0;
    }
    const std::int32_t maxDose = station_.MaxDoseMl();
    if (maxDose > 0 && ml > maxDose &&
        !ui_.Confirm("Доза больше максимально допустимой. Действительно запустить ТРК?"))
        return false;

    ++updateDepth_;
    // Lowers updateDepth_ on every way out below, including early returns and exceptions, so that
    // the counter stays balanced.
    struct Lower {
        int& d;
        ~Lower() { --d; }
    } lower{updateDepth_};
    const std::uint32_t flags = pump_->GetCtlFlags();
    // The sum counts as the order only if it had the focus and neither entry is fixed. With a
    // fixed entry the other one serves to work out change.
    v.sumEntered = v.prepaid && paymentType_ != kPayMeasuringCan && !core::DisableFractionalOrderVolume() &&
                   sumFocused_ && !dose_.readOnly && !sum_.readOnly;
    // The pump may count the money itself only if its price matches the buyer's: either there is
    // no discount, or the discounted price can be sent along with the start.
    v.amountMode = v.sumEntered && core::EnableSendAmountToPumpOnStart() && !IntegerVolumeMode() &&
                   (flags & pumps::kCapMoneyDose) &&
                   ((discounts_->IsZero() && paymentType_ != kPayLnr) ||
                    (core::SendDiscountPriceToPump() && (flags & pumps::kCapPriceWithStart)));
    if (v.sumEntered) v.enteredSum = Currency::FromDouble(sum_.empty ? 0 : sum_.value);
    if (!FitCouponOrder(v, ml)) return false;
    if (!CheckAccountAtStart(ml)) return false;

    // Receipt.
    if (pumps::IsTechnologicalKind(paymentType_) || !station_.PrintedOnRegister(paymentType_)) {
        v.receiptMode = 0;
    } else if (!core::WaitReceiptPrintOnPumpStart() && keys.OnlyShift()) {
        // Shift starts the pump without a receipt and marks it as still to come, unless the pump
        // has to wait for the receipt.
        v.receiptMode = 0;
        v.receiptLater = true;
    } else if (core::DisablePostFactumReceipt()) {
        v.receiptMode = 1;
    } else {
        // Mode 2 is the receipt after the output, mode 1 the one before it. The decimal key or
        // Ctrl+Alt swaps them, but not for a start by fact or where preliminary receipts are
        // disabled, as mode 2 is then required.
        v.receiptMode = core::PostFactumReceiptByDefault() || core::DisablePreliminaryReceipts() || byFact ? 2 : 1;
        if (!byFact && !core::DisablePreliminaryReceipts() && (keys.decimalKey || keys.OnlyCtrlAlt()))
            v.receiptMode = v.receiptMode == 1 ? 2 : 1;
    }
    if (v.prepaid) {
        if (core::DisablePostFactumReceipt()) v.byFactReceipt = 0;
        else {
            v.byFactReceipt = core::PostFactumReceiptByDefault() ? 1 : 0;
            // The same keys flip the configured default, 0 to 1 or 1 to 0.
            if (keys.decimalKey || keys.OnlyCtrlAlt()) v.byFactReceipt ^= 1;
        }
    }
    v.dose = ml;
    // The buyer first: a cancelled dialog ends the start before a ticket
    // number is spent.
    if (!TakeBuyerData(paymentType_, v.customer)) return false;
    IssueTicketAndCumulativeDiscount(v);
    std::int32_t payment = paymentType_;
    std::int32_t card = cardNumber_;
    // Only the local copies change, so the order is recorded as discounted cash while the view
    // keeps the payment the operator selected.
    if (v.prepaid && payment == kPayCash && !discounts_->IsZero()) {
        payment = kPayCashDiscount;
        card = 0;
    }
    if (payment == kPayCashDiscount && !discountCardNumber_.empty()) {
        v.discountCardNumber = discountCardNumber_;
        v.discountCardKind = discountCardKind_;
    }
    v.dose = ml;
    v.accountText = accountText_;
    v.cardNumber = card;
    v.discounts = discounts_;
    v.sum = Currency::FromDouble(sum_.empty ? 0 : sum_.value);
    v.paymentSubId = subId_;
    v.paymentType = payment;
    // Stored before the pump is asked, so it also holds the values of a start the pump then
    // refuses.
    lastStart_ = v;

    pumps::TJobOrder order;
    order.dose = v.dose;
    order.moneyDose = v.amountMode;
    order.moneyAmount = v.sum.ToDouble();
    order.bySum = v.sumEntered;
    order.paymentKind = v.paymentType;
    order.terminalId = v.paymentSubId;
    order.prepaid = v.prepaid;
    order.receiptMode = v.receiptMode;
    order.receiptModeFixed = 1;
    order.couponCount = v.couponCount;
    order.paidSum = v.enteredSum;
    order.discounts = v.discounts;
    order.waybillText = v.accountText;
    order.customer = v.customer;
    const bool started = pump_->StartByTerminal(order);
    if (started) {
        soldMl_ = 0;
        // Refreshes at once, so the view shows the pump's new state without waiting for the next
        // regular update.
        UpdateState();
    }
    return started;
}

// Settles a finished post-paid output, which is possible in state 31 alone. Returns false if
// nothing was settled because a check failed or the operator declined.
bool TPumpViewLogic::FinishPostpay(const TKeys& keys)
{
    if (!pump_ || state_ != 31) return false;
    std::int32_t payment = paymentType_;
    std::int32_t dose = 0;
    Currency paid;
    if (keys.OnlyAlt()) {
        if (!station_.AdminMode() && core::DisableMeasuringCanOutput()) return Fail("Отпуск на мерник запрещен");
        if (!ui_.Confirm("Зафиксировать отпуск на мерник?")) return false;
        // A measuring can output is settled with no money, so paid stays zero.
        payment = kPayMeasuringCan;
    } else {
        if (payment == kPayNotChosen) return Fail("Выберите тип оплаты");
        paid = Currency::FromDouble(sum_.empty ? 0 : sum_.value);
        // Smart card payments pass on the dose; for other payments it stays 0.
        if (IsSmartCardPayment(payment)) dose = EntryDoseMl();
    }
    std::string cardText;
    if (payment == kPayCash && !discounts_->IsZero()) payment = kPayCashDiscount;
    if (payment == kPayCashDiscount) cardText = discountCardNumber_;
    pumps::TBuyer buyer;
    if (!TakeBuyerData(payment, buyer)) return false;
    // The settlement call takes no discount list, so the view's list has to be in the job before
    // it. The buyer dialog comes earlier still, and cancelling it leaves the job untouched.
    pump_->Job.Discounts = discounts_;
    pump_->PayPostpaidOutput(payment, dose, paid, cardText, nullptr, &buyer);
    UpdateState();
    return true;
}

// ---------------------------------------------------------------- card limit

bool TPumpViewLogic::NeedsMaxDebitQuery()
{
    if (!pump_) return false;
    const std::int32_t quantum = std::max(1, pump_->GetDoseQuantum());
    const std::int32_t ml = EntryDoseMl();
    // An order whose dose is below one quantum cannot start as it is. If the payment is a smart
    // card and its terminal can be asked, the card's limit can provide the dose.
    return ml - ml % quantum == 0 && IsSmartCardPayment(paymentType_) &&
           pumps::CardsOf(pump_->Forecourt().services).CanQueryMaxDebit(subId_);
}

void TPumpViewLogic::QueryMaxDebit()
{
    if (!pump_) return;
    pumps::ICardTransactions::TMaxDebitQuery q;
    q.fuelingPoint = point_.ID();
    q.productCode = pump_->ProductCode();
    q.price = pump_->GetPrice();
    q.terminal = subId_;
    q.discounts = discounts_;
    const std::int32_t id = pumps::CardsOf(pump_->Forecourt().services).QueryMaxDebit(q);
    // Kept so that ApplyCardDebitResult can match the answer to this query; a negative number
    // never matches.
    maxDebitTran_ = id;
    // Nothing queued: no answer will come, so the view stays free.
    if (id >= 0) SetCardReadPhase(1);
}

void TPumpViewLogic::SetCardReadPhase(std::uint8_t phase)
{
    if (phase == cardReadPhase_) return;
    cardReadPhase_ = phase;
    // The state stays the same, but SetState has to run to renew what depends on the phase.
    // Passing true keeps the order on screen.
    SetState(state_, true);
}

bool TPumpViewLogic::ApplyCardDebitResult(std::int32_t tranId, bool success, const pumps::TMaxDebitAnswer& answer,
                                          const TKeys& keys)
{
    // False tells the caller that the answer belongs to another query. A matching number is used
    // up at once, so a repeated answer is not applied twice.
    if (tranId < 0 || tranId != maxDebitTran_) return false;
    maxDebitTran_ = -1;
    // The answer is ours, but the card phase has ended meanwhile, so it is consumed without
    // effect.
    if (cardReadPhase_ != 1) return true;
    if (success && state_ == 8 && pump_) {
        std::int64_t n;
        if (answer.moneyLimit) {
            n = pump_->AmountToDose(2, answer.money);
            // Cut to 10 ml steps, then lowered until the cost at full price fits the limit: 20838
            // ml first becomes 20830, and if that still costs too much, 20820 follows. Ignoring
            // discounts keeps the result within the limit.
            n -= n % 10;
            while (n > 0 && pump_->DoseCostAtFullPrice(n) > answer.money) n -= 10;
            if (n < 0) n = 0;
        } else {
            n = answer.volumeMl;
        }
        // A volume this large stands for a card without a limit. It skips the caps below;
        // otherwise the station's maximum would be offered as if it were the card's limit.
        const bool noLimit = !answer.moneyLimit && n >= 0x7FFFFFFE;
        if (!noLimit) {
            const std::int32_t max = station_.MaxDoseMl();
            if (max > 0) n = std::min<std::int64_t>(n, max);
            const std::int32_t pumpMax = pump_->GetMaxDose();
            if (pumpMax > 0) n = std::min<std::int64_t>(n, pumpMax);
        }
        const std::string unit = pump_->GetUnitName();
        if (noLimit) {
            ui_.Error("На карте не установлен лимит, введите объем заказа");
        } else if (n <= 0 || n < station_.MinStartDoseMl()) {
            // A rest below the station's minimum counts as used up too, since StartChecked would
            // refuse such a dose.
            ui_.Error("Исчерпан лимит карты и/или баланс клиента");
        } else if (ui_.Confirm(Fixed2(n) + unit +
                               " (без учета скидок). Начать отпуск?")) {
            // Set directly so that the start runs with the card phase already over. The
            // SetCardReadPhase(0) call below then finds nothing to change and does not touch the
            // state again.
            cardReadPhase_ = 0;
            dose_.Set(n / 1000.0);
            Start(keys, true);
        }
    }
    SetCardReadPhase(0);
    return true;
}

}  // namespace pumppanel

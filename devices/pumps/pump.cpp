/*
 * Drives one fuel pump: it keeps the sold volumes and money, binds the pump to a tank, passes
 * requests to the attached controller and works out dose, cost, discounts and returns for the
 * current job. Requests share a pattern: do nothing without a controller, send the command, then
 * usually call UpdateStatus, because the state and owner queries read the cached status_ rather
 * than the device. Booked sales feed the realization totals, and the pump's counter is computed
 * from these plus InitialCounter. Job holds the order in hand, while StartStage and FinishStage
 * tell which part of it recalculation may change.
 */
#include "devices/pumps/pump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/money/ucy.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/time/monotime.h"
#include "data/events/event_values.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump_controller_local.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

// ---- The controller, reached only through these helpers ----
namespace {

Currency CtlPrice(TPumpController& c) { return c.Price(); }

// Volumes as the controller takes and gives them, and as the pump counts
// them (ml).
std::int32_t Ml(Millilitres volume)
{
    // A volume outside the 32-bit range sticks at the nearest limit instead of wrapping to a wrong
    // sign.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(volume.Count(), INT32_MIN, INT32_MAX));
}
Millilitres CtlVolume(std::int64_t ml) { return Millilitres(ml); }

std::int32_t OwnerOf(const PumpStatus& s) { return s.owner; }

std::int64_t NowNs() { return core::monotime::Current(); }


std::string FormatLitres2(double litres)
{
    // "0.##": up to two decimals, trailing zeros dropped.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", litres);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zeros stop at the decimal point, so 100.00 ends as "100" and 12.50 as "12.5". The point
    // goes only after the zeros are gone.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The nearest sum of face values not above the amount (0 when none).
std::int64_t LimitToNominals(std::int64_t amount, const std::vector<std::int32_t>& nominals)
{
    // Walks down one unit at a time. With faces of 20 and 50, an amount of 57 fails at 57 to 51
    // and returns 50. A negative amount skips the loop and gives 0.
    for (std::int64_t a = amount; a > 0; --a)
        if (terminals::IsComposableAmount(a, nominals.data(), static_cast<int>(nominals.size()))) return a;
    return 0;
}

bool FitsNominals(double entry, const std::vector<std::int32_t>& nominals)
{
    // The entry must be a whole number, with a tiny tolerance for floating-point noise.
    const double whole = std::round(entry);
    if (std::fabs(entry - whole) > 1e-9) return false;
    // Zero passes whatever the faces are, so an entry of "nothing returned" is accepted.
    if (whole == 0) return true;
    return terminals::IsComposableAmount(static_cast<std::int64_t>(whole), nominals.data(),
                                         static_cast<int>(nominals.size()));
}

}  // namespace

// States in which a pump counts as free for IsFree. psNone, which the constructor sets, is not
// among them, and neither are the stopped, paused and overflow states.
bool IsQuietState(std::uint8_t s)
{
    return s == psNoLink || s == psResetting || s == psIdle || s == psError || s == psInputProduct || s == psInactive ||
           s == psDisabled;
}

// ---- Creation ----

TPump::TPump(TForecourt& forecourt, TFuelingPoint* fuelingPoint, std::int32_t fpId, std::int32_t id,
             std::int32_t physAddress, std::int32_t nozzle)
    : fc_(forecourt), fuelingPoint_(fuelingPoint), fpId_(fpId), id_(id), physAddress_(physAddress), nozzle_(nozzle)
{
    // Virtual calls do not reach a derived class during construction; the qualified name makes
    // that plain.
    TPump::ResetRealization();
    status_.state = psNone;
    // ClearJob reads the site settings through fc_ and creates the discount list, so Job can be
    // used from here on.
    ClearJob();
    LastJob = Job;
    // Registration comes last, because it hands out this pointer while the object is still being
    // built; by now the totals, state and job are set.
    if (fuelingPoint_) fuelingPoint_->AddPump(this);
}

TPump::~TPump() = default;

std::int32_t TPump::Wsid() const { return fc_.site.wsid; }

void TPump::SetCounterDigits(std::int32_t digits)
{
    // The modulus is in millilitres while the digits count whole litres: 6 digits give
    // 1,000,000,000 ml, the point where the display returns to zero. Zero digits means 7.
    counterDigits_ = digits == 0 ? 7 : digits;
    CounterModulus = 1000;
    for (int i = 0; i < counterDigits_; ++i) CounterModulus *= 10;
}

void TPump::SetIsEnabled(bool enabled)
{
    // IsEnabled is compared before and after instead of trusting the flag, so the status is read
    // again only when the effective state has changed.
    const bool before = IsEnabled();
    DisabledByOperator = !enabled;
    if (IsEnabled() != before && controller_) UpdateStatus();
}

bool TPump::HasExtraTank(std::int32_t tankNo) const
{
    return std::find(ExtraTankNumbers.begin(), ExtraTankNumbers.end(), tankNo) != ExtraTankNumbers.end();
}

// ---- Tank ----

void TPump::BindTank(std::int32_t tankNo)
{
    // The lookup comes before either assignment, so an unknown tank throws and leaves the old
    // binding whole. The number and the pointer must change together.
    TTank* tank = fc_.tanks.Find(tankNo);
    if (!tank)
        throw rtl::Exception("Не найден резервуар №" + std::to_string(tankNo) + " для ТРК №" + std::to_string(id_));
    tankNo_ = tankNo;
    tank_ = tank;
}

void TPump::SetTankNo(std::int32_t tankNo) { BindTank(tankNo); }

TProductState* TPump::ProductState() const { return tank_ ? tank_->ProductState() : nullptr; }

TProductSource* TPump::GetParentSource() { return tank_; }

// Returns 0 both for a pump without a tank and for a tank without a product.
std::uint8_t TPump::ProductCode() const
{
    TProductState* p = ProductState();
    return p ? p->Code() : 0;
}

void TPump::LoadTankNo()
{
    // With no stored row the present binding stays. A row that names an unknown tank throws from
    // BindTank.
    auto row = fc_.Data().PumpStatRow(id_);
    if (row) BindTank(row->AsInt("TankNo"));
}

void TPump::CheckTankSwitchAllowed()
{
    // Judges by the last status read and does not ask the controller. The list is narrower than
    // IsQuietState: psError and psInputProduct are refused here.
    const std::uint8_t s = status_.state;
    if (s == psNoLink || s == psResetting || s == psIdle || s == psInactive || s == psDisabled || s == psNone) return;
    core::ErrAbort("Переключение резервуара на ТРК №" + std::to_string(fpId_) + " в данный момент невозможно",
                   "Ошибка");
}

bool TPump::AttachToTank()
{
    if (!tank_) return false;
    tank_->ConnectPump(this, true);
    return true;
}

void TPump::DetachFromTank()
{
    if (tank_) tank_->DisconnectPump(this, true);
}

// Moves the pump to another tank. The stored number, the log entry and the notification follow
// only after the new tank has accepted the pump, so a failed connection leaves none of them
// changed.
void TPump::SwitchTank(std::int32_t tankNo)
{
    if (tankNo == tankNo_) return;
    CheckTankSwitchAllowed();
    TTank* target = fc_.tanks.Find(tankNo);
    if (!target)
        throw rtl::Exception("Не найден резервуар №" + std::to_string(tankNo) + " для ТРК №" + std::to_string(id_));
    // The old number and product are taken now, since BindTank overwrites both sources. The number
    // serves the rollback and the product the comparison further down.
    const std::int32_t oldTank = tankNo_;
    const std::int32_t oldProduct = tank_ && tank_->ProductState() ? tank_->GetProductCode() : 0;
    DetachFromTank();
    BindTank(tankNo);
    try {
        AttachToTank();
    } catch (...) {
        // Puts the pump back on its old tank before passing the error on, so the caller sees the
        // failure with the previous connection restored.
        BindTank(oldTank);
        AttachToTank();
        throw;
    }
    fc_.Data().SetPumpStatField(id_, "TankNo", tankNo);
    // A tank without a product compares as code 0, so moving between two such tanks is no product
    // change.
    const bool productChanged = (target->ProductState() ? target->GetProductCode() : 0) != oldProduct;
    if (IsEnabled() && productChanged && fuelingPoint_) fuelingPoint_->RefreshPumps();
    if (data::TRudEventLog* log = fc_.services.eventLog) log->LogPumpConnectionChange(*this, std::uint8_t(tankNo));
    fc_.Data().NotifyTankSwitched(id_, tankNo);
    // A different product can have a different price, which the controller must learn. SendPrice
    // does nothing for a disabled pump.
    if (productChanged) SendPrice();
}

// ---- Realization ----

void TPump::ResetRealization()
{
    OverflowAmount = 0;
    OverflowCost = Currency();
    MeasurerOutput = 0;
    UntracedOutput = 0;
    TotalMl = 0;
    Shift = {};
    TProductSource::ResetRealization();
}

double TPump::GetFullRealization()
{
    // OverflowAmount is left out on purpose: BookPumpSale also puts a cash overflow into
    // Realization, and a cashless one into CashlessOverflowAmount, so adding it would count those
    // litres twice.
    return TProductSource::GetFullRealization() + MeasurerOutput + CashlessOverflowAmount;
}

// Booking and cancelling share this code, with sign 1 or -1, so a cancelled sale leaves through
// the same totals it entered.
void TPump::BookPumpSale(const TSaleRecord& sale, std::int32_t wsid, int sign)
{
    const double volume = sign * sale.volume;
    const Currency amount = Currency::FromDouble(sign * sale.amount);
    const std::int32_t kind = sale.paymentKind;
    // The rounding is done before the sign is applied, so a cancellation takes off exactly the
    // millilitres that the sale added.
    TotalMl += sign * std::llround(sale.volume * 1000);
    if (kind <= 0) {
        Realization += volume;
        RealizationCost += amount;
        // Cash overflow is a part of the cash output, so it is counted in both places.
        if (kind == kPayOverflowCash) {
            OverflowAmount += volume;
            OverflowCost += amount;
        }
    } else if (!IsTechnologicalKind(kind)) {
        CashlessRealization += volume;
        CashlessRealizationCost += amount;
    } else if (kind == kPayCashlessOverflow) {
        OverflowAmount += volume;
        OverflowCost += amount;
        CashlessOverflowAmount += volume;
    } else {
        MeasurerOutput += volume;
    }
    // The shift totals take only sales of this workplace. Volume and money go in unsigned because
    // AddRealization applies the sign itself.
    if (wsid == Wsid()) AddRealization(kind, sale.volume, sale.fullPrice, Currency::FromDouble(sale.amount), sign);
}

void TPump::RegisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    if (sale.volume == 0) return;
    BookPumpSale(sale, wsid, 1);
    // While sales are being replayed only the pump's own totals move. UnregisterSale has the same
    // condition, so the tank sees both halves of a sale or neither.
    if (!fc_.replayingSales && tank_) tank_->RegisterSale(sale, wsid);
}

void TPump::UnregisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    if (sale.volume == 0) return;
    BookPumpSale(sale, wsid, -1);
    if (!fc_.replayingSales && tank_) tank_->UnregisterSale(sale, wsid);
}

void TPump::AddRealization(std::int32_t kind, double litres, double fullPrice, Currency money, int sign)
{
    const double v = sign * litres;
    const Currency m = sign > 0 ? money : -money;
    if (kind >= -3 && kind <= 0) {
        Shift.cashVolume += v;
        Shift.cashMoney += m;
        // What the same volume would cost without a discount, from the full price rounded first.
        // With 10 litres sold for 480.00 at a full price of 50.00, cashMoney grows by 480.00 and
        // this total by 500.00.
        const Currency full = data::RoundedMlDozeCost(std::llround(litres * 1000), data::kDiscountAmount, 0,
                                                      core::ucy::RoundCurrency(Currency::FromDouble(fullPrice)));
        Shift.cashMoneyFullPrice += sign > 0 ? full : -full;
        // These kinds are already in the cash totals above. The special totals are a part of them
        // and must not be added on top.
        if (kind == -2 || kind == -3) {
            Shift.specialCashVolume += v;
            Shift.specialCashMoney += m;
        }
    } else if (kind == kPayMeasurer) {
        Shift.measurerVolume += v;
    } else if (kind == kPayCashlessOverflow) {
        // Booked as overflow only.
    } else {
        Shift.cashlessVolume += v;
        Shift.cashlessMoney += m;
    }
}

void TPump::SaveItems(rtl::TStream& s)
{
    // LoadItems reads in this same order: the base part, volume, raw money, volume. A field added
    // to one must be added at the same place in the other. Money goes as its raw integer, so
    // nothing is lost to rounding.
    TProductSource::SaveItems(s);
    s.WriteDouble(OverflowAmount);
    s.WriteI64(OverflowCost.Raw());
    s.WriteDouble(MeasurerOutput);
}

void TPump::LoadItems(rtl::TStream& s)
{
    TProductSource::LoadItems(s);
    OverflowAmount = s.ReadDouble();
    OverflowCost = Currency::FromRaw(s.ReadI64());
    MeasurerOutput = s.ReadDouble();
}

bool TPump::GetPublishedProperty(std::string_view name, rtl::Variant& value)
{
    // SideNumber gives the fueling point's number, while PumpNo and ID give the pump's own. Names
    // not known here are passed to the base class, whose answer tells whether the property exists.
    if (SameName(name, "SideNumber"))
        value = fpId_;
    else if (SameName(name, "PumpNo") || SameName(name, "ID"))
        value = id_;
    else if (SameName(name, "TankNo"))
        value = tankNo_;
    else if (SameName(name, "OverflowAmount") || SameName(name, "OverflowQuantity"))
        value = OverflowAmount;
    else if (SameName(name, "OverflowCost"))
        value = OverflowCost;
    else if (SameName(name, "MeasurerOutput"))
        value = MeasurerOutput;
    else if (SameName(name, "Counter"))
        value = GetCounter();
    else if (SameName(name, "InitialCounter"))
        value = InitialCounter;
    else
        return TProductSource::GetPublishedProperty(name, value);
    return true;
}

bool TPump::GetExtraProperty(std::string_view name, rtl::Variant& value)
{
    return RowFieldAsFloat(fc_.Data().PumpStatRow(id_), name, value);
}

data::TPumpFigures TPump::Figures()
{
    data::TPumpFigures f;
    // Unlike the volume below, the sum already holds cash and cashless together.
    f.output.sum = RealizationCost + CashlessRealizationCost;
    // The shift records carry the cash and the cashless volume side by side:
    // their readers add the two for the whole output.
    f.output.volume = Realization;
    f.output.cashless = CashlessRealization;
    f.overflowVolume = OverflowAmount;
    f.overflowCost = OverflowCost;
    f.mout = MeasurerOutput;
    f.utout = UntracedOutput;
    f.cashlessOverflow = CashlessOverflowAmount;
    return f;
}

// ---- Controller and status ----

void TPump::SetController(TPumpController* controller)
{
    // Null is accepted: UpdateStatus then returns at once and status_ keeps its last reading.
    controller_ = controller;
    UpdateStatus();
}

// Refreshes the cached status that the queries of this class work from. Without a controller, the
// old status and its time stay.
void TPump::UpdateStatus()
{
    if (!controller_) return;
    controller_->GetStatus(status_);
    StatusTime = NowNs();
    // Where this capability bit is set, the reported figure is kept in RawOutput and divided by
    // the tank's density: 7500 at a density of 0.75 becomes 10000. With no tank or zero density
    // the figure stays undivided, though DensityApplied is set.
    if (status_.capabilities & 0x00002) {
        DensityApplied = true;
        RawOutput = status_.dispensed;
        const double density = tank_ ? tank_->GetDensity() : 0;
        if (density != 0) status_.dispensed = static_cast<std::int32_t>(std::lround(status_.dispensed / density));
    }
    // Compares the converted volume, so this must follow the density step. The time moves only
    // when the volume does, which lets LastOutputTime show how long the flow has stood still.
    if (status_.state == psOutput && status_.dispensed != LastOutput) {
        LastOutputTime = NowNs();
        LastOutput = status_.dispensed;
    }
}

std::int32_t TPump::GetOutputSoFar() const { return status_.state == psIdle ? 0 : status_.dispensed; }

bool TPump::CanShowOutputAmounts() const
{
    if (!(status_.capabilities & kCapAmountsWhenDone)) return true;
    const std::uint8_t s = status_.state;
    // The range test relies on the numeric order of the state constants: whatever lies between
    // psStopped and psPaused passes too.
    return (s >= psStopped && s <= psPaused) || s == psPendingOverflow || s == psOverflow;
}

bool TPump::CanReadTotaliser()
{
    UpdateStatus();
    return status_.capabilities & kCapTotaliserReadable;
}

bool TPump::IsActivationPending() const { return controller_ && (status_.flags & kSfActivationPending); }

bool TPump::IsCounterValid()
{
    UpdateStatus();
    // An unavailable counter is valid in the sense that there is nothing to wait for.
    // GetPendingCounter is stricter and gives a value only for pcsReady.
    return status_.counterState == pcsReady || status_.counterState == pcsUnavailable;
}

std::uint8_t TPump::GetNozzleState() const
{
    // The must-go-down bit wins over the other. Without it the lowest bit itself is the result, so
    // the nozzle states for 0 and 1 must keep those values.
    if (status_.flags & 0x2) return nsMustDown;
    return status_.flags & 0x1;
}

std::string TPump::GetErrorText()
{
    if (!controller_) return {};
    const std::string text = controller_->GetErrorText();
    return text.empty() ? text : "[" + text + "]";
}

bool TPump::GetCtlTemperature(double& value) { return controller_ && controller_->GetTemperature(value); }

// The limits read as 0 without a controller, so a caller cannot tell a missing controller from a
// limit of zero.
std::int32_t TPump::GetMinDose() { return controller_ ? Ml(controller_->GetMinDose()) : 0; }
std::int32_t TPump::GetMinRestDose() { return controller_ ? Ml(controller_->GetMinRestDose()) : 0; }
std::int32_t TPump::GetMaxDose() { return controller_ ? Ml(controller_->GetMaxDose()) : 0; }
// Without a controller the step is 10 ml, so rounding and formatting still work to hundredths of a
// litre.
std::int32_t TPump::GetDoseQuantum() { return controller_ ? Ml(controller_->GetDoseQuantum()) : 10; }
std::int32_t TPump::GetLiftedNozzle() { return controller_ ? controller_->GetLiftedNozzle() : 0; }

std::int32_t TPump::RoundDose(std::int32_t ml)
{
    const std::int32_t q = GetDoseQuantum();
    // Cuts towards zero: 1578 ml with a step of 10 becomes 1570. A step of zero or less leaves the
    // dose alone and avoids a division by zero.
    return q > 0 ? ml - ml % q : ml;
}

std::string TPump::FormatDose(std::int32_t ml)
{
    const std::int32_t q = GetDoseQuantum();
    // Shows only the decimals that the step can change: a step of 10 ml prints 12340 ml as 12.34,
    // and a step of 100 ml as 12.3.
    const int decimals = q >= 1000 ? 0 : q >= 100 ? 1 : q >= 10 ? 2 : 3;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, ml / 1000.0);
    return buf;
}

bool TPump::IsFueling() { return controller_ && controller_->IsFueling(); }

bool TPump::IsLocal() const { return controller_ && controller_->IsLocal(); }

bool TPump::CanSetCounter() const { return controller_ && controller_->CanSetCounter(); }

bool TPump::IsFree()
{
    // A disabled pump counts as free without a look at its job or state. For an enabled one the
    // job stages are tested first, as the controller may still look quiet while an order is being
    // prepared or closed.
    if (!IsEnabled()) return true;
    if (StartStage != 0 || FinishStage != 0) return false;
    UpdateStatus();
    return IsQuietState(status_.state);
}

bool TPump::HasJob() { return StartStage != 0 || FinishStage != 0 || IsFueling() || (status_.flags & kSfStartPending); }

// ---- Requests ----

void TPump::Reset()
{
    if (!controller_) return;
    controller_->Reset();
    UpdateStatus();
}

// With another pump given that has a controller, activity is handed over in one command, which
// changes both pumps, so both statuses are read again. Otherwise this pump is activated alone.
void TPump::ActivateCtl(TPump* from)
{
    if (!controller_) return;
    const Currency price = core::ucy::RoundCurrency(GetPrice());
    if (from && from->controller_) {
        controller_->ActivateFrom(from->controller_, price);
        from->UpdateStatus();
    } else {
        controller_->Activate(price);
    }
    UpdateStatus();
}

void TPump::Deactivate()
{
    if (!controller_) return;
    controller_->Deactivate();
    UpdateStatus();
}

void TPump::Pause()
{
    // Recorded before the controller check, so the operator's wish is kept even when no command
    // can be sent.
    OperatorStop = true;
    if (!controller_) return;
    // A controller without the pause capability gets a stop instead.
    if (status_.capabilities & kCapPause)
        controller_->Pause();
    else
        controller_->Stop();
    UpdateStatus();
}

void TPump::Resume()
{
    if (!controller_) return;
    controller_->Resume();
    UpdateStatus();
}

void TPump::Restart(std::int32_t dose)
{
    // Kept first because GetJobDose returns this value for a pump held by this workplace.
    Job.DoseSent = dose;
    if (!controller_) return;
    controller_->Restart(CtlVolume(dose));
    UpdateStatus();
}

void TPump::StopWithReason(bool operatorStop)
{
    OperatorStop = operatorStop;
    if (!controller_) return;
    controller_->Stop();
    UpdateStatus();
}

void TPump::ForceOutput()
{
    if (!controller_) return;
    controller_->ForceOutput();
    UpdateStatus();
}

void TPump::StartProductInput()
{
    if (!controller_) return;
    // The command is not repeated when the last status already shows product input.
    if (status_.state != psInputProduct) controller_->StartProductInput();
    if (IsEnabled()) UpdateStatus();
}

void TPump::StopProductInput()
{
    if (!controller_) return;
    controller_->StopProductInput();
    UpdateStatus();
}

void TPump::TurnLightOn()
{
    if (!controller_) return;
    controller_->TurnLightOn();
    UpdateStatus();
}

void TPump::TurnLightOff()
{
    if (!controller_) return;
    controller_->TurnLightOff();
    UpdateStatus();
}

void TPump::SetCtlCounter(std::int64_t value)
{
    if (!controller_) return;
    controller_->SetCounter(CtlVolume(value));
    UpdateStatus();
}

void TPump::SetDensityFactor(double factor)
{
    if (!controller_) return;
    controller_->SetDensityFactor(factor);
    UpdateStatus();
}

void TPump::SetCtlPrice(Currency price)
{
    // An unchanged price sends no command and costs no status read.
    if (!controller_ || price == CtlPrice(*controller_)) return;
    controller_->SetPrice(price);
    UpdateStatus();
}

void TPump::SendPrice()
{
    if (IsEnabled()) SetCtlPrice(core::ucy::RoundCurrency(GetPrice()));
}

void TPump::AcquireCounterIfReadable()
{
    if (!CanReadTotaliser()) return;
    // Once the status shows pcsReady, GetPendingCounter can deliver the reading.
    controller_->AcquireCounter();
    UpdateStatus();
}

// ---- Reservation ----

bool TPump::Capture(bool showMessage)
{
    const bool ok = controller_ && controller_->Capture(Wsid());
    // The status is read after a refusal too, so the owner shown is the one that really holds the
    // pump.
    UpdateStatus();
    if (!ok && showMessage) core::ShowError("ТРК занята на другом рабочем месте", "Ошибка");
    return ok;
}

void TPump::ReleaseCapture()
{
    if (controller_) controller_->Release(Wsid());
    UpdateStatus();
}

bool TPump::CaptureFor(std::int32_t client)
{
    const bool ok = controller_ && controller_->Capture(TerminalOwnerId(client));
    UpdateStatus();
    return ok;
}

void TPump::ReleaseFor(std::int32_t client)
{
    if (controller_) controller_->Release(TerminalOwnerId(client));
    UpdateStatus();
}

bool TPump::IsCapturedByOther() const
{
    const std::int32_t o = OwnerOf(status_);
    // Owners from 256 up do not count as another workplace here.
    return o != kOwnerNobody && o < 256 && o != Wsid();
}

bool TPump::IsMine() const
{
    const std::int32_t o = OwnerOf(status_);
    // A pump that nobody holds belongs to this workplace only while its shift is open.
    return o == Wsid() || (o == kOwnerNobody && fc_.site.shiftOpen);
}

bool TPump::IsCapturedByMe() const { return IsMine() && OwnerOf(status_) == Wsid(); }

bool TPump::IsOrphanHere() const { return IsMine() && OwnerOf(status_) == kOwnerNobody; }

bool TPump::HasJobHere()
{
    const std::int32_t o = OwnerOf(status_);
    // Unlike IsMine, this accepts an unowned pump whether or not the shift is open. A job in its
    // finish stage does not count unless the pump is still fueling.
    return (o == Wsid() || o == kOwnerNobody) && (StartStage != 0 || IsFueling());
}

bool TPump::HasJobCapturedHere() { return HasJobHere() && OwnerOf(status_) == Wsid(); }

bool TPump::HasForeignJob() { return HasJob() && !IsMine(); }

void TPump::PostActivate()
{
    if (!controller_) return;
    UpdateStatus();
    // The request makes sense only for an inactive pump, so the state is read afresh just before
    // it.
    if (status_.state != psInactive) return;
    controller_->PostActivate(core::ucy::RoundCurrency(GetPrice()));
}

// Makes this pump the active one of its fueling point and tells whether it ended up active. The
// work is done only on the main computer and only when no other workplace holds a neighbouring
// pump.
bool TPump::Activate(std::int32_t wsid)
{
    (void)wsid;
    UpdateStatus();
    if (status_.state == psInactive) {
        if (!fc_.site.mainComputer) {
            if (!fc_.site.linkClient) return false;
            if (fc_.services.link) fc_.services.link->SelectPump(id_);
            // True here does not mean that the pump is active yet; no status is read on this path.
            return true;
        }
        std::vector<TPump*> others;
        bool heldElsewhere = false;
        if (fuelingPoint_) {
            for (TPump* p : fuelingPoint_->AllPumps()) {
                if (p == this) continue;
                p->UpdateStatus();
                if (p->IsCapturedByOther()) heldElsewhere = true;
                if (p->GetCtlState() != psInactive && p->GetCtlState() != psDisabled) others.push_back(p);
            }
        }
        if (!heldElsewhere) {
            // Exactly one active neighbour can hand over directly. With none, or with several,
            // those found are switched off first and this pump is then activated on its own.
            if (others.size() == 1) {
                ActivateCtl(others.front());
            } else {
                for (TPump* p : others) p->Deactivate();
                ActivateCtl(nullptr);
            }
        }
    }
    // Judged by the refreshed state, so an attempt skipped because of another holder returns
    // false.
    return status_.state != psInactive && status_.state != psDisabled;
}

// ---- Counters ----

std::int64_t TPump::WrapCounter(std::int64_t ml) const
{
    // Counts back from the top for negative values: with a modulus of 1,000,000,000 ml, -500 gives
    // 999,999,500, and 1,000,000,500 gives 500.
    if (ml < 0) return CounterModulus - (-ml % CounterModulus);
    return ml % CounterModulus;
}

// The counter is computed from the starting value and the booked output, not read from the device.
// Rounding once, after the sum, avoids gathering errors from the parts.
std::int64_t TPump::GetCounterMl() { return WrapCounter(std::llround((InitialCounter + GetFullRealization()) * 1000)); }

double TPump::GetRealizationWithCurrent()
{
    double r = GetFullRealization();
    // The running job is not booked yet, so its volume is added on top.
    if (IsFueling()) r += GetJobOutput() / 1000.0;
    return r;
}

double TPump::GetCounterWithCurrent()
{
    std::int64_t ml = std::llround((InitialCounter + GetRealizationWithCurrent()) * 1000);
    ml = ml < 0 ? ml + CounterModulus : ml % CounterModulus;
    return ml / 1000.0;
}

std::int64_t TPump::GetTotalMlWithCurrent() { return TotalMl + (IsFueling() ? GetJobOutput() : 0); }

std::string TPump::FormatCounter()
{
    const double value = GetCounterWithCurrent();
    const int digits = std::clamp(counterDigits_, 1, 16);
    char buf[64];
    if (HasFractionalCounter())
        std::snprintf(buf, sizeof buf, "%0*.2f", digits + 3, value);
    else
        std::snprintf(buf, sizeof buf, "%0*lld", digits, static_cast<long long>(std::llround(value)));
    return buf;
}

bool TPump::GetPendingCounter(std::int64_t& value, bool corrected)
{
    if (status_.counterState != pcsReady) return false;
    value = status_.totaliser;
    if (corrected) {
        // The offset is first brought to zero or above, then added within the modulus. With a
        // modulus of 1,000,000,000, a totaliser of 999,999,900 and an offset of 200 give 100.
        std::int64_t offset = CounterOffset % CounterModulus;
        if (offset < 0) offset += CounterModulus;
        value = (value % CounterModulus + offset) % CounterModulus;
        if (value < 0) value += CounterModulus;
    }
    return true;
}

double TPump::AdjustCounterOffset(std::int64_t pumpCounterMl)
{
    // Chosen so that the totaliser plus the offset gives the entered counter: 1,250,000 against
    // 1,000,000 stores 250,000 and returns 250 litres. It uses the last status, so the totaliser
    // must have been read before.
    CounterOffset = pumpCounterMl - status_.totaliser;
    return CounterOffset / 1000.0;
}

void TPump::SyncCounter()
{
    if (!fc_.site.mainComputer || !controller_ || !controller_->IsLocal() || !controller_->CanSetCounter()) return;
    // The cast is valid only because IsLocal was checked above. The computed counter is written to
    // the controller, not the other way round.
    static_cast<TPumpControllerLocal*>(controller_)->SetCounterValue(CtlVolume(std::llround(GetCounter() * 1000)));
    UpdateStatus();
}

bool HasShiftTotals(const TPump& pump)
{
    const TPumpShiftTotals& s = pump.Shift;
    for (double v : {s.cashVolume, s.cashlessVolume, s.specialCashVolume, s.measurerVolume})
        if (std::fabs(v) * 1000 >= 1) return true;
    return false;
}

// ---- Counter corrections ----

void TPump::CorrectCounter(bool checkCash, std::int64_t ml)
{
    if (ml == 0) return;
    // A negative correction gives money back, so the till must cover it: -5000 ml at 60.00 needs
    // 300.00. The check is skipped where cash payments are switched off.
    if (ml < 0 && checkCash && !core::DisableCashPayments()) {
        const Currency need =
            core::ucy::RoundCurrency(Currency::FromDouble(std::fabs(ml / 1000.0 * GetPrice().ToDouble())));
        if (fc_.Data().ShiftCash() < need)
            core::ErrAbort("Провести коррекцию счетчика ТРК не удалось ввиду недостатка денег в кассе.", "Ошибка");
    }
    BookCounterCorrection(core::EnableAccountOutput() ? kPayListAccounts : 0, ml);
}

void TPump::CorrectCounterNoCash(std::int64_t ml)
{
    if (ml != 0) BookCounterCorrection(kPayMeasurer, ml);
}

void TPump::BookCounterCorrection(std::int32_t kind, std::int64_t ml)
{
    // The amount is narrowed to 32 bits for RecordOutput below. The limits are symmetrical, so a
    // value and its negative both fit.
    if (ml < -2147483647LL || ml > 2147483647LL) {
        core::ShowError("Слишком большая величина коррекции счетчика", "Ошибка");
        return;
    }
    // The correction is output like any other: its row, its realization
    // (which moves the counter) and its output record. A refused row books
    // nothing of it.
    if (!RecordOutput(static_cast<std::int32_t>(ml), kind, GetPrice(), false, false)) return;
    // Measurer corrections stay out of the cumulative figure. The rest are added to the stored
    // value, with a missing row read as 0.
    if (kind != kPayMeasurer) {
        auto row = fc_.Data().PumpStatRow(id_);
        const double before = row ? row->AsFloat("CumulativeCounterChange") : 0;
        fc_.Data().SetPumpStatField(id_, "CumulativeCounterChange", before + ml / 1000.0);
    }
}

// ---- Job ----

void TPump::ClearJob()
{
    Job = TPumpJob{};
    if (fc_.site.workplaceType == 8) Job.PaymentKind = kPayWholesale;
    // A new list is made instead of emptying the old one, so anything still holding the previous
    // list keeps its contents.
    Job.Discounts = terminals::NewDiscountList(nullptr);
    for (terminals::TOpData* op : {&Job.OpCardData, &Job.BonusOpData, &Job.SavedOpData, &Job.CashCardOpData})
        terminals::InitCardTranParams(*op);
    PaymentTextPrefix = -1;
    PaymentText.clear();
    CouponNumbers.Clear();
    // Cleared with the job, so the first volume of the next one counts as progress in
    // UpdateStatus.
    LastOutput = 0;
    LastOutputTime = 0;
}

// The number is made on first request and then stays until the job is cleared.
std::int64_t TPump::GetJobId() { return Job.JobId != 0 ? Job.JobId : NewJobId(); }

std::int64_t TPump::NewJobId()
{
    Job.JobId = data::NewEventGroupID();
    // All four card operation records take the job's number, which ties them to the same event
    // group.
    for (terminals::TOpData* op : {&Job.OpCardData, &Job.BonusOpData, &Job.SavedOpData, &Job.CashCardOpData})
        op->OperationID = Job.JobId;
    return Job.JobId;
}

// The holder knows what it sent. For a pump held by anyone else, only the controller's figure is
// at hand.
std::int32_t TPump::GetJobDose() const { return OwnerOf(status_) == Wsid() ? Job.DoseSent : status_.dose; }

std::int32_t TPump::GetJobOutput()
{
    if (!IsFueling()) return 0;
    // EarlierOutput carries volume from before the controller's current count: 3000 ml earlier and
    // 7000 ml now read as 10000.
    return GetOutputSoFar() + Job.EarlierOutput;
}

std::string TPump::GetCardNumber() const
{
    const std::int32_t k = Job.PaymentKind;
    // Kinds -2 and -3 also keep their number in PaymentText, whereas GetCardHolder accepts -2 but
    // not -3.
    return IsCardPaymentKind(k) || k == -2 || k == -3 ? PaymentText : std::string();
}

std::string TPump::GetCardHolder() const
{
    const std::int32_t k = Job.PaymentKind;
    return IsCardPaymentKind(k) || k == -2 ? CardHolderText : std::string();
}

bool TPump::IsPrepaid()
{
    // While fuel flows the controller's limit flag decides, which also covers a job that another
    // workplace started.
    if (IsFueling()) return status_.flags & kSfLimited;
    return Job.Prepaid;
}

std::string TPump::GetTitle() { return "TРК " + std::to_string(fpId_) + "/" + GetProductName(); }

// ---- Money of the job ----

Currency TPump::DoseToAmountEx(const rtl::IntfPtr<terminals::IDiscountList>& list, std::int64_t ml)
{
    return core::ucy::RoundCurrency(list->CalcAmount(GetPrice(), ml));
}

Currency TPump::DoseToAmount(std::int64_t ml) { return DoseToAmountEx(Job.Discounts, ml); }

// An empty discount list gives the price without any reduction.
Currency TPump::DoseCostAtFullPrice(std::int64_t ml) { return DoseToAmountEx(terminals::NewDiscountList(nullptr), ml); }

std::int32_t TPump::AmountToDoseEx(const rtl::IntfPtr<terminals::IDiscountList>& list, std::uint8_t roundingType,
                                   Currency money)
{
    const std::int64_t ml = list->CalcQuantity(roundingType, GetPrice(), money, GetDoseQuantum());
    const std::int32_t dose = RoundDose(static_cast<std::int32_t>(std::clamp<std::int64_t>(ml, INT32_MIN, INT32_MAX)));
    // The rounding type settles the volume's last step, never the money: a
    // dose rounded up (types 0, 1 and 3) may cost more than the sum asked
    // (100.00 of diesel at 63.80 rounds to 1.57 l, 100.17), and the customer
    // would pay for the rounding. The dose stays the largest one whose cost
    // is not above the sum.
    if (money <= Currency() || dose <= 0 || DoseToAmountEx(list, dose) <= money) return dose;
    // Never below 1, since the search divides by it.
    const std::int32_t q = std::max<std::int32_t>(GetDoseQuantum(), 1);
    // Steps of the quantum below the rounded dose: the cost rises with the
    // dose, so the largest affordable step is searched for.
    std::int32_t low = 0, high = dose / q;
    // The cost of low steps stays within the sum and that of high steps above it, until they are
    // neighbours. In the example above, 157 steps of 10 ml are too dear and 156 cost 99.53, so
    // 1560 ml is returned. The result is 0 when even one step costs too much.
    while (low + 1 < high) {
        const std::int32_t mid = low + (high - low) / 2;
        if (DoseToAmountEx(list, std::int64_t(mid) * q) <= money) low = mid;
        else high = mid;
    }
    return low * q;
}

std::int32_t TPump::AmountToDose(std::uint8_t roundingType, Currency money)
{
    return AmountToDoseEx(Job.Discounts, roundingType, money);
}

void TPump::GetDiscountInfo(std::int64_t ml, std::uint8_t& kind, double& value)
{
    kind = data::kDiscountNotSet;
    value = 0;
    Job.Discounts->Fold(kind, value, GetPrice(), ml);
}

rtl::IntfPtr<terminals::IPaymentList> TPump::FillDiscountRequest(std::uint8_t roundingType)
{
    auto list = terminals::NewPaymentList();
    auto item = list->AddItem(roundingType, nullptr, GetPrice(), GetDoseQuantum());
    item->SetItemCode(GetProductCode());
    item->SetItemName(GetProductName());
    item->SetQuantity(1);
    return list;
}

void CalcDiscountAmount(TProductSource& source, terminals::IDiscountList& list, std::int64_t ml,
                        terminals::TDiscountCalcResult& result)
{
    list.CalcByQuantity(result, source.GetPrice(), ml, Currency());
}

void TPump::SetDiscount(std::uint8_t discountClass, std::uint8_t kind, double value, bool remove)
{
    if (kind == 255) return;
    auto& list = Job.Discounts;
    auto held = list->FindByKind(discountClass, nullptr);
    // A zero discount has four cases: a held entry is removed or set to zero, depending on remove;
    // a missing one is added as zero or left out. Adding a zero entry changes no price, so it
    // needs no recalculation.
    if (terminals::IsZeroDiscount(kind, value)) {
        if (held) {
            if (remove) {
                if (list->Remove(held)) RecalcOrder(true);
            } else {
                held->Setup(kind, value);
                RecalcOrder(true);
            }
        } else if (!remove) {
            list->AddNew(kind, discountClass, value, nullptr);
        }
        return;
    }
    auto d = list->FindOrAddByKind(discountClass);
    // An equal discount is left alone, which saves recalculating the order.
    if (!d->Equals(kind, value)) {
        d->Setup(kind, value);
        RecalcOrder(true);
    }
}

// Brings dose and money back into line after a discount change. What may move depends on the
// stage: the order itself before fueling, only the paid sum after it.
void TPump::RecalcOrder(bool recompute)
{
    if (!recompute) return;
    if (StartStage != 0) {
        // An order given in money keeps its sum and gets a new dose. This must come before the
        // cost, which is computed from the dose.
        if (Job.Prepaid && Job.MoneyAmount > 0) {
            Job.Dose = Job.DoseSent = AmountToDose(fc_.site.roundingType, Currency::FromDouble(Job.MoneyAmount));
        }
        Job.DoseAmount = DoseToAmount(Job.Dose).ToDouble();
        // When the customer named a sum, that sum stays as paid even if the dose costs slightly
        // less.
        if (!Job.BySum) Job.PaidSum = Currency::FromDouble(Job.DoseAmount);
    } else if (FinishStage != 0) {
        const Currency output = DoseToAmount(GetJobOutput());
        // The paid sum can only rise here: with 500.00 paid, a new cost of 480.00 changes nothing
        // and 520.00 replaces it.
        if (output >= Job.PaidSum) Job.PaidSum = output;
    }
}

void TPump::ApplyOperationDiscount(const TOperationDiscount& op, bool discountCard)
{
    const std::uint8_t cls = discountCard ? kDiscountClassDiscountCard : kDiscountClassCard;
    if (op.itemDiscounts) {
        if (!Job.Discounts->Equals(op.itemDiscounts)) {
            // The item list replaces the job's whole list, not just the card entry. Dose and cost
            // are then taken from the operation as they are, so they agree with its figures
            // instead of being computed again.
            Job.Discounts->Assign(op.itemDiscounts);
            if (StartStage != 0 && Job.Prepaid) {
                Job.DoseAmount = op.itemAmount;
                Job.Dose = Job.DoseSent = op.itemQuantity;
                if (!Job.BySum) Job.PaidSum = Currency::FromDouble(Job.DoseAmount);
            }
        }
        return;
    }
    std::uint8_t kind;
    double value;
    if (terminals::IsValidDiscountType(op.discountKind)) {
        kind = op.discountKind;
        value = op.discountValue;
    } else {
        kind = data::kDiscountAmount;
        const Currency terminalPrice = core::ucy::RoundCurrency(Currency::FromDouble(op.price));
        // With no usable discount kind, the discount is the gap between the two prices: 60.00 here
        // and 57.50 in the operation give 2.50.
        value = (GetPrice() - terminalPrice).ToDouble();
    }
    if (terminals::IsZeroDiscount(kind, value)) {
        // No discount any more: the entry of this class goes, and the order is recalculated only
        // if one was really removed.
        if (auto held = Job.Discounts->FindByKind(cls, nullptr))
            if (Job.Discounts->Remove(held)) RecalcOrder(true);
        return;
    }
    SetDiscount(cls, kind, value, false);
}

bool TPump::ApplyDiscount(std::int32_t paymentKind, const rtl::IntfPtr<terminals::IDiscountList>& list,
                          rtl::TDateTime time, std::int64_t ml)
{
    auto held = list->FindByKind(kDiscountClassSchema, nullptr);
    TProductState* product = ProductState();
    // Only an existing schema entry is updated. A list without one never gets it here.
    if (!held || !product) return false;
    std::uint8_t type = data::kDiscountNotSet;
    double value = 0;
    const bool card = paymentKind == -2 || list->HasKind(5);
    product->CalcDiscounts(paymentKind, card, type, value, ml, time, rtl::Now());
    // No discount found becomes an amount of zero, so a schema discount from an earlier volume or
    // time does not linger.
    if (type == data::kDiscountNotSet) {
        type = data::kDiscountAmount;
        value = 0;
    }
    if (held->Equals(type, value)) return false;
    held->Setup(type, value);
    // The job's own copy follows only when its own list was passed. A trial calculation on another
    // list leaves the job untouched.
    if (list.Get() == Job.Discounts.Get()) {
        Job.DiscountType = type;
        Job.DiscountValue = value;
    }
    return true;
}

bool TPump::CalcDiscountedOrder(std::int32_t paymentKind, const rtl::IntfPtr<terminals::IDiscountList>& list,
                                rtl::TDateTime time, Currency money)
{
    auto held = list->FindByKind(kDiscountClassSchema, nullptr);
    if (!held) return false;
    const std::uint8_t type = held->DiscountType();
    const double value = held->DiscountValue();
    // Volume and discount depend on each other. The first dose is therefore worked out with the
    // schema discount at zero, and the old value is put back before ApplyDiscount compares against
    // it.
    held->Setup(type, 0);
    std::int32_t dose = AmountToDoseEx(list, fc_.site.roundingType, money);
    held->Setup(type, value);
    bool changed = ApplyDiscount(paymentKind, list, time, dose);
    if (changed) {
        // The new discount changes how much the money buys, and that volume may fall under another
        // discount, so both are computed once more. At most two passes are made, and the result
        // tells whether the last one still changed the entry.
        dose = AmountToDoseEx(list, fc_.site.roundingType, money);
        changed = ApplyDiscount(paymentKind, list, time, dose);
    }
    return changed;
}

// Settles how much of an undelivered coupon order is returned and sets FinalDose to the rest. It
// returns false, with FinalDose unchanged, when no rule applies, no dialog exists or the operator
// cancels.
bool TPump::AdjustCouponDose(bool byLitres)
{
    const TCouponKindRules* rules = fc_.Data().FindCouponKind(Job.PaymentKind);
    const std::int32_t undelivered = Job.Dose - Job.FinalDose;
    double proposal = 0;
    bool money = false;
    if (byLitres) {
        proposal = undelivered / 1000.0;
    } else {
        if (!rules || !rules->hasNominalRules) return false;
        money = !rules->inLitres;
        // Less than a litre left over is not returned where coupons are rounded or taken whole.
        if (undelivered < 1000) {
            if (core::DontRoundCouponOutput() || (!rules->nominalRounding && !rules->wholeCoupon)) return false;
            proposal = 0;
        } else if (rules->wholeCoupon) {
            proposal = 0;
        } else if (!rules->nominalRounding) {
            return false;
        } else if (rules->inLitres) {
            // The delivered litres drop to a sum of faces first. With a dose of 50000, 33400
            // delivered and faces of 10, 33 becomes 30 and 20 litres are proposed.
            proposal = (Job.Dose - LimitToNominals(Job.FinalDose / 1000, rules->nominals) * 1000) / 1000.0;
        } else {
            const auto full = [&](std::int32_t ml) {
                return LimitToNominals(static_cast<std::int64_t>(DoseCostAtFullPrice(ml).ToDouble()), rules->nominals);
            };
            // For coupons in money, the ordered and the delivered cost are each cut to a sum of
            // faces, and the difference is proposed. It is not allowed below zero.
            proposal = std::max<double>(0, double(full(Job.Dose) - full(Job.FinalDose)));
        }
    }
    if (!byLitres && proposal == 0) {
        // Nothing to return counts the whole dose as used, without asking. A return by litres
        // still goes to the dialog.
        Job.FinalDose = Job.Dose;
        return true;
    }
    IReturnAmountDialog* dialog = fc_.services.returnDialog;
    if (!dialog) return false;
    double entry = proposal;
    for (;;) {
        if (!dialog->Ask(entry, money, proposal, TReturnSource::Coupons, false)) return false;
        // The byLitres test must come first: only that path can arrive here without rules.
        if (byLitres || FitsNominals(entry, rules->nominals)) break;
        core::ShowError(money ? "Введенная сумма не соответствует номиналам талонов"
                              : "Введенное количество не соответствует номиналам талонов",
                        "Ошибка");
    }
    std::int32_t returned;
    if (money) {
        returned = data::DozeFromCostByStep(10, GetPrice(), Currency::FromDouble(entry));
    } else {
        // The entry is rounded to hundredths of a litre, then turned into ml: 12.34 becomes 1234,
        // then 12340.
        returned = static_cast<std::int32_t>(std::llround(entry * 100)) * 10;
    }
    Job.FinalDose = Job.Dose - returned;
    return true;
}

void TPump::AdjustUndeliveredCoupons()
{
    if (core::AskCouponReturnQuantity() && GetJobOutput() > 0) {
        // The answer is ignored: after a cancel FinalDose stays as delivered.
        AdjustCouponDose(false);
        return;
    }
    if (Job.FinalDose == 0 || core::DontRoundCouponOutput()) return;
    const TCouponKindRules* rules = fc_.Data().FindCouponKind(Job.PaymentKind);
    if (!rules || !rules->hasNominalRules) return;
    if (rules->wholeCoupon) {
        // A coupon that cannot be split is used up in full, however little was delivered.
        Job.FinalDose = Job.Dose;
    } else if (rules->inLitres) {
        Job.FinalDose = static_cast<std::int32_t>(LimitToNominals(Job.FinalDose / 1000, rules->nominals) * 1000);
    } else {
        // The cost is cut to whole money and lowered to a sum of faces, then turned back into a
        // dose. With faces of 500, 33400 ml at 60.00 costs 2004, which becomes 2000.
        const std::int64_t value =
            LimitToNominals(static_cast<std::int64_t>(DoseCostAtFullPrice(Job.FinalDose).ToDouble()), rules->nominals);
        Job.FinalDose = data::DozeFromCostByStep(10, GetPrice(), Currency::FromInt(value));
    }
}

void TPump::AskAccountReturn()
{
    IReturnAmountDialog* dialog = fc_.services.returnDialog;
    const std::int32_t undelivered = Job.Dose - Job.FinalDose;
    if (!dialog || undelivered <= 0) return;
    double proposal = undelivered / 1000.0;
    // Where only whole litres are allowed the proposal is cut down, so 5.7 litres left proposes 5,
    // and less than one litre proposes 0.
    if (core::IntegerAccountQuantities()) proposal = std::floor(proposal);
    double entry = proposal;
    if (!dialog->Ask(entry, false, proposal, TReturnSource::Account, core::IntegerAccountQuantities())) return;
    // No more can be returned than was paid for, and nothing below zero.
    const std::int32_t returned = std::clamp(static_cast<std::int32_t>(std::llround(entry * 1000)), 0, Job.Dose);
    Job.FinalDose = Job.Dose - returned;
}

void TPump::RoundOutputToLitres(bool postpaid)
{
    const std::int32_t kind = Job.PaymentKind;
    const std::int32_t ml = Job.FinalDose;
    if (ml % 1000 == 0) return;
    // Only these two kinds of output are rounded, and each needs its own setting.
    const bool tech = kind == kPayMeasurer && core::IsOpt(0x30000008);
    const bool account = IsAccountKind(kind) && core::IntegerAccountQuantities();
    if (!tech && !account) return;
    const double litres = ml / 1000.0;
    double whole;
    if (tech && postpaid) {
        whole = std::ceil(litres);
    } else {
        // The types differ most on a half: 12.5 litres gives 13 for type 0, 12 for type 1, which
        // rounds halves to even in the default rounding mode, 13 for type 3 and 12 otherwise.
        switch (fc_.config.doseRoundTypeByLitre) {
        case 0:
            whole = std::floor(litres + 0.5);
            break;
        case 1:
            whole = std::nearbyint(litres);
            break;
        case 3:
            whole = std::ceil(litres);
            break;
        default:
            whole = std::floor(litres);
            break;
        }
    }
    Job.FinalDose = static_cast<std::int32_t>(whole) * 1000;
    // The card dose follows only if it was equal to the unrounded output. A separately set one is
    // kept.
    if (postpaid && Job.CardDose == ml) Job.CardDose = Job.FinalDose;
}

std::int32_t TPump::GetEcrSection(std::int32_t paymentKind, std::int32_t terminal)
{
    // -1 means not settled. It remains for kinds outside the ranges below, and a card lookup may
    // also return it; both end in the default cashless section.
    std::int32_t section = -1;
    if (paymentKind >= -3 && paymentKind <= 0) {
        section = CashEcrSection;
    } else if (paymentKind >= 1 && paymentKind <= 0xFFFF) {
        const TCouponKindRules* rules = fc_.Data().FindCouponKind(paymentKind);
        section = rules && rules->ecrSection > 0 ? rules->ecrSection : DefaultCashlessEcrSection;
    } else if (IsCardPaymentKind(paymentKind)) {
        section = fc_.Data().CardEcrSection(paymentKind, terminal);
    }
    return section == -1 ? DefaultCashlessEcrSection : section;
}

// ---- Helpers ----

std::uint8_t MakeStatusFlags(const PumpStatus& status)
{
    const std::uint16_t f = status.flags;
    // Packs three independent parts: a base of 1, 3 or 5, then 8 or 0x10, then 0x20. Within a part
    // the higher source bit wins. They share no bits, so adding works like joining: 0x0640 gives 3
    // + 0x10 + 0x20 = 0x33.
    std::uint8_t r = (f & 0x0080) ? 5 : (f & 0x0040) ? 3 : 1;
    if (f & 0x0200)
        r += 0x10;
    else if (f & 0x0100)
        r += 8;
    if (f & 0x0400) r += 0x20;
    return r;
}

std::string FormatQtyWithUnit(TProductSource& source, double litres)
{
    // No space is put between number and unit, so any gap has to come from the unit name.
    return FormatLitres2(litres) + source.GetUnitName();
}

std::string FormatProductQty(TProductSource& source, std::int64_t ml) { return FormatQtyWithUnit(source, ml / 1000.0); }

}  // namespace pumps

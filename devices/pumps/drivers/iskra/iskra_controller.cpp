// The Iskra family driver and controller; see the header.
#include "devices/pumps/drivers/iskra/iskra_controller.h"

#include <algorithm>
#include <cmath>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::iskra {

namespace {

constexpr const char* kLogTag = "ISK";
// A mask may hold several bits: 0x11 and 0x0C are two each, set and cleared together.
constexpr std::uint32_t kCapStart = 0x11;
constexpr std::uint32_t kCapPause = 0x0C;
constexpr std::uint32_t kCapConfirm = 0x40;
constexpr std::uint32_t kCapTotals = 0x20;
constexpr std::int32_t kDoseTolerance = 10;
constexpr int kLinkLimit = 10;
constexpr int kUzsgLinkLimit = 30;
constexpr int kUzsgIdleTolerance = 3;
// ml a millisecond a dispenser cannot deliver: a faster growth is a
// misreading.
constexpr double kMaxFlowMlPerMs = 0.75;

// A maxDose of 0 leaves the limit to the driver. The sr, ls and flow columns are defaults that
// Setup lets the parameters change. The flags are ORed into the capabilities: 0x60 is kCapTotals
// with kCapConfirm.
const TIskraVariant kVariants[] = {
    //  n  name      maxDose  sapsan tim    uzsg   sr     ls     flags flow
    {0, "Искра", 0, false, false, false, false, false, 0x00, false},
    {1, "Топаз", 990000, false, false, false, false, false, 0x00, false},
    {2, "Сапсан", 0, true, false, false, true, false, 0x00, false},
    {3, "ТИМ", 500000, false, true, false, true, true, 0x20, false},
    {4, "УЗСГ", 0, false, false, true, true, true, 0x60, true},
};

// A row's place is the Index of Create, so the rows must keep the order of kClasses and of the
// Create<N> numbers in the class objects. The last two rows share variant 4 and differ in protocol
// version.
const TIskraType kTypes[] = {
    {37, 0, 0, 999990}, {42, 1, 0, 999990}, {43, 2, 0, 999990},
    {44, 3, 0, 500000}, {45, 4, 0x301, 999990}, {52, 4, 0x303, 999990},
};

// Declared ahead because the class objects need its address, while its body needs kClasses, which
// points to those objects.
template <int Index>
std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params);

}  // namespace

const PumpDriverClass kIskraPumpDriverClass{"TIskraPumpDriver", &Create<0>};
const PumpDriverClass kTopaz103mkPumpDriverClass{"TTopaz103mkPumpDriver", &Create<1>};
const PumpDriverClass kSapsanPumpDriverClass{"TSapsanPumpDriver", &Create<2>};
const PumpDriverClass kTimPumpDriverClass{"TTimPumpDriver", &Create<3>};
const PumpDriverClass kUzsg301PumpDriverClass{"TUzsg301PumpDriver", &Create<4>};
const PumpDriverClass kUzsg303PumpDriverClass{"TUzsg303PumpDriver", &Create<5>};

namespace {

const PumpDriverClass* const kClasses[] = {&kIskraPumpDriverClass,   &kTopaz103mkPumpDriverClass, &kSapsanPumpDriverClass,
                                           &kTimPumpDriverClass,     &kUzsg301PumpDriverClass,    &kUzsg303PumpDriverClass};

template <int Index>
std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TIskraPumpDriver>(port, params, kTypes[Index], *kClasses[Index]);
}

// A key that is on when present with any value but "0", else the default.
bool Switch(const serial::TParametersString& p, const char* key, bool defaultValue)
{
    // A key without a value counts as on: "cp" and "cp=1" switch on, "cp=0" switches off.
    return p.HasParam(key) ? p.GetParam(key, "") != "0" : defaultValue;
}

bool DefaultOn(const char* key)
{
    return IskraKeyDefault(key) != "0" && !IskraKeyDefault(key).empty();
}

// Litres with decimals as ml; false when the text is no number.
bool Litres(const std::string& text, std::int32_t& ml)
{
    // A decimal comma is accepted: "12,5" becomes 12.5 and gives 12500 ml.
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    // strtod would consume nothing here and stop at the terminator, so an empty text would pass
    // the test below as 0 litres.
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Trailing text is refused, as are the infinities and NaN that strtod can read. The upper
    // bound keeps the result in 32 bits: 2000000 litres are 2000000000 ml, below 2147483647. On
    // refusal ml is left untouched.
    if (end == nullptr || *end != '\0' || !std::isfinite(v) || v < 0 || v > 2000000) return false;
    ml = static_cast<std::int32_t>(rtl::RoundToInt64(static_cast<long double>(v) * 1000, rtl::Rounding::HalfAwayFromZero));
    return true;
}

}  // namespace

const TIskraVariant& IskraVariant(int number)
{
    for (const auto& v : kVariants)
        if (v.number == number) return v;
    // An unknown number falls back to the first row, so the reference is valid for any input.
    return kVariants[0];
}

// ---- Driver ----

TIskraPumpDriver::TIskraPumpDriver(core::TComChannel* port, const std::string& params, const TIskraType& type,
                                   const PumpDriverClass& driverClass)
    : TPumpDriver(port, params), type_(type), class_(driverClass)
{
}

void TIskraPumpDriver::Open(int portNumber)
{
    // A channel that is not a serial port is left as it is, without an error.
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(GetIntParam("b", 9600));
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    com->SetHasMirror(!HasParam("nm"));
    // Applied after the fixed settings, so what the parameter string sets wins, and before Open,
    // so the port opens with it.
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
    com->Open(portNumber);
}

TPumpControllerLocal* TIskraPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    if (desc.address < 0 || desc.address > 0xFF)
        core::Raise(core::EDriverError(rtl::Format("Адрес ТРК вне пределов 0..255: %d", {desc.address}), core::kDrvErrBadData));
    // Owned here until AddController takes it, so an exception in Init or Setup frees the
    // controller.
    auto controller = std::make_unique<TIskraPumpController>(this);
    controller->Init(desc);
    controller->Setup(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TIskraPumpController::TIskraPumpController(TIskraPumpDriver* driver)
    : TPumpControllerLocal(driver), driver_(driver), variant_(&IskraVariant(driver->Type().variant))
{
}

// Settles the variant first, then takes its defaults, then lets single keys override them. The
// order matters, since each step reads what the one before it stored.
void TIskraPumpController::Setup(const PumpControllerDesc& desc)
{
    const serial::TParametersString p(driver_->GetParamsText());
    // The names are tested in turn and the last match wins: "topaz" together with "uzsg" gives
    // variant 4.
    int variant = driver_->Type().variant;
    if (p.HasParam("topaz") || p.HasParam("tpz")) variant = 1;
    if (p.HasParam("sapsan")) variant = 2;
    if (p.HasParam("tim")) variant = 3;
    if (p.HasParam("uzsg")) variant = 4;
    variant_ = &IskraVariant(variant);
    const TIskraVariant& v = *variant_;

    StopReset = v.stopReset;
    NoResetAfterDose = v.noResetAfterDose;
    FlowCheck = v.flowCheck && !p.HasParam("ntfr");
    // A type without a version of its own uses 0x301; the v3.03 key counts only for an УЗСГ
    // variant.
    ProtocolVersion = driver_->Type().protocolVersion != 0 ? driver_->Type().protocolVersion : 0x301;
    if (v.uzsg && p.HasParam("v3.03")) ProtocolVersion = 0x303;

    TrackErrors = Switch(p, "tde", false);
    StopReset = Switch(p, "sr", StopReset);
    NoResetAfterDose = Switch(p, "ls", NoResetAfterDose);
    CanPause = Switch(p, "cp", DefaultOn("cp"));
    ConfirmStart = Switch(p, "cfo", DefaultOn("cfo"));
    ForceStart = Switch(p, "fs", DefaultOn("fs"));
    DoseQuantum = std::max(0, p.GetIntParam("dq", 0));
    std::int32_t ml = 0;
    // An mxd that cannot be read counts as absent, and 0 makes GetMaxDose go on to the variant's
    // limit.
    MaxDose = p.HasParam("mxd") && Litres(p.GetParam("mxd", ""), ml) ? ml : 0;
    OverflowThreshold = std::max(0, p.GetIntParam("minovf", std::stoi(IskraKeyDefault("minovf"))));
    AllowedFall = std::max(0, p.GetIntParam("adf", std::stoi(IskraKeyDefault("adf"))));
    // Must follow MaxDose and variant_, because GetMaxDose reads both when the ppl text is not a
    // number.
    if (p.HasParam("ppl")) FillUpLimit = Litres(p.GetParam("ppl", ""), ml) ? ml : GetMaxDose().ToInt32();
    // Given in seconds: st=2 waits 2000 ms. Negative values become 0, which switches the wait off.
    SettleMs = std::max(0, p.GetIntParam("st", 0)) * 1000;

    std::uint32_t caps = kCapStart | v.flags;
    // Removes both start bits, also when doses go in whole litres (a quantum of 1000 ml).
    if (p.HasParam("lt") || DoseQuantum == 1000) caps &= ~kCapStart;
    if (CanPause) caps |= kCapPause;
    if (ConfirmStart) caps |= kCapConfirm;
    if (p.HasParam("pc")) {
        if (p.GetParam("pc", "") == "0") caps &= ~kCapTotals;
        else caps |= kCapTotals;
    }
    // Tested after pc, so ext without nc brings the totals back even where pc=0 has just removed
    // them.
    if (p.HasParam("ext") && !p.HasParam("nc")) caps |= kCapTotals;
    Capabilities = caps;

    // The connection is made first because the fuelling point is built on it.
    connection_ = std::make_unique<TIskraConnection>(driver_->Port(), driver_->GetParamsText(), desc.address, v.uzsg);
    point_ = std::make_unique<TIskraFuellingPoint>(*connection_, v.number, driver_->Type().variant == kVariantUzsg,
                                                   driver_->GetParamsText());
}

// The first limit above 0 counts: the mxd key, then the variant, then the driver. Without mxd a
// ТИМ dispenser stops at 500000 ml.
Millilitres TIskraPumpController::GetMaxDose()
{
    if (MaxDose > 0) return Millilitres(MaxDose);
    if (variant_->maxDose > 0) return Millilitres(variant_->maxDose);
    return driver_->GetMaxDose();
}

Millilitres TIskraPumpController::GetDoseQuantum()
{
    return DoseQuantum > 0 ? Millilitres(DoseQuantum) : TPumpControllerLocal::GetDoseQuantum();
}

Millilitres TIskraPumpController::GetMinDose()
{
    return variant_->uzsg ? Millilitres(500) : TPumpControllerLocal::GetMinDose();
}

Millilitres TIskraPumpController::GetMinRestDose()
{
    return variant_->uzsg ? Millilitres(500) : TPumpControllerLocal::GetMinRestDose();
}

// Asks each controller on the same fuelling point, itself included, and returns the first whose
// status has either of the two lowest flag bits set; 0 when none has.
std::int32_t TIskraPumpController::GetLiftedNozzle()
{
    for (const auto& c : driver_->Controllers()) {
        if (c->FuelingPoint() != FuelingPoint()) continue;
        PumpStatus s;
        c->GetStatus(s);
        if (s.flags & 3) return c->Nozzle();
    }
    return 0;
}

void TIskraPumpController::Trace(const std::string& text)
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, kLogTag, text);
}

// The error count must exceed this, so the link is given up at the 11th error, or at the 31st for
// an УЗСГ dispenser.
int TIskraPumpController::LinkLimit() const
{
    return variant_->uzsg ? kUzsgLinkLimit : kLinkLimit;
}

// Price in hundredths, rounded half away from zero: 50.00 becomes 5000.
std::int64_t TIskraPumpController::PriceUnits(Currency price) const
{
    return rtl::RoundToInt64(static_cast<long double>(price.Raw()) * 100 / Currency::kScale, rtl::Rounding::HalfAwayFromZero);
}

// Writes one line with whatever differs from the last logged values, or nothing. PollDevice calls
// it with "<" before the poll and ">" after it, so a "<" line shows what changed between polls and
// a ">" line what the poll itself changed.
void TIskraPumpController::LogState(const char* marker)
{
    std::string changes;
    if (State != loggedState_) {
        changes += " " + std::string(PumpStateName(State));
        if (State == psStarting) {
            if (!Limited) changes += "(~)";
            else if (ByMoney) changes += rtl::Format("(%f$)", {DoseAmount.ToDouble()});
            else changes += rtl::Format("(%fL)", {Dose / 1000.0});
        }
        loggedState_ = State;
    }
    if (Dispensed != loggedDispensed_) {
        changes += rtl::Format(" {%d}", {Dispensed});
        loggedDispensed_ = Dispensed;
    }
    if (OverflowVolume != loggedOverflow_) {
        changes += rtl::Format(" !%d!", {OverflowVolume});
        loggedOverflow_ = OverflowVolume;
    }
    const std::uint8_t counter = CounterState;
    if (counter != loggedCounter_) {
        changes += " " + std::string(PumpCounterStateName(counter));
        loggedCounter_ = counter;
    }
    if (!changes.empty()) Trace(rtl::Format("%.2d: %s%s", {Address(), std::string(marker), changes}));
}

void TIskraPumpController::PollInactive()
{
    try {
        // A failed read is only logged: the last nozzle position stays and the link state is not
        // touched.
        NozzlePosition = point_->NozzleUpExtended() ? nsUp : nsDown;
    } catch (const core::EDriverError& e) {
        Trace(rtl::Format("%.2x: %s", {Address(), std::string(e.what())}));
    }
}

void TIskraPumpController::DoSetPrice()
{
    Currency price;
    {
        auto s = Shared();
        price = s->NewPrice;
    }
    Trace(rtl::Format("%.2d: < P%f", {Address(), price.ToDouble()}));
    TPumpControllerLocal::DoSetPrice();
}

void TIskraPumpController::DoDeactivate()
{
    TPumpControllerLocal::DoDeactivate();
    LogState("<");
}

void TIskraPumpController::DoDisable()
{
    TPumpControllerLocal::DoDisable();
    LogState("<");
}

void TIskraPumpController::DoForceOutput()
{
    // Without ConfirmStart the request is dropped. When set, the flag lasts until the end of the
    // next PollDevice.
    if (ConfirmStart) forceOutput_ = true;
}

void TIskraPumpController::DoStop()
{
    // A delivery stopped by an error is taken up again: the error is cleared at the dispenser and
    // the state goes to psStopping, which counts as an output state, so the following polls can
    // finish it with its final volume. If a command throws before that, the state stays and the
    // stop can be given again.
    if (State == psStoppedDueError && TrackErrors) {
        try {
            point_->PollStatus();
            point_->ResetPump();
            point_->Confirm();
            SetState(psStopping);
            LogState("<");
            UpdateVolume();
            LogState(">");
        } catch (const std::exception& e) {
            Trace(rtl::Format("%.2d: %s", {Address(), std::string(e.what())}));
        }
        return;
    }
    TPumpControllerLocal::DoStop();
}

void TIskraPumpController::CounterRead()
{
    Trace(rtl::Format("%.2d: CheckCounterDelivery", {Address()}));
    LogState("<");
    try {
        // Runs only for a requested reading. A read that fails without throwing gives
        // pcsUnavailable and keeps the old totaliser; an exception leaves the counter in
        // pcsAcquiring.
        if (CounterState == pcsAcquiring) {
            std::int64_t ml = 0;
            bool ok = false;
            if (variant_->uzsg) ok = point_->ReadTotals(ProtocolVersion, ml);
            else if (connection_->Extended()) ok = point_->ReadTotalsExtended(ml);
            else ok = point_->ReadTotals(0, ml);
            if (ok) Totaliser = ml;
            CounterState = ok ? pcsReady : pcsUnavailable;
        }
    } catch (const std::exception& e) {
        Trace(rtl::Format("%.2d: %s", {Address(), std::string(e.what())}));
    }
    LogState(">");
}

bool TIskraPumpController::OutputState() const
{
    // psStarting is not among these states; callers that want it test for it separately.
    switch (State) {
    case psOutput: case psStopping: case psPaused: case psPausing: case psResuming: case psPendingOverflow: case psOverflow:
        return true;
    default: return false;
    }
}

bool TIskraPumpController::WithinDose() const
{
    // False without a dose. For 2000 ml it holds from 1990 to 2010.
    return HasDose() && std::abs(Dispensed - Dose) <= kDoseTolerance;
}

void TIskraPumpController::GoIdle()
{
    SetState(ProductInput ? psInputProduct : psIdle);
}

// One failed poll is only logged; the link is lost once the connection's error count passes
// LinkLimit().
void TIskraPumpController::PollDevice()
{
    LogState("<");
    try {
        Cycle();
    } catch (const std::exception& e) {
        Trace(rtl::Format("%.2x: %s", {Address(), std::string(e.what())}));
        if (connection_->ErrorCount() > LinkLimit()) LinkLost();
    }
    // Cleared whether or not the poll succeeded, so a forced start holds for one poll.
    forceOutput_ = false;
    LogState(">");
}

// Matches the state the dispenser reports (ds) against the state of the delivery here (State),
// sends the command that brings them together, and then derives the nozzle position. The early
// returns leave the nozzle position as it was.
void TIskraPumpController::Cycle()
{
    if (!point_->PollPoint()) return;
    LinkRestored();
    const TIskraVariant& v = *variant_;
    const int ds = point_->State();
    const int code = point_->ErrorCode();
    if (!v.uzsg && code != 0) {
        // While resetting, the error is confirmed and the poll goes on to the state handling
        // below; in other states it ends the poll.
        if (State == psResetting) {
            point_->Confirm();
        } else {
            SetErrorText(rtl::Format("ИС-%d", {code}));
            if (State == psOutput || (State >= psStarting && State <= psOverflow)) {
                // The last volume is taken before the state changes, because UpdateVolume acts
                // according to the state it finds.
                if (TrackErrors) UpdateVolume();
                SetState(psStoppedDueError);
            } else {
                SetState(psError);
            }
            return;
        }
    }
    // Only idle polls in a row count; any other dispenser state starts the count again.
    if (v.uzsg && ds != 5) idleCount_ = 0;
    const bool customerStarts = !CustomerStartSuppressed();

    switch (ds) {
    case 1:
        if (State == psStarting || State == psResuming) {
            // Without ForceStart the dispenser waits in state 1 until DoForceOutput has set the
            // flag.
            if (ForceStart || forceOutput_) point_->StartFuelling();
        } else if (v.sapsan && OutputState()) {
            UpdateVolume();
            FinishDelivery(false);
        } else if (!(v.uzsg && State == psIdle && customerStarts)) {
            point_->ResetPump();
        }
        break;
    case 3:
        if (State == psStarting || OutputState()) {
            // Comes before the switch because it can move State to psPendingOverflow; the stop
            // then goes out in this same poll.
            UpdateVolume();
            switch (State) {
            case psOutput: case psStarting: case psPaused: case psResuming: SetState(psOutput); break;
            case psStopping: case psPausing: case psPendingOverflow: case psOverflow:
                point_->StopFuelling();
                if (SettleMs > 0) {
                    // The stop is repeated at each poll that still finds flow, and the settling
                    // time starts again with it, so it runs from the last stop sent.
                    settling_ = true;
                    settleStart_ = CurrentLineTiming().TickMs();
                }
                break;
            default: break;
            }
        } else if (v.uzsg && State == psIdle && customerStarts) {
            // A delivery the customer started at the dispenser: it runs at
            // the price the dispenser holds, so a pending price goes first.
            Currency price;
            bool sent = false;
            {
                auto s = Shared();
                price = s->NewPrice;
                // PriceSent alone is not enough: a newer price may be waiting in NewPrice.
                sent = s->PriceSent && s->NewPrice == s->Price;
            }
            if (!sent) {
                if (point_->SetUnitPrice(PriceUnits(price))) {
                    // Price follows only after the dispenser took it. If it did not, the delivery
                    // is still followed and the price stays pending.
                    auto s = Shared();
                    s->Price = price;
                    s->PriceSent = true;
                } else {
                    Trace(rtl::Format("%.2d: price %f not taken, again at the next idle poll", {Address(), price.ToDouble()}));
                }
            }
            NextTransaction();
            Limited = false;
            Dose = 0;
            SetState(psOutput);
            Dispensed = 0;
            // Without this the new delivery's low readings would count as a fall from the previous
            // volume and be dropped.
            accepted_ = 0;
        } else if (StopReset || NoResetAfterDose) {
            // Flow that belongs to no delivery here is cut off: by a stop where sr or ls is on, by
            // a reset otherwise.
            point_->StopFuelling();
        } else {
            point_->ResetPump();
        }
        break;
    case 4: case 9: case 10: Ended(); break;
    case 5: {
        if (v.uzsg) {
            bool sent = false;
            Currency price;
            {
                auto s = Shared();
                sent = s->PriceSent;
                price = s->Price;
            }
            if (!sent) {
                // Sent only once the dispenser showed it took the price;
                // otherwise the next idle poll tries again.
                if (point_->SetUnitPrice(PriceUnits(price))) Shared()->PriceSent = true;
                else Trace(rtl::Format("%.2d: price %f not taken, again at the next idle poll", {Address(), price.ToDouble()}));
            }
        }
        if (State == psNoLink || State == psResetting) {
            GoIdle();
        } else if (State == psStarting) {
            // Repeated at each poll while the dispenser stays idle, so a dose that got lost is
            // sent again.
            SendDose();
        } else if (OutputState()) {
            UpdateVolume();
            // An idle report in the middle of a delivery may be passing: three in a row are let go
            // and the fourth finishes the delivery. The return also skips SetPhase below.
            if (v.uzsg && State == psOutput && idleCount_ < kUzsgIdleTolerance) {
                ++idleCount_;
                return;
            }
            FinishDelivery(false);
        }
        // Done last: in state 5 UpdateVolume takes the volume as real only while the phase is 2.
        point_->SetPhase(1);
        break;
    }
    case 6: point_->ResetPump(); break;
    case 7:
        if (OutputState()) {
            UpdateVolume();
            if (point_->Holding()) break;
            if (settling_) {
                // The poll that ends the settling does nothing more; the next one decides between
                // pause and finish, on a volume read after the wait.
                if (CurrentLineTiming().TickMs() - settleStart_ >= SettleMs) settling_ = false;
            } else if (CanPause && v.uzsg && !WithinDose()) {
                switch (State) {
                // Flow that stopped more than 10 ml away from the dose, or without a dose, is a
                // pause rather than an end.
                case psOutput: case psPausing: SetState(psPaused); break;
                case psResuming: point_->StartFuelling(); break;
                case psPaused: break;
                default: FinishDelivery(NoResetAfterDose);
                }
            } else {
                FinishDelivery(NoResetAfterDose);
            }
        } else {
            Ended();
        }
        break;
    default: break;
    }

    // Only states 1, 5 and 7 use the nozzle bit of ExtFlags. For the others the position follows
    // from State, as the switch above has just left it.
    switch (ds) {
    case 1: case 5: case 7: NozzlePosition = (point_->ExtFlags() & 1) ? nsUp : nsDown; break;
    case 6: NozzlePosition = nsMustDown; break;
    default:
        switch (State) {
        case psIdle: case psOutput: case psStarting: case psPaused: case psPausing: case psResuming: NozzlePosition = nsUp; break;
        default: NozzlePosition = nsMustDown;
        }
    }
}

// Dispenser states 4, 9 and 10, and 7 outside a delivery.
void TIskraPumpController::Ended()
{
    if (!OutputState()) {
        // A dispenser waiting for a dose is reset even with ls on, since SendDose needs it back in
        // state 5. With ls on, a lost link or a reset under way simply becomes idle.
        if (!NoResetAfterDose || State == psStarting) point_->ResetPump();
        else if (State == psNoLink || State == psResetting) GoIdle();
        return;
    }
    UpdateVolume();
    // An УЗСГ delivery that ends while its volume is held would be judged
    // on the held zero: paused short of its dose, and never finished.
    if (point_->Holding()) return;
    if (settling_) {
        if (CurrentLineTiming().TickMs() - settleStart_ >= SettleMs) settling_ = false;
        return;
    }
    // Away from the dose, a running or pausing delivery is held as psPaused. States not named
    // here, such as psStopping, go on to FinishDelivery.
    if (CanPause && (HasDose() || variant_->uzsg) && (State == psOutput || State == psPausing)) {
        if (WithinDose()) FinishDelivery(NoResetAfterDose);
        else SetState(psPaused);
    } else if (State == psResuming) {
        point_->StartFuelling();
    } else if (State != psPaused) {
        FinishDelivery(NoResetAfterDose);
    }
}

void TIskraPumpController::SendDose()
{
    Dispensed = 0;
    accepted_ = 0;
    const std::int32_t max = GetMaxDose().ToInt32();
    // A dose above the maximum is cut to it: 600000 ml on a ТИМ dispenser limited to 500000 goes
    // out as 500000. Without a dose, ТИМ and УЗСГ get the maximum as their preset and the others
    // the fill-up limit.
    if (HasDose()) preset_ = std::min(Dose, max);
    else if (variant_->tim || variant_->uzsg) preset_ = max;
    else preset_ = FillUpLimit;
    std::int64_t price = 0;
    {
        auto s = Shared();
        price = PriceUnits(s->Price);
        // The price travels with the dose, except to an УЗСГ dispenser.
        if (!variant_->uzsg) s->PriceSent = true;
    }
    if (variant_->tim) point_->SetPriceAndVolume(price, preset_);
    else if (variant_->uzsg) point_->SetVolume(preset_);
    else point_->SetDose(price, preset_);
}

// Turns the dispenser's volume into a reading, filters it into accepted_, and derives Dispensed
// and the overflow from that. Other methods call it before they judge whether a delivery is
// finished.
void TIskraPumpController::UpdateVolume()
{
    if (!(State == psOutput || (State >= psStarting && State <= psOverflow))) return;
    const int ds = point_->State();
    const TIskraVariant& v = *variant_;
    std::int64_t reading = 0;
    // Outside fill-up and state 7, the variants other than ТИМ and УЗСГ count down: with a preset
    // of 2000 and 1500 showing, 500 ml are delivered. In state 5 a phase other than 2 makes the
    // reading 0.
    if (ds == 5 && point_->Phase() != 2) reading = 0;
    else if (point_->FillUp() || ds == 7 || v.tim || v.uzsg) reading = point_->Volume();
    else reading = preset_ - point_->Volume();

    if (v.uzsg) {
        // The growth is measured from the last reading taken, over the time
        // since it was taken; the held volume of a delivery that just began
        // is no reading. Measured from every poll instead, the real volume
        // after a hold, or after one misreading, always looked too fast and
        // the running volume stayed where it was until the end.
        bool misread = false;
        if (FlowCheck && ds == 3 && !point_->Holding()) {
            const std::int64_t now = CurrentLineTiming().TickMs();
            // The first reading has nothing to compare with and is taken. After that 100 ml in 100
            // ms is 1.0 ml/ms and is discarded. As the tick is then not renewed, the same 100 ml
            // seen after 200 ms is 0.5 ml/ms and passes.
            if (sampled_) {
                const std::int64_t ms = now - sampleTick_;
                const std::int64_t growth = reading - accepted_;
                misread = growth > 0 && (ms <= 0 || static_cast<double>(growth) / static_cast<double>(ms) > kMaxFlowMlPerMs);
            }
            if (!misread) {
                sampled_ = true;
                sampleTick_ = now;
            }
        } else {
            sampled_ = false;
        }
        if (misread) {
            Trace(rtl::Format("%.2d: reading %d discarded (flow)", {Address(), reading}));
        } else if (reading >= accepted_ - AllowedFall) {
            // During flow a slight overrun is not taken: with a preset of 2000 and a minovf of 20,
            // a reading of 2015 leaves accepted_ as it was, while 2021 is taken and can raise an
            // overflow.
            if (!(ds == 3 && reading > preset_ && reading <= preset_ + OverflowThreshold))
                accepted_ = static_cast<std::int32_t>(reading);
        } else if ((ds == 4 || ds == 7) && reading == preset_) {
            // At the end a drop larger than AllowedFall is still believed when it lands exactly on
            // the preset.
            accepted_ = static_cast<std::int32_t>(reading);
        }
    } else if (reading > accepted_) {
        // For the other variants the volume can only grow, and it is capped at the largest 32-bit
        // value.
        accepted_ = static_cast<std::int32_t>(std::min<std::int64_t>(reading, 0x7FFFFFFF));
    }

    // For a dose of 2000 ml this begins at 2010; 2009 still counts as delivered.
    if (HasDose() && accepted_ >= Dose + kDoseTolerance && State != psStoppedDueError && State != psOverflow &&
        State != psPendingOverflow)
        SetState(psPendingOverflow);
    if (State == psPendingOverflow || State == psOverflow) {
        // The excess is shown apart: 2015 ml against a dose of 2000 gives Dispensed 2000 and
        // OverflowVolume 15.
        OverflowVolume = accepted_ - Dose;
        Dispensed = Dose;
    } else {
        Dispensed = accepted_;
    }
}

// Acts only in the five states listed, so a second call after the end changes nothing, and the
// overflow states are left alone.
void TIskraPumpController::FinishDelivery(bool noReset)
{
    switch (State) {
    case psOutput: case psStopping: case psPaused: case psPausing: case psResuming:
        // With a dose of 2000 ml, 1990 counts as complete and 1989 as stopped short; without a
        // dose the delivery is complete at any volume.
        SetState(HasDose() && Dispensed < Dose - kDoseTolerance ? psStopped : psOutputComplete);
        // A dispenser already idle in state 5 needs no reset, and noReset leaves it in its end
        // state.
        if (point_->State() != 5 && !noReset) {
            SubState = 3;
            point_->ResetPump();
        }
        break;
    default: break;
    }
}

}  // namespace pumps::iskra

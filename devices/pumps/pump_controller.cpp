// Posting, reservation and the remote request executor shared by every
// controller kind.
#include "devices/pumps/pump_controller.h"

#include "core/base/runtime/log.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

// Doses travel as 32-bit millilitres (the status and the link records): a
// larger one is refused to the caller before anything is posted, instead of
// reaching the dispenser cut to 32 bits.
void CheckDoseVolume(Millilitres volume)
{
    volume.ToInt32();
}

}  // namespace

void TPumpController::SetIdentity(std::uint8_t number, std::int32_t fuelingPoint, std::int32_t address,
                                  std::int32_t nozzle, std::int32_t productCode)
{
    number_ = number;
    fuelingPoint_ = fuelingPoint;
    address_ = address;
    nozzle_ = nozzle;
    productCode_ = productCode;
}

std::int32_t TPumpController::Owner()
{
    return Shared()->Owner;
}

Currency TPumpController::Price()
{
    return Shared()->Price;
}

void TPumpController::SetRequest(std::uint8_t code)
{
    auto s = Shared();
    if (s->Request != prNone || s->RequestInProgress != prNone) {
        core::Logf(core::kLogLevelLog, "", "%d: overlapped requests. new:%d cur:%d in-progress:%d",
                   {int(Number()), int(code), int(s->Request), int(s->RequestInProgress)});
    }
    // The later request wins, as callers have always relied on, except that
    // an untaken Stop must still reach the dispenser: it is kept aside and
    // served before the request that arrived on top of it.
    if (s->Request == prStop && code != prStop) s->StopPending = true;
    s->Request = code;
}

void TPumpController::AdjustStatus(PumpStatus& status)
{
    auto s = Shared();
    const auto either = [&](std::uint8_t a, std::uint8_t b = prNone) {
        return s->Request == a || s->RequestInProgress == a ||
               (b != prNone && (s->Request == b || s->RequestInProgress == b));
    };
    if (either(prDisable)) status.state = psDisabled;
    if (either(prStart, prStartWithPrice)) status.flags |= kSfStartPending;
    if (either(prActivate, prActivateFrom)) status.flags |= kSfActivationPending;
}

void TPumpController::RequestAndWait(std::uint8_t code)
{
    SetRequest(code);
    WaitRequest();
}

void TPumpController::PostSetPrice(Currency price)
{
    auto s = Shared();
    SetRequest(prSetPrice);
    s->NewPrice = price;
    NotePriceChanged();
}

void TPumpController::SetPrice(Currency price)
{
    PostSetPrice(price);
    WaitRequest();
}

// The start parameters; the caller holds the lock across this and the
// posting of its code.
void TPumpController::PostDose(std::int32_t owner, const PumpDose& dose)
{
    CheckDoseVolume(dose.volume);
    auto s = Shared();
    s->Owner = owner;
    s->StopRequested = false;
    s->DoseVolume = dose.volume;
    s->DoseMoney = dose.money;
    s->DoseByMoney = dose.byMoney;
    s->DoseLimited = dose.limited;
}

void TPumpController::PostStart(std::int32_t owner, const PumpDose& dose)
{
    LockGuard lock(*this);
    PostDose(owner, dose);
    ClearCounterRequest();
    SetRequest(prStart);
}

void TPumpController::Start(std::int32_t owner, const PumpDose& dose)
{
    PostStart(owner, dose);
    WaitRequest();
}

void TPumpController::PostStartWithPrice(std::int32_t owner, const PumpDose& dose, Currency price)
{
    LockGuard lock(*this);
    PostDose(owner, dose);
    Shared()->NewPrice = price;
    ClearCounterRequest();
    SetRequest(prStartWithPrice);
}

void TPumpController::StartWithPrice(std::int32_t owner, const PumpDose& dose, Currency price)
{
    PostStartWithPrice(owner, dose, price);
    WaitRequest();
}

void TPumpController::Deactivate()
{
    RequestAndWait(prDeactivate);
}

void TPumpController::PostActivate(Currency price)
{
    auto s = Shared();
    s->NewPrice = price;
    SetRequest(prActivate);
}

void TPumpController::Activate(Currency price)
{
    PostActivate(price);
    WaitRequest();
}

void TPumpController::ActivateFrom(TPumpController* other, Currency price)
{
    if (other != nullptr) other->Deactivate();
    Activate(price);
}

void TPumpController::AcquireCounter()
{
    SetRequest(prAcquireCounter);
}

bool TPumpController::Capture(std::int32_t wsid)
{
    auto s = Shared();
    if (s->Owner == -1) {
        s->Owner = wsid;
        return true;
    }
    return s->Owner == wsid;
}

void TPumpController::Release(std::int32_t wsid)
{
    auto s = Shared();
    if (s->Owner == wsid) s->Owner = -1;
}

void TPumpController::PostCustomRequest(std::int32_t code, std::int32_t arg)
{
    auto s = Shared();
    s->CustomCode = code;
    s->CustomArg = arg;
    s->CustomData = nullptr;
    SetRequest(prCustomRequest);
}

std::int32_t TPumpController::CustomRequest(std::int32_t code, std::int32_t arg)
{
    PostCustomRequest(code, arg);
    WaitRequest();
    return Shared()->CustomResult;
}

void TPumpController::PostRestart(Millilitres volume)
{
    CheckDoseVolume(volume);
    auto s = Shared();
    s->StopRequested = false;
    SetRequest(prReStart);
    s->DoseVolume = volume;
    s->DoseByMoney = false;
    s->DoseLimited = true;
    ClearCounterRequest();
}

void TPumpController::Restart(Millilitres volume)
{
    PostRestart(volume);
    WaitRequest();
}

void TPumpController::PostStop()
{
    auto s = Shared();
    s->StopRequested = true;
    SetRequest(prStop);
}

void TPumpController::Stop()
{
    PostStop();
    WaitRequest();
}

void TPumpController::PostPause()
{
    auto s = Shared();
    s->StopRequested = true;
    SetRequest(prPause);
}

void TPumpController::Pause()
{
    PostPause();
    WaitRequest();
}

void TPumpController::PostResume()
{
    auto s = Shared();
    s->StopRequested = false;
    SetRequest(prResume);
}

void TPumpController::Resume()
{
    PostResume();
    WaitRequest();
}

void TPumpController::PostSetCounter(Millilitres value)
{
    auto s = Shared();
    s->CounterValue = value;
    SetRequest(prSetCounter);
}

void TPumpController::SetCounter(Millilitres value)
{
    PostSetCounter(value);
    WaitRequest();
}

void TPumpController::PostSetDensityFactor(double factor)
{
    auto s = Shared();
    s->NewDensityFactor = factor;
    SetRequest(prSetDensityFactor);
}

void TPumpController::SetDensityFactor(double factor)
{
    PostSetDensityFactor(factor);
    WaitRequest();
}

std::int32_t TPumpController::CustomResult()
{
    return Shared()->CustomResult;
}

bool TPumpController::HasRequest()
{
    auto s = Shared();
    return s->Request != prNone || s->StopPending;
}

void ExecutePumpRequest(TPumpController& c, const PumpRequestRec& rec)
{
    const PumpDose dose{Millilitres(rec.doseVolume), rec.doseMoney, rec.doseByMoney, rec.doseLimited};
    switch (rec.code) {
    case prNone: break;
    case prReset: c.Reset(); break;
    case prStart: c.Start(rec.owner, dose); break;
    case prReStart: c.Restart(Millilitres(rec.doseVolume)); break;
    case prStop: c.Stop(); break;
    case prPause: c.Pause(); break;
    case prResume: c.Resume(); break;
    case prStopOverflow: c.StopOverflow(); break;
    case prStartOverflowTracing: c.StartOverflowTracing(); break;
    case prForceOutput: c.ForceOutput(); break;
    case prStartProductInput: c.StartProductInput(); break;
    case prStopProductInput: c.StopProductInput(); break;
    case prTurnLightOn: c.TurnLightOn(); break;
    case prTurnLightOff: c.TurnLightOff(); break;
    case prStartWithPrice: c.StartWithPrice(rec.owner, dose, rec.newPrice); break;
    default: throw rtl::Exception(rtl::Format("unsupported remote request: %d", {int(rec.code)}));
    }
}

}  // namespace pumps

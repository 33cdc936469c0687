// Posting, reservation and the remote request executor shared by every
// controller kind.
#include "devices/pumps/pump_controller.h"

#include "core/base/runtime/log.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps {

void TPumpController::SetRequest(std::uint8_t code)
{
    PumpLockGuard lock(*this);
    if (Request != prNone || RequestInProgress != prNone) {
        core::Logf(core::kLogLevelLog, "", "%d: overlapped requests. new:%d cur:%d in-progress:%d",
                   {int(Number), int(code), int(Request), int(RequestInProgress)});
    }
    // The later request wins, as callers have always relied on, except that
    // an untaken Stop must still reach the dispenser: it is kept aside and
    // served before the request that arrived on top of it.
    if (Request == prStop && code != prStop) StopPending = true;
    Request = code;
}

void TPumpController::AdjustStatus(PumpStatus& status)
{
    const auto either = [&](std::uint8_t a, std::uint8_t b = prNone) {
        return Request == a || RequestInProgress == a || (b != prNone && (Request == b || RequestInProgress == b));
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
    PumpLockGuard lock(*this);
    SetRequest(prSetPrice);
    NewPrice = price;
    NotePriceChanged();
}

void TPumpController::SetPrice(Currency price)
{
    PostSetPrice(price);
    WaitRequest();
}

void TPumpController::PostStart(std::int32_t owner, std::int32_t volume, Currency money, bool byMoney, bool limited)
{
    PumpLockGuard lock(*this);
    Owner = owner;
    StopRequested = false;
    DoseVolume = volume;
    DoseMoney = money;
    DoseByMoney = byMoney;
    DoseLimited = limited;
    ClearCounterRequest();
    SetRequest(prStart);
}

void TPumpController::Start(std::int32_t owner, std::int32_t volume, Currency money, bool byMoney, bool limited)
{
    PostStart(owner, volume, money, byMoney, limited);
    WaitRequest();
}

void TPumpController::PostStartWithPrice(std::int32_t owner, std::int32_t volume, Currency price, Currency money,
                                         bool byMoney, bool limited)
{
    PumpLockGuard lock(*this);
    Owner = owner;
    StopRequested = false;
    DoseVolume = volume;
    DoseMoney = money;
    DoseByMoney = byMoney;
    DoseLimited = limited;
    NewPrice = price;
    ClearCounterRequest();
    SetRequest(prStartWithPrice);
}

void TPumpController::StartWithPrice(std::int32_t owner, std::int32_t volume, Currency price, Currency money,
                                     bool byMoney, bool limited)
{
    PostStartWithPrice(owner, volume, price, money, byMoney, limited);
    WaitRequest();
}

void TPumpController::Deactivate()
{
    RequestAndWait(prDeactivate);
}

void TPumpController::PostActivate(Currency price)
{
    PumpLockGuard lock(*this);
    NewPrice = price;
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
    PumpLockGuard lock(*this);
    if (Owner == -1) {
        Owner = wsid;
        return true;
    }
    return Owner == wsid;
}

void TPumpController::Release(std::int32_t wsid)
{
    PumpLockGuard lock(*this);
    if (Owner == wsid) Owner = -1;
}

void TPumpController::PostCustomRequest(std::int32_t code, std::int32_t arg)
{
    PumpLockGuard lock(*this);
    CustomCode = code;
    CustomArg = arg;
    SetRequest(prCustomRequest);
}

std::int32_t TPumpController::CustomRequest(std::int32_t code, std::int32_t arg)
{
    PostCustomRequest(code, arg);
    WaitRequest();
    PumpLockGuard lock(*this);
    return CustomResult;
}

void TPumpController::PostRestart(std::int32_t volume)
{
    PumpLockGuard lock(*this);
    StopRequested = false;
    SetRequest(prReStart);
    DoseVolume = volume;
    DoseByMoney = false;
    DoseLimited = true;
    ClearCounterRequest();
}

void TPumpController::Restart(std::int32_t volume)
{
    PostRestart(volume);
    WaitRequest();
}

void TPumpController::PostStop()
{
    PumpLockGuard lock(*this);
    StopRequested = true;
    SetRequest(prStop);
}

void TPumpController::Stop()
{
    PostStop();
    WaitRequest();
}

void TPumpController::PostPause()
{
    PumpLockGuard lock(*this);
    StopRequested = true;
    SetRequest(prPause);
}

void TPumpController::Pause()
{
    PostPause();
    WaitRequest();
}

void TPumpController::PostResume()
{
    PumpLockGuard lock(*this);
    StopRequested = false;
    SetRequest(prResume);
}

void TPumpController::Resume()
{
    PostResume();
    WaitRequest();
}

void TPumpController::PostSetCounter(std::int64_t value)
{
    PumpLockGuard lock(*this);
    CounterValue = value;
    SetRequest(prSetCounter);
}

void TPumpController::SetCounter(std::int64_t value)
{
    PostSetCounter(value);
    WaitRequest();
}

void TPumpController::PostSetDensityFactor(double factor)
{
    PumpLockGuard lock(*this);
    NewDensityFactor = factor;
    SetRequest(prSetDensityFactor);
}

void TPumpController::SetDensityFactor(double factor)
{
    PostSetDensityFactor(factor);
    WaitRequest();
}

bool TPumpController::HasRequest()
{
    PumpLockGuard lock(*this);
    return Request != prNone || StopPending;
}

void ExecutePumpRequest(TPumpController& c, const PumpRequestRec& rec)
{
    switch (rec.code) {
    case prNone: break;
    case prReset: c.Reset(); break;
    case prStart: c.Start(rec.owner, rec.doseVolume, rec.doseMoney, rec.doseByMoney, rec.doseLimited); break;
    case prReStart: c.Restart(rec.doseVolume); break;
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
    case prStartWithPrice:
        c.StartWithPrice(rec.owner, rec.doseVolume, rec.newPrice, rec.doseMoney, rec.doseByMoney, rec.doseLimited);
        break;
    default: throw rtl::Exception(rtl::Format("unsupported remote request: %d", {int(rec.code)}));
    }
}

}  // namespace pumps

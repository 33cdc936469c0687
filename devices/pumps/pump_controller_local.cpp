// The local controller's request and state machine; see the header for the
// step and the cycle.
#include "devices/pumps/pump_controller_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/base/runtime/log.h"
#include "core/base/money/ucy.h"
#include "devices/pumps/pump_driver.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

std::atomic<bool> g_customerStartSuppressed{false};

// psOutput and the states 6..16 (starting to overflow): fuel is moving.
bool IsOutputState(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psOverflow);
}

}  // namespace

void SetCustomerStartSuppressed(bool suppressed)
{
    g_customerStartSuppressed = suppressed;
}

bool CustomerStartSuppressed()
{
    return g_customerStartSuppressed;
}

TPumpControllerLocal::TPumpControllerLocal(TPumpDriver* driver) : driver_(driver)
{
    PublishStatus();
}

TPumpControllerLocal::~TPumpControllerLocal() = default;

void TPumpControllerLocal::Init(const PumpControllerDesc& desc)
{
    SetIdentity(static_cast<std::uint8_t>(desc.number & 0xFF), desc.fuelingPoint, desc.address, desc.nozzle,
                desc.productCode);
    auto s = Shared();
    s->Price = desc.price;
    s->RememberedPrice = desc.price;
    s->NewPrice = desc.price;
}

void TPumpControllerLocal::SetOnRequest(RequestHandler handler)
{
    LockGuard lock(*this);
    onRequest_ = std::move(handler);
}

void TPumpControllerLocal::SetPublishObserver(PublishObserver observer)
{
    LockGuard lock(*this);
    publishObserver_ = std::move(observer);
}

void TPumpControllerLocal::NotifyRequest()
{
    RequestHandler handler;
    {
        LockGuard lock(*this);
        handler = onRequest_;
    }
    if (handler) handler(*this);
}

void TPumpControllerLocal::SetRequest(std::uint8_t code)
{
    auto s = Shared();
    if (s->Request == prStop && code != prStop) stopSeq_ = postedSeq_;
    ++postedSeq_;
    TPumpController::SetRequest(code);
}

void TPumpControllerLocal::WaitRequest()
{
    std::uint64_t seq;
    bool posted;
    {
        auto s = Shared();
        seq = postedSeq_;
        posted = s->Request != prNone || s->StopPending;
    }
    {
        std::lock_guard<std::mutex> done(doneMutex_);
        if (processedSeq_ >= seq) {
            core::Log(core::kLogLevelLog, "LPM", "there is no request to process");
            return;
        }
    }
    if (posted) NotifyRequest();
    std::unique_lock<std::mutex> done(doneMutex_);
    if (!doneCv_.wait_for(done, std::chrono::milliseconds(kRequestWaitMs), [&] { return processedSeq_ >= seq; })) {
        done.unlock();
        core::Logf(core::kLogLevelLog, "LPM", "%d.%d: request processed event wait error: %d",
                   {int(Number()), Nozzle(), 1});
    }
}

std::int32_t TPumpControllerLocal::CustomRequest(std::int32_t code, TCustomRequestData* data)
{
    std::uint64_t seq;
    {
        auto s = Shared();
        s->CustomCode = code;
        s->CustomArg = 0;
        s->CustomData = data;
        SetRequest(prCustomRequest);
        seq = postedSeq_;
    }
    NotifyRequest();
    std::unique_lock<std::mutex> done(doneMutex_);
    while (!doneCv_.wait_for(done, std::chrono::milliseconds(kRequestWaitMs), [&] { return processedSeq_ >= seq; })) {
        done.unlock();
        {
            auto s = Shared();
            if (s->Request == prCustomRequest && s->CustomData == data) {
                // No poller took it: withdrawn, so none takes it later.
                s->Request = prNone;
                s->CustomData = nullptr;
                core::Logf(core::kLogLevelLog, "LPM", "%d.%d: request processed event wait error: %d",
                           {int(Number()), Nozzle(), 1});
                return -1;
            }
        }
        // Taken and being served: the driver still holds the record.
        done.lock();
    }
    done.unlock();
    auto s = Shared();
    // Replaced by a later request before any poller took it: the record
    // stays unread.
    if (s->CustomData == data) s->CustomData = nullptr;
    return s->CustomResult;
}

void TPumpControllerLocal::AdjustStatus(PumpStatus& status)
{
    TPumpController::AdjustStatus(status);
    if (ProductInput) status.flags |= kSfProductInput;
}

std::string TPumpControllerLocal::GetErrorText()
{
    LockGuard lock(*this);
    return errorText_;
}

void TPumpControllerLocal::SetErrorText(const std::string& text)
{
    LockGuard lock(*this);
    errorText_ = text;
}

Currency TPumpControllerLocal::RememberedPrice()
{
    return Shared()->RememberedPrice;
}

void TPumpControllerLocal::Poll()
{
    std::uint8_t taken;
    std::uint8_t previous;
    std::uint64_t takenSeq = 0;
    {
        auto s = Shared();
        if (s->StopPending) {
            taken = prStop;
            takenSeq = stopSeq_;
            s->StopPending = false;
        } else {
            taken = s->Request;
            takenSeq = postedSeq_;
            s->Request = prNone;
        }
        if (taken == prCustomRequest) {
            takenCustom_ = {s->CustomCode, s->CustomArg, s->CustomData};
            s->CustomData = nullptr;
        }
        s->RequestInProgress = taken;
        previous = State;
    }
    const auto finish = [&] {
        {
            auto s = Shared();
            s->RequestInProgress = prNone;
            PublishStatus();
        }
        if (taken != prNone) {
            std::lock_guard<std::mutex> done(doneMutex_);
            // A request still posted has a later number and keeps its own
            // waiters waiting.
            processedSeq_ = std::max(processedSeq_, takenSeq);
            doneCv_.notify_all();
        }
    };
    try {
        if (taken != prNone) Dispatch(taken);
        if (CounterState == pcsAcquiring) CounterRead();
        if (State != psInactive && State != psDisabled) {
            PollDevice();
            if (CounterState == pcsReady && (State == psNoLink || IsOutputState(State))) {
                CounterState = pcsUninitialized;
            }
            AutoReadCounter(previous);
        } else if (State == psInactive) {
            PollInactive();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TPumpControllerLocal::AutoReadCounter(std::uint8_t previous)
{
    if (!AutoCounterRead || !(Capabilities & kCapTotaliserReadable) || CounterState != pcsUninitialized ||
        State != psIdle) {
        return;
    }
    if (!(previous == psNoLink || previous == psResetting || IsOutputState(previous) || previous == psInactive ||
          previous == psDisabled)) {
        return;
    }
    if (core::WillLog(core::kLogLevelFullLog)) {
        core::Logf(core::kLogLevelFullLog, "PUMP", "%d/%d: actualizing counter (%s -> %s)",
                   {FuelingPoint(), Nozzle(), PumpStateName(previous), PumpStateName(State)});
    }
    DoAcquireCounter();
    if (CounterState == pcsAcquiring) CounterRead();
    if (CounterState == pcsReady) {
        core::Logf(core::kLogLevelFullLog, "PUMP", "%d/%d: counter(L): %s",
                   {FuelingPoint(), Nozzle(), rtl::FormatFloat("0.###", Millilitres(Totaliser).Litres())});
    }
}

void TPumpControllerLocal::Dispatch(std::uint8_t code)
{
    switch (code) {
    case prReset:
        Shared()->Owner = -1;
        DoReset();
        break;
    case prStart: DoStart(); break;
    case prReStart: DoRestart(); break;
    case prStop: DoStop(); break;
    case prPause: DoPause(); break;
    case prResume: DoResume(); break;
    case prStopOverflow: DoStopOverflow(); break;
    case prStartOverflowTracing:
        Shared()->Owner = -1;
        DoStartOverflowTracing();
        break;
    case prDeactivate: DoDeactivate(); break;
    case prActivate:
    case prActivateFrom: {
        bool differed = false;
        {
            auto s = Shared();
            if (s->NewPrice > Currency() && s->NewPrice != s->RememberedPrice) {
                s->RememberedPrice = s->NewPrice;
                differed = true;
            }
        }
        if (differed) NotePriceChanged();
        if (code == prActivate) DoActivate();
        else DoActivateFrom();
        if (differed) {
            {
                auto s = Shared();
                s->NewPrice = s->RememberedPrice;
            }
            DoSetPrice();
        }
        break;
    }
    case prForceOutput: DoForceOutput(); break;
    case prStartProductInput: DoStartProductInput(); break;
    case prStopProductInput: DoStopProductInput(); break;
    case prSetPrice:
        {
            auto s = Shared();
            s->RememberedPrice = s->NewPrice;
        }
        DoSetPrice();
        break;
    case prTurnLightOn: DoTurnLightOn(); break;
    case prTurnLightOff: DoTurnLightOff(); break;
    case prAcquireCounter: DoAcquireCounter(); break;
    case prSetCounter: DoSetCounter(); break;
    case prDisableCustomerStart: DoDisableCustomerStart(); break;
    case prEnableCustomerStart: DoEnableCustomerStart(); break;
    case prDisable: DoDisable(); break;
    case prStartWithPrice: DoStartWithPrice(); break;
    case prCustomRequest: {
        std::int32_t result;
        try {
            result = DoCustomRequest();
        } catch (...) {
            result = -1;
        }
        takenCustom_ = {};
        Shared()->CustomResult = result;
        break;
    }
    case prSetDensityFactor: DoSetDensityFactor(); break;
    default: break;  // 22..25 and unknown codes are ignored
    }
}

void TPumpControllerLocal::ActivateFrom(TPumpController* other, Currency price)
{
    {
        auto s = Shared();
        activateFrom_ = dynamic_cast<TPumpControllerLocal*>(other);
        s->NewPrice = price;
        SetRequest(prActivateFrom);
    }
    WaitRequest();
}

void TPumpControllerLocal::Disable()
{
    LockGuard lock(*this);
    DoDisable();
    PublishStatus();
}

void TPumpControllerLocal::AcquireCounter()
{
    LockGuard lock(*this);
    if (CounterState != pcsReady) {
        CounterState = pcsUninitialized;
        Published.counterState = pcsUninitialized;
        SetRequest(prAcquireCounter);
    }
}

std::uint8_t TPumpControllerLocal::GetStatus(PumpStatus& status)
{
    LockGuard lock(*this);
    status = Published;
    if (status.state == psOverflow) {
        status.dispensed = OverflowVolume;
        status.dose = 0;
        status.flags &= static_cast<std::uint16_t>(~(kSfByMoney | kSfLimited));
    }
    AdjustStatus(status);
    return status.state;
}

std::int32_t TPumpControllerLocal::GetLiftedNozzle()
{
    LockGuard lock(*this);
    return (Published.flags & 1) ? Nozzle() : 0;
}

Millilitres TPumpControllerLocal::GetMaxDose()
{
    return driver_ != nullptr ? driver_->GetMaxDose() : Millilitres();
}

Millilitres TPumpControllerLocal::GetDoseQuantum()
{
    return Millilitres((Capabilities & kCapQuantum10) ? 10 : 1000);
}

bool TPumpControllerLocal::IsFueling()
{
    LockGuard lock(*this);
    const std::uint8_t s = Published.state == psLinkLoss ? Published.savedState : Published.state;
    return IsOutputState(s);
}

bool TPumpControllerLocal::Capture(std::int32_t wsid)
{
    LockGuard lock(*this);
    const bool taken = TPumpController::Capture(wsid);
    if (taken) Published.owner = Owner();
    return taken;
}

void TPumpControllerLocal::Release(std::int32_t wsid)
{
    LockGuard lock(*this);
    TPumpController::Release(wsid);
    Published.owner = Owner();
}

bool TPumpControllerLocal::IsCustomerStartEnabled()
{
    LockGuard lock(*this);
    return CustomerStartEnabled && !CustomerStartSuppressed();
}

void TPumpControllerLocal::PollDevice()
{
    if (State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
}

void TPumpControllerLocal::DoReset()
{
    if (State == psInactive || State == psDisabled) return;
    SetState(psResetting);
    SavedState = psIdle;
    CounterState = pcsUninitialized;
}

void TPumpControllerLocal::DoStart()
{
    if (State != psIdle && State != psStopped) DoReset();
    if (State != psIdle && State != psStopped) return;
    NextTransaction();
    SetState(psStarting);
    Dispensed = 0;
    auto s = Shared();
    Dose = s->DoseVolume.ToInt32();
    DoseAmount = s->DoseMoney;
    Limited = s->DoseLimited;
    ByMoney = s->DoseByMoney;
    CounterState = pcsUninitialized;
}

void TPumpControllerLocal::DoStartWithPrice()
{
    Currency price;
    Currency newPrice;
    {
        auto s = Shared();
        price = s->Price;
        newPrice = s->NewPrice;
    }
    if (core::ucy::CurrencyToUnits(price) != core::ucy::CurrencyToUnits(newPrice)) DoSetPrice();
    DoStart();
}

void TPumpControllerLocal::DoRestart()
{
    DoStart();
    // Without a price a money dose cannot become a volume; the volume dose
    // taken by DoStart stands rather than dividing by zero.
    const Currency price = Price();
    if (!ByMoney || price.Raw() <= 0) return;
    std::int64_t dose = DoseAmount.Raw() * 1000 / price.Raw();
    if (dose % 10 >= 5) dose = (dose / 10 + 1) * 10;
    Dose = static_cast<std::int32_t>(dose);
}

void TPumpControllerLocal::DoStop()
{
    switch (State) {
    case psOutput:
    case psStarting:
    case psCantStart:
    case psPaused:
    case psPausing:
    case psResuming: SetState(psStopping); break;
    default: break;
    }
}

void TPumpControllerLocal::DoPause()
{
    const bool pausable =
        State == psStarting || State == psResuming || State == psCantStart || State == psOutput;
    SetState(pausable && (Capabilities & kCapPause) ? psPausing : psStopping);
}

void TPumpControllerLocal::DoResume()
{
    if (State == psPaused || State == psResuming) SetState(psResuming);
}

void TPumpControllerLocal::DoStartOverflowTracing()
{
    if (State != psPendingOverflow) return;
    NextTransaction();
    SetState(psOverflow);
    Limited = false;
}

void TPumpControllerLocal::DoDeactivate()
{
    SetState(psInactive);
    PublishStatus();
}

void TPumpControllerLocal::DoActivate()
{
    SetState(psResetting);
    SubState = 4;
    PublishStatus();
    State = psNoLink;  // keeps sub-state 4: "Инициализация" until the reset
    DoReset();
}

void TPumpControllerLocal::DoStartProductInput()
{
    ProductInput = true;
    if (State != psInactive && State != psDisabled) DoReset();
}

void TPumpControllerLocal::DoStopProductInput()
{
    ProductInput = false;
    if (State != psInactive && State != psDisabled) DoReset();
}

void TPumpControllerLocal::DoSetPrice()
{
    auto s = Shared();
    s->Price = s->NewPrice;
    s->PriceSent = false;
}

void TPumpControllerLocal::DoActivateFrom()
{
    TPumpControllerLocal* other;
    {
        LockGuard lock(*this);
        other = activateFrom_;
        activateFrom_ = nullptr;
    }
    if (other != nullptr) {
        LockGuard lock(*other);
        other->DoDeactivate();
        other->PublishStatus();
    }
    DoActivate();
}

void TPumpControllerLocal::LinkLost()
{
    switch (State) {
    case psInactive:
    case psDisabled: return;
    case psResetting:
    case psIdle:
    case psError:
    case psCantStart:
    case psInputProduct: SetState(psNoLink); return;
    default:
        SubState = 0;
        if (State != psNoLink && State != psLinkLoss) {
            SavedState = State;
            State = psLinkLoss;
        }
    }
}

void TPumpControllerLocal::LinkRestored()
{
    if (State == psNoLink) SetState(ProductInput ? psInputProduct : psIdle);
    else if (State == psLinkLoss) SetState(SavedState);
}

void TPumpControllerLocal::DisableCustomerStart()
{
    if (CustomerStartEnabled) RequestAndWait(prDisableCustomerStart);
}

void TPumpControllerLocal::EnableCustomerStart()
{
    if (!CustomerStartEnabled) RequestAndWait(prEnableCustomerStart);
}

void TPumpControllerLocal::SetCounterValue(Millilitres)
{
    throw rtl::Exception("unsupported operation");
}

void TPumpControllerLocal::MarkDisabled()
{
    LockGuard lock(*this);
    SetState(psDisabled);
    PublishStatus();
}

void TPumpControllerLocal::NextTransaction()
{
    const std::int64_t next = static_cast<std::int64_t>(TransactionNo) + 1;
    TransactionNo = next > 0 && next <= INT32_MAX ? static_cast<std::int32_t>(next) : 1;
}

void TPumpControllerLocal::PublishStatus()
{
    auto s = Shared();
    PumpStatus& p = Published;
    p.owner = s->Owner;
    std::uint16_t flags = 0;
    if (NozzlePosition == nsUp) flags |= 1;
    else if (NozzlePosition == nsMustDown) flags |= 2;
    if (s->StopRequested) flags |= kSfStopRequested;
    if (Limited) flags |= kSfLimited;
    if (ByMoney) flags |= kSfByMoney;
    for (int i = 0; i < 6; ++i) {
        if (IndicatorBits & (1u << i)) flags |= static_cast<std::uint16_t>(kSfIndicator0 << i);
    }
    if (IsCustomerStartEnabled()) flags |= kSfCustomerStart;
    p.flags = flags;
    p.capabilities = Capabilities;
    p.state = State;
    p.subState = SubState;
    p.savedState = SavedState;
    p.transactionNo = TransactionNo;
    p.dispensed = Dispensed;
    p.dose = Dose;
    p.doseMoney = DoseAmount.Raw();
    p.counterState = CounterState;
    p.totaliser = Totaliser;
    p.value1 = Value1;
    p.value1Digits = Value1Digits;
    SetStatusUnit(p.value1Unit, Value1Unit);
    p.value2 = Value2;
    p.value2Digits = Value2Digits;
    SetStatusUnit(p.value2Unit, Value2Unit);
    p.densityFactor = DensityFactor;
    if (publishObserver_) publishObserver_(p);
}

void TPumpControllerLocal::GetStateRec(PumpStateRec& rec)
{
    LockGuard lock(*this);
    rec.head.version = 1;
    rec.head.number = Number();
    rec.head.doseQuantum = static_cast<std::uint16_t>(GetDoseQuantum().Count());
    rec.head.minRestDose = static_cast<std::uint16_t>(GetMinRestDose().Count());
    rec.head.maxDose = static_cast<std::uint32_t>(GetMaxDose().Count());
    rec.head.minDose = static_cast<std::uint16_t>(GetMinDose().Count());
    rec.head.price = Price().Raw();
    PumpStatus status;
    GetStatus(status);
    rec.head.status = status;
    rec.head.liftedNozzle = static_cast<std::uint8_t>(GetLiftedNozzle());
    rec.errorText.clear();
    if (status.state == psError) {
        rec.errorText = rtl::codec::FromUtf8(errorText_);
        if (rec.errorText.size() > kMaxPumpErrorText) rec.errorText.resize(kMaxPumpErrorText);
    }
    rec.head.errorTextLength = static_cast<std::uint16_t>(rec.errorText.size());
}

core::TComChannel* TPumpControllerLocal::GetPort() const
{
    return driver_ != nullptr ? driver_->Port() : nullptr;
}

void TPumpControllerLocal::SetActive(bool active, Currency price)
{
    bool notify = false;
    {
        auto s = Shared();
        if (State == psDisabled && !active) {
            if (price != Currency()) {
                s->Price = price;
                s->NewPrice = price;
                s->RememberedPrice = price;
                s->PriceSent = false;
            }
            SetState(psInactive);
            PublishStatus();
            return;
        }
        const auto busy = [&](std::uint8_t c) { return s->Request == c || s->RequestInProgress == c; };
        if ((State == psInactive || State == psDisabled) && !busy(prDeactivate) && !busy(prActivate)) {
            if (active) {
                s->NewPrice = price;
                SetRequest(prActivate);
            } else {
                SetRequest(prDeactivate);
            }
            notify = true;
        }
    }
    if (notify) NotifyRequest();
}

}  // namespace pumps

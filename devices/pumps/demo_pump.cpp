// The demo pump driver and its simulated dispenser; see the header for the
// step.
#include "devices/pumps/demo_pump.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/base/log.h"
#include "core/base/message_dialogs.h"
#include "core/base/monotime.h"
#include "core/base/ucy.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/pump_wait.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps {

namespace {

std::atomic<bool> gAutomaticMode{false};

std::unique_ptr<TPumpDriver> CreateDemoDriver(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TDemoPumpDriver>(port, params);
}

std::int64_t NowMs()
{
    return core::monotime::Millis();
}

}  // namespace

void SetDemoAutomaticMode(bool on) { gAutomaticMode = on; }
bool DemoAutomaticMode() { return gAutomaticMode; }

const PumpDriverClass kDemoPumpDriverClass{"TDemoPumpDriver", &CreateDemoDriver};

// ---- Driver ----

TDemoPumpDriver::TDemoPumpDriver(core::TComChannel* /*port*/, const std::string& params)
    : TPumpDriver(nullptr, params)  // the demo talks to no line
{
    if (HasParam("mxd")) maxDose_ = GetIntParam("mxd", 999) * 1000;
    else if (HasParam("psd")) maxDose_ = 10000000;
    else maxDose_ = 999990;
}

const PumpDriverClass& TDemoPumpDriver::Class() const
{
    return kDemoPumpDriverClass;
}

TPumpControllerLocal* TDemoPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TDemoPumpController>(this);
    controller->Init(desc);
    controller->Configure();
    TDemoPumpController* c = controller.get();
    AddController(std::move(controller));
    GetDemoControllerForm().AddController(c);
    return c;
}

// ---- Controller ----

TDemoPumpController::TDemoPumpController(TDemoPumpDriver* driver)
    : TPumpControllerLocal(driver), demoDriver_(driver), random_(std::random_device{}())
{
    Value2 = 1.0;
    Value2Digits = 1;
    Value2Unit = "л/сек";
    Value1 = 0;
    Value1Digits = 0;
    Value1Unit = "кПа";
    DensityCoefficient = 1.0;
    DensityFactor = 1.0;
}

TDemoPumpController::~TDemoPumpController()
{
    if (DemoControllerPanel* panel = ExistingDemoControllerForm()) panel->RemoveController(this);
}

void TDemoPumpController::Configure()
{
    const TPumpDriver& d = *demoDriver_;
    PsdMode = d.HasParam("psd");
    PauseAllowed = !d.HasParam("np");
    Quantum = d.GetIntParam("dq", 10);
    if (PsdMode || d.HasParam("l")) Quantum = 1000;
    if (Quantum <= 0) Quantum = 10;  // a zero step would divide by zero
    MinDose = d.GetIntParam("md", Quantum);
    if (!PsdMode) {
        if (d.HasParam("ad")) Overshoot = 10;
        else if (d.HasParam("ld")) Overshoot = -10;
    }
    CountCorrection = d.GetIntParam("cc", 0);
    std::int64_t modulus = 1000;
    const int digits = std::clamp(d.GetIntParam("cd", 7), 0, 15);
    for (int i = 0; i < digits; ++i) modulus *= 10;
    CounterModulus = modulus;
    CounterOffset = d.GetIntParam("cdf", 0);
    HasTemperature = d.HasParam("tsens");
    UnlimitedMax = d.GetIntParam("ppmd", 20) * 1000;
    StopAtVolume = d.GetIntParam("sd", 0);
    if (d.HasParam("ew")) DensityCoefficient = d.GetFloatParam("d", 1.0);
    ShowFlow = d.HasParam("fr");
    SimulatePressure = d.HasParam("pr");
    Bot = d.HasParam("bot");
    InstantOutput = d.HasParam("iom");
    StartDelay = d.GetIntParam("sdly", 2000);
    if (ShowFlow) Value2 = d.GetFloatParam("fr", 1.0);

    std::uint32_t caps = 0;
    const bool noCounter = d.HasParam("nc");
    if (!noCounter) caps |= kCapTotaliserReadable;
    if (!noCounter && !d.HasParam("nsc")) caps |= kCapTotaliserSettable;
    if (Quantum < 1000) caps |= kCapTotaliserTwoDecimals | kCapQuantum10;
    if (PauseAllowed) caps |= kCapPause | kCapResume;
    if (!d.HasParam("dm")) caps |= kCapMoneyDose;
    if (d.HasParam("nd")) caps |= kCapAmountsWhenDone;
    if (PsdMode) caps |= kCapDriverProperty;
    caps |= kCapPriceWithStart;
    if (d.HasParam("ew")) caps |= 0x00002;
    if (ShowFlow) caps |= kCapShowValue2;
    if (SimulatePressure) caps |= kCapShowValue1;
    if (d.HasParam("df")) caps |= kCapDensityFactor;
    Capabilities = caps;
    DensityFactor = 1.0;
    PublishStatus();
}

void TDemoPumpController::LogLine(int level, const std::string& text) const
{
    core::Log(level, "DEM", rtl::Format("%d.%d: ", {FuelingPoint, Nozzle}) + text);
}

std::uint8_t TDemoPumpController::Condition() const
{
    DemoControllerPanel* panel = ExistingDemoControllerForm();
    return panel != nullptr ? panel->GetNozzleState(this) : std::uint8_t(dcNoLink);
}

int TDemoPumpController::Random(int below)
{
    return std::uniform_int_distribution<int>(0, below - 1)(random_);
}

std::int32_t TDemoPumpController::GetLiftedNozzle()
{
    {
        PumpLockGuard lock(*this);
        if (Published.state == psOutput) return Nozzle;
    }
    DemoControllerPanel* panel = ExistingDemoControllerForm();
    return panel != nullptr ? panel->FindLiftedNozzle(FuelingPoint) : 0;
}

bool TDemoPumpController::GetTemperature(double& value)
{
    if (!HasTemperature) return TPumpControllerLocal::GetTemperature(value);
    value = 20.0 + std::uniform_real_distribution<double>(-5.0, 5.0)(random_);
    return true;
}

std::int32_t TDemoPumpController::RoundUpToQuantum(std::int64_t v) const
{
    return static_cast<std::int32_t>((v + Quantum - 1) / Quantum * Quantum);
}

std::int32_t TDemoPumpController::OutputIncrement()
{
    const std::int64_t now = NowMs();
    const std::int64_t elapsed = now - LastOutputTime;
    const std::int64_t scaled = Quantum > 1000 ? elapsed * 300 : PsdMode ? elapsed * 50 : elapsed;
    if (scaled < Quantum) return 0;
    std::int64_t inc;
    if (PsdMode) inc = elapsed * 50;
    else if (Quantum <= 1000) inc = rtl::RoundToInt64(static_cast<double>(elapsed) * Value2, rtl::Rounding::HalfAwayFromZero);
    else inc = elapsed * 300;
    if (Limited && Dose - Dispensed < (PsdMode ? 10000 : 800)) inc /= 5;
    inc = RoundUpToQuantum(inc);
    if (inc > 0) {
        LastOutputTime = now;
        if (Limited && inc >= Dose) inc = Dose + Overshoot;
    }
    DemoTotaliser += inc;
    return static_cast<std::int32_t>(inc);
}

std::int32_t TDemoPumpController::DisplayedVolume(std::int64_t counted) const
{
    std::int64_t v = counted;
    if (CountCorrection != 0) v = RoundUpToQuantum(counted * CountCorrection / 1000 + counted);
    if (DensityCoefficient != 1.0) {
        v = RoundUpToQuantum(rtl::RoundToInt64(DensityCoefficient * static_cast<double>(v), rtl::Rounding::HalfAwayFromZero));
    }
    return static_cast<std::int32_t>(v);
}

std::int64_t TDemoPumpController::MillisInState() const
{
    return core::monotime::MillisSince(StateSince);
}

void TDemoPumpController::LogState(const char* arrow)
{
    if (State == LastLoggedState) return;
    LastLoggedState = State;
    StateSince = core::monotime::Current();
    if (core::WillLog(core::kLogLevelFullLog)) {
        LogLine(core::kLogLevelFullLog, rtl::Format("%s %s", {arrow, PumpStateName(State)}));
    }
}

void TDemoPumpController::PollDevice()
{
    PumpSleep(50);
    LogState("<-");
    try {
        Step();
    } catch (...) {
        LogState("->");
        throw;
    }
    LogState("->");
}

void TDemoPumpController::Step()
{
    DemoControllerPanel* panel = ExistingDemoControllerForm();
    if (State == psOutput) NozzlePosition = nsUp;
    else if (panel != nullptr && panel->IsNozzleUp(Number)) NozzlePosition = nsUp;
    else NozzlePosition = State == psStopping ? nsMustDown : nsDown;

    const std::uint8_t condition = Condition();
    if (condition == dcNoLink) {
        if (State != psLinkLoss && State != psNoLink) {
            if (State == psIdle || State == psInputProduct) {
                SetState(psNoLink);
            } else {
                SavedState = State;
                SetState(psLinkLoss);
            }
        }
        return;
    }
    if (State == psIdle && CustomerOrder) {
        // An output without a dose started at the dispenser.
        CustomerOrder = false;
        NextTransaction();
        Limited = false;
        SetState(psStarting);
        ByMoney = false;
        {
            PumpLockGuard lock(*this);
            Price = RememberedPrice;
        }
        Dose = 0;
        DoseAmount = Currency();
        Dispensed = 0;
        return;
    }
    if (condition == dcError) {
        if (State != psError && State != psStoppedDueError && State != psPendingOverflow && State != psOverflow) {
            SetErrorText("DC-0");
            const bool fuelling = State == psOutput || State == psStarting || (State >= psStopping && State <= psResuming);
            SetState(fuelling ? psStoppedDueError : psError);
        }
        return;
    }
    StepState(condition);
}

void TDemoPumpController::StepState(std::uint8_t condition)
{
    const std::int64_t now = NowMs();
    if (State == psNoLink) {
        if (SubState == 4) {
            if (NextStepTime == 0) {
                NextStepTime = now + 500;
                return;
            }
            if (now < NextStepTime) return;
        }
        NextStepTime = 0;
        SetState(ProductInput ? psInputProduct : psIdle);
        return;
    }
    if (State == psLinkLoss) {
        SetState(SavedState);
        NextStepTime = now + 500;
        return;
    }
    if (Bot && DemoAutomaticMode()) BotStep();
    const bool resting = State == psIdle || State == psStopped || State == psOutputComplete ||
                         State == psInputProduct || State == psStoppedDueError;
    if (!resting && now >= NextStepTime) {
        NextStepTime = now + 100;
        switch (State) {
        case psResetting:
            SetState(ProductInput ? psInputProduct : psIdle);
            if (PsdMode) IndicatorBits = 10;
            break;
        case psOutput: {
            Counted += OutputIncrement();
            Dispensed = DisplayedVolume(Counted);
            if (!Limited) {
                if (Dose > 0 && Dispensed >= Dose) {
                    DemoTotaliser -= Dispensed - Dose;
                    Dispensed = Dose;
                    SetState(psStopping);
                } else if (Dispensed >= UnlimitedMax) {
                    SetState(psStopping);
                }
            } else if (Counted >= Target) {
                if (condition == dcOverflow) {
                    OverflowVolume = Dispensed - Dose;
                    Counted = Target;
                } else if (Counted > Target + Overshoot) {
                    DemoTotaliser -= Counted - (Target + Overshoot);
                    Counted = Target + Overshoot;
                }
                Dispensed = DisplayedVolume(Counted);
                SetState(condition == dcOverflow ? psPendingOverflow : psStopping);
            }
            if (State == psOutput && StopAtVolume > 0 && Dispensed >= StopAtVolume) {
                Dispensed = StopAtVolume;
                if (!Limited) SetState(psOutputComplete);
                else SetState((Capabilities & kCapPause) ? psPaused : psStopped);
            }
            if (PsdMode) IndicatorBits = 21;
            break;
        }
        case psStarting:
        case psResuming:
            if (ByMoney && (InstantOutput || MillisInState() >= StartDelay)) {
                try {
                    Dose = static_cast<std::int32_t>(core::ucy::RoundedQuantasFromCost(0, Price, DoseAmount, Quantum));
                } catch (const std::exception& e) {
                    // A money dose at no price cannot be measured: the
                    // output ends with the reason instead of starting over
                    // at every step.
                    SetErrorText(e.what());
                    SetState(psStoppedDueError);
                    break;
                }
            }
            if (InstantOutput) {
                Target = Dose;
                Dispensed = Dose;
                SetState(psOutputComplete);
            } else if (MillisInState() >= StartDelay) {
                std::int64_t target =
                    CountCorrection != 0 ? RoundUpToQuantum(Dose - std::int64_t(Dose) * CountCorrection / 1000) : Dose;
                Target = std::min<std::int64_t>(target, demoDriver_->GetMaxDose());
                if (State == psStarting) Counted = 0;
                SetState(psOutput);
                LastOutputTime = now;
            }
            break;
        case psStopping:
        case psPausing:
            if (MillisInState() >= 1000) {
                const bool pausing = State == psPausing;
                if (Limited) {
                    if (Dispensed == Dose || std::abs(Dispensed - Dose) == 10) SetState(psOutputComplete);
                    else SetState(pausing ? psPaused : psStopped);
                } else {
                    SetState(pausing ? psPaused : psOutputComplete);
                }
            }
            break;
        case psPendingOverflow:
        case psOverflow:
            OverflowVolume += OutputIncrement();
            if (PsdMode) IndicatorBits |= 0x20;
            break;
        default: break;
        }
    }
    const bool fuelling = State == psOutput || (State >= psStarting && State <= psOverflow);
    if (SimulatePressure && fuelling) {
        Value1 += Random(10) - 5;
        if (Value1 < 1) Value1 = 100 + Random(900);
        else if (Value1 < 300 || Value1 > 800) Value1 = 300 + Random(500);
    }
}

void TDemoPumpController::BotStep()
{
    const int number = Random(100);
    switch (State) {
    case psIdle:
        if (botIdleWait_ < 0) botIdleWait_ = 3000 + Random(2000);
        if (IsCustomerStartEnabled() && !CustomerOrder && MillisInState() >= botIdleWait_ && number >= 30) {
            CustomerOrder = true;
            BotActive = true;
            botIdleWait_ = -1;
        }
        break;
    case psPaused:
        if (BotActive && MillisInState() >= 2000) {
            if (number < 98) SetState(psResuming);
            else SetState(psStopping);
        }
        break;
    case psOutput:
        if (BotActive && MillisInState() >= 3000 && number == 99) {
            SetState((Capabilities & kCapPause) ? psPausing : psStopping);
        }
        break;
    default: break;
    }
}

void TDemoPumpController::DoReset()
{
    if (State == psInactive || State == psDisabled) return;
    TPumpControllerLocal::DoReset();
    if (Condition() == dcNoLink) SetState(psNoLink);
    BotActive = false;
}

void TDemoPumpController::DoStop()
{
    switch (State) {
    case psOutput:
    case psStarting:
    case psPaused:
    case psPausing:
    case psResuming:
    case psOverflow: NextStepTime = NowMs() + 500; break;
    default: break;
    }
    TPumpControllerLocal::DoStop();
}

void TDemoPumpController::DoStartOverflowTracing()
{
    NextStepTime = NowMs() + 500;
    TPumpControllerLocal::DoStartOverflowTracing();
}

void TDemoPumpController::DoStopProductInput()
{
    NextStepTime = 0;
    TPumpControllerLocal::DoStopProductInput();
}

void TDemoPumpController::DoSetPrice()
{
    PumpLockGuard lock(*this);
    Price = NewPrice;
    PriceSent = true;
}

void TDemoPumpController::DoSetCounter()
{
    ClearCounterRequest();
    PumpLockGuard lock(*this);
    DemoTotaliser = CounterValue;
}

std::int32_t TDemoPumpController::DoCustomRequest()
{
    std::int32_t code;
    {
        PumpLockGuard lock(*this);
        code = CustomCode;
    }
    if (code == 1) {
        LogLine(core::kLogLevelFullLog, "<- Заказ с ТРК");
        if (State == psIdle && IsCustomerStartEnabled()) CustomerOrder = true;
    } else {
        CustomerOrder = false;
    }
    return 0;
}

void TDemoPumpController::DoSetDensityFactor()
{
    PumpLockGuard lock(*this);
    DensityFactor = NewDensityFactor;
}

void TDemoPumpController::CounterRead()
{
    if (State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    if (CounterState == pcsReady) return;
    const std::int64_t now = NowMs();
    if (CounterReadTime == 0) {
        CounterReadTime = now + 1000;
        return;
    }
    if (now < CounterReadTime) return;
    const std::int64_t sum = DemoTotaliser + CounterOffset;
    Totaliser = sum < 0 ? DemoTotaliser + CounterModulus + CounterOffset : sum % CounterModulus;
    CounterState = pcsReady;
    CounterReadTime = 0;
}

void TDemoPumpController::SetCounterValue(std::int64_t value)
{
    PumpLockGuard lock(*this);
    ClearCounterRequest();
    DemoTotaliser = value;
    PublishStatus();
}

}  // namespace pumps

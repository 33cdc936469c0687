// The type 8 driver and its one-side controller; see the header.
#include "devices/pumps/drivers/nirt/nirt_controller.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::nirt {

namespace {

constexpr const char* kLogTag = "NR";
constexpr std::uint32_t kBaseCapabilities = 0x87D;
constexpr std::uint32_t kCapQuantumBits = 0x011;
constexpr int kReopenAtErrors = 5;
constexpr int kLinkLostFromErrors = 10;
constexpr int kCounterGiveUpErrors = 10;
constexpr std::int32_t kSetCounterRetryMs = 100;
constexpr int kSetCounterTries = 3;
constexpr std::uint8_t kErrNoVersion = 0xF3;
constexpr std::int32_t kLargeDoseQuantum = 10000;

std::unique_ptr<TPumpDriver> CreateNirt(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TNirtPumpDriver>(port, params);
}

std::string Hex2(int value)
{
    return rtl::Format("%.2X", {value & 0xFF});
}

// The integer of a key; a value that does not convert raises the
// conversion error.
std::int32_t IntKey(const TPumpDriver& driver, const char* key, std::int32_t defaultValue)
{
    if (!driver.HasParam(key)) return defaultValue;
    return rtl::StrToInt(driver.GetParam(key, ""));
}

}  // namespace

const PumpDriverClass kNirtPumpDriverClass{"TNirtPumpDriver", &CreateNirt};

// ---- Driver ----

TNirtPumpDriver::TNirtPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
        com->SetBaudRate(9600);
        com->SetParity(core::kParityNone);
        com->SetDataBits(8);
        com->SetStopBits(core::kStopBitsOne);
        com->SetHasMirror(!HasParam("nm"));
        serial::SetComPortParamsStr(*com, GetParamsText(), false);
    }
    LargeDoseMode = HasParam("psd");
    if (LargeDoseMode) {
        MaxDose = kLargeDoseMax;
    } else if (HasParam("md")) {
        MaxDose = static_cast<std::int64_t>(IntKey(*this, "md", 0)) * 1000;
        MaxDoseGiven = true;
    } else if (HasParam("ldf")) {
        MaxDose = kLongFramesMax;
        MaxDoseGiven = true;
    }
    MinShortfall = IntKey(*this, "mu", 10);
    MinOverflow = IntKey(*this, "mo", 10);
}

const PumpDriverClass& TNirtPumpDriver::Class() const
{
    return kNirtPumpDriverClass;
}

void TNirtPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

std::unique_ptr<TNirtPumpController> TNirtPumpDriver::NewController()
{
    return std::make_unique<TNirtPumpController>(this);
}

TPumpControllerLocal* TNirtPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    PumpControllerDesc copy = desc;
    copy.address = desc.address % 100;
    auto controller = NewController();
    controller->Setup(copy);
    return AddController(std::move(controller));
}

// ---- Controller ----

TNirtPumpController::TNirtPumpController(TNirtPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
    StartFrame = std::make_unique<TStartRequestFrame>();
    CostFrame = std::make_unique<TStartByCostRequestFrame>();
}

TNirtPumpController::~TNirtPumpController() = default;

core::TComPort& TNirtPumpController::ComPort() const
{
    auto* com = dynamic_cast<core::TComPort*>(GetPort());
    if (com == nullptr) core::Raise(core::EDriverError("Порт не является COM-портом", core::kDrvErrUnsupported));
    return *com;
}

void TNirtPumpController::Setup(const PumpControllerDesc& desc)
{
    TPumpControllerLocal::Init(desc);
    AddressByte = static_cast<std::uint8_t>(desc.address);
    TNirtPumpDriver& d = *driver_;
    Capabilities = kBaseCapabilities;
    LargeDoseMode = d.LargeDoseMode;
    AutoGoAhead = d.HasParam("afo");
    if (d.HasParam("g4")) {
        MlCounters = true;
        Capabilities |= kCapMoneyDose;
        if (d.HasParam("csc")) Capabilities |= kCapTotaliserSettable;
    }
    if (d.HasParam("nc")) Capabilities &= ~(kCapTotaliserReadable | kCapTotaliserSettable);
    if (LargeDoseMode) {
        Capabilities &= ~kCapQuantumBits;
        DoseQuantum = kLargeDoseQuantum;
    }
    Correction = IntKey(d, "cc", 0);
    DoseMultiplier = IntKey(d, "dm", 1);
    if (d.HasParam("pm")) PriceMultiplier = rtl::StrToCurr(d.GetParam("pm", ""));
    if (d.HasParam("pd")) PriceDivisor = rtl::StrToCurr(d.GetParam("pd", ""));
    // A zero divisor or multiplier would make every device price a division
    // by zero or nothing at all.
    if (PriceMultiplier <= Currency() || PriceDivisor <= Currency() || DoseMultiplier <= 0)
        core::Raise(rtl::EConvertError("pm, pd and dm must be positive"));
    NozzleBitInverted = d.HasParam("in") ? kStatusNozzleUp : 0;
    NoTemperature = !d.HasParam("ts");
    MinDose = IntKey(d, "msd", -1);
    MinRestDose = IntKey(d, "mrd", -1);
    for (TNirtFrame* f : {static_cast<TNirtFrame*>(StartFrame.get()), static_cast<TNirtFrame*>(CostFrame.get()),
                          static_cast<TNirtFrame*>(&ConfirmFrame), static_cast<TNirtFrame*>(&ResumeFrame)}) {
        f->SetAddress(AddressByte);
    }
    SetStartFramePrices();
}

Millilitres TNirtPumpController::GetMinDose()
{
    return MinDose > 0 ? Millilitres(MinDose) : TPumpControllerLocal::GetMinDose();
}

Millilitres TNirtPumpController::GetMinRestDose()
{
    return MinRestDose > 0 ? Millilitres(MinRestDose) : TPumpControllerLocal::GetMinRestDose();
}

int TNirtPumpController::QuantumForCode(int code) const
{
    switch (code) {
    case 0: return 10;
    case 1: return 20;
    case 2: return 50;
    case 3: return 100;
    default: return 1000;
    }
}

Currency TNirtPumpController::DevicePrice(Currency price) const
{
    const long double raw = static_cast<long double>(price.Raw()) * PriceMultiplier.Raw() / PriceDivisor.Raw();
    return Currency::FromRaw(rtl::RoundToInt64(raw, rtl::Rounding::HalfAwayFromZero));
}

bool TNirtPumpController::SetStartFramePrices()
{
    const Currency price = DevicePrice(Shared()->Price);
    try {
        StartFrame->SetPrice(price);
        CostFrame->SetPrice(price);
        return true;
    } catch (const core::EDriverError& e) {
        LogError(e);
        return false;
    }
}

bool TNirtPumpController::StartPriceFits()
{
    if (SetStartFramePrices()) return true;
    const Currency price = DevicePrice(Shared()->Price);
    SetState(psStoppedDueError);
    SetErrorText(rtl::Format("Цена вне допустимых пределов: %s", {rtl::FormatFloat("0.00", price.ToDouble())}));
    return false;
}

void TNirtPumpController::SwitchLongFrames(bool on)
{
    if (on == LongFrames) return;
    LongFrames = on;
    if (on) {
        StartFrame = std::make_unique<TSetLongDozeRequestFrame>();
        CostFrame = std::make_unique<TSetLongCostRequestFrame>();
        StatusCommand = kCmdLongStatus;
    } else {
        StartFrame = std::make_unique<TStartRequestFrame>();
        CostFrame = std::make_unique<TStartByCostRequestFrame>();
        StatusCommand = kCmdStatus;
    }
    StartFrame->SetAddress(AddressByte);
    CostFrame->SetAddress(AddressByte);
    SetStartFramePrices();
}

void TNirtPumpController::LogText(int level, const std::string& text)
{
    if (!core::WillLog(level)) return;
    core::Log(level, kLogTag, rtl::Format("%d: %s", {Address(), text}));
}

void TNirtPumpController::LogError(const std::exception& e)
{
    LogText(core::kLogLevelLog, e.what());
}

void TNirtPumpController::Exchange(TNirtFrame& request, bool takeAccess)
{
    request.SetAddress(AddressByte);
    core::TComPort& port = ComPort();
    const auto dump = [](const TNirtFrame& f, const char* direction) {
        if (!core::WillLog(core::kLogLevelExtraLog)) return;
        std::string text = rtl::Format("%.2X: %s%.2X,%d", {int(f.GetAddress()), direction, int(f.GetCommand()), f.GetDataLength()});
        const std::string data = f.DataHex(0);
        if (!data.empty()) text += " " + data;
        core::Log(core::kLogLevelExtraLog, kLogTag, text);
    };
    if (takeAccess) port.AcquireAccess(true);
    try {
        dump(request, ">>");
        ExchangeFrame(port, driver_->PortHasMirror(), request, Answer);
        dump(Answer, "<<");
    } catch (...) {
        if (takeAccess) port.ReleaseAccess();
        throw;
    }
    if (takeAccess) port.ReleaseAccess();
}

void TNirtPumpController::SendSimple(std::uint8_t command, bool takeAccess)
{
    TSimpleFrame frame(command);
    Exchange(frame, takeAccess);
}

void TNirtPumpController::ApplyQuantum(int quantum)
{
    DoseQuantum = quantum;
    if (DoseQuantum < 1000) Capabilities |= kCapQuantumBits;
    else Capabilities &= ~kCapQuantumBits;
}

void TNirtPumpController::Initialise()
{
    TGetParamFrame version(0);
    Exchange(version, false);
    int number = 0;
    if (Answer.GetCommand() == kAnsParam && Answer.GetDataLength() >= 2) {
        number = Answer.GetDataByteAt(1);
    } else if (Answer.GetCommand() == kAnsError && Answer.GetDataLength() >= 1) {
        const int code = Answer.GetDataByteAt(0);
        if (code != kErrNoVersion) {
            SetErrorText("NR-" + Hex2(code));
            LogText(core::kLogLevelLog, "ошибка получения версии");
            core::Raise(core::EDriverError("ошибка получения версии: NR-" + Hex2(code), core::kDrvErrBadData));
        }
    } else {
        SetErrorText("NR-GP");
        LogText(core::kLogLevelLog, "неправильный ответ при получении версии");
        core::Raise(core::EDriverError("неправильный ответ при получении версии", core::kDrvErrBadData));
    }
    if (number >= 0xC0) {
        MlCounters = true;
        Capabilities |= kCapMoneyDose;
        if (driver_->HasParam("csc")) Capabilities |= kCapTotaliserSettable;
    }
    if (LargeDoseMode) {
        // Read again at the next poll: the device's quantum does not apply.
        DoseQuantum = kLargeDoseQuantum;
        return;
    }
    TGetParamFrame quantum(3);
    Exchange(quantum, false);
    if (Answer.GetCommand() == kAnsParam && Answer.GetDataLength() >= 2) {
        ApplyQuantum(QuantumForCode(Answer.GetDataByteAt(1)) * DoseMultiplier);
    } else {
        const bool error = Answer.GetCommand() == kAnsError && Answer.GetDataLength() >= 1;
        SetErrorText(error ? "NR-" + Hex2(Answer.GetDataByteAt(0)) : std::string("NR-??"));
        SetState(psError);
        core::Raise(core::EDriverError("ошибка получения дискретности дозы", core::kDrvErrBadData));
    }
    Initialised = true;
}

bool TNirtPumpController::IsFuelingState(std::uint8_t state)
{
    return state == psOutput || (state >= psStarting && state <= psOverflow);
}

int TNirtPumpController::QueryStatus()
{
    TSimpleFrame status(StatusCommand);
    Exchange(status, false);
    SetErrorCount(0);
    Response = ResponseFrameFor(Answer);
    const std::uint8_t s = Response->StatusByte();
    NozzlePosition = (s & kStatusNozzleUp) != NozzleBitInverted ? nsUp : nsDown;
    const int result = StatusResult(*Response, s, !LargeDoseMode);
    if (IsDoseAnswer(*Response) && LargeDoseMode && (s & kStatusBeyondOrder)) NozzlePosition = nsMustDown;
    if (State == psLinkLoss) LinkRestored();
    if (Response->Command() == kAnsError) {
        SetState(IsFuelingState(State) ? psStoppedDueError : psError);
        SetErrorText("NR-" + Hex2(static_cast<const TErrorResponseFrame&>(*Response).ErrorCode()));
    }
    return result;
}

std::int64_t TNirtPumpController::CheckedVolume(std::int64_t ml)
{
    if (ml > kMaxReportedVolumeMl)
        core::Raise(core::EDriverError(rtl::Format("Объём вне допустимых пределов: %d", {ml}), core::kDrvErrBadData));
    return ml;
}

std::int64_t TNirtPumpController::ResponseVolume(const TDozeResponseFrame& answer) const
{
    const std::int64_t raw = answer.GetDose();
    if (!LargeDoseMode) return CheckedVolume(raw * DoseMultiplier);
    std::int64_t v = raw * 1000;
    if (Correction != 0) {
        const std::int64_t corrected = v + Correction * v / 1000;
        const std::int64_t q = DoseQuantum;
        v = (corrected + q / 2) / q * q;
        if (v == Dose + q || v == Dose - q) v = Dose;
    }
    return CheckedVolume(v);
}

std::int64_t TNirtPumpController::SafeResponseVolume(const TDozeResponseFrame& answer) const
{
    try {
        return ResponseVolume(answer);
    } catch (const core::EDriverError&) {
        return -1;
    }
}

std::int64_t TNirtPumpController::CorrectedDose(std::int64_t dose) const
{
    const std::int64_t q = DoseQuantum > 0 ? DoseQuantum : 1;
    return (dose - dose * Correction / 1000) / q * q;
}

void TNirtPumpController::Confirm(const TDozeResponseFrame& answer)
{
    LogText(core::kLogLevelLog, rtl::Format("confirming %d", {SafeResponseVolume(answer)}));
    ConfirmFrame.SetTransNo(answer.TransNo());
    Exchange(ConfirmFrame, false);
}

void TNirtPumpController::SendStop()
{
    LogText(core::kLogLevelLog, "stopping");
    SendSimple(kCmdStop);
}

void TNirtPumpController::SendStart()
{
    if (!StartPriceFits()) return;
    if (Limited && ByMoney) {
        const long double raw = static_cast<long double>(DoseAmount.Raw()) * PriceMultiplier.Raw() / PriceDivisor.Raw();
        CostFrame->SetAmount(Currency::FromRaw(rtl::RoundToInt64(raw, rtl::Rounding::HalfAwayFromZero)));
        LogText(core::kLogLevelLog, rtl::Format("starting by cost: %0.2f", {CostFrame->GetAmount().ToDouble()}));
        Exchange(*CostFrame, false);
        return;
    }
    if (Limited) {
        if (LargeDoseMode) {
            if (NozzlePosition != nsUp) return;
            StartFrame->SetDose(CorrectedDose(Dose) / 1000);
        } else {
            StartFrame->SetDose(Dose / DoseMultiplier);
        }
        LogText(core::kLogLevelLog, rtl::Format("starting %d", {StartFrame->GetDose()}));
        Exchange(*StartFrame, false);
        return;
    }
    std::int64_t limit = driver_->MaxDose;
    if (Dose != 0 && Dose <= limit) limit = Dose;
    StartFrame->SetDose(LargeDoseMode ? CorrectedDose(limit) / 1000 : limit);
    LogText(core::kLogLevelLog, "starting to full can");
    Exchange(*StartFrame, false);
}

void TNirtPumpController::NoteFailure(const std::exception& e)
{
    LogError(e);
    Initialised = false;
    const int count = GetErrorCount() + 1;
    SetErrorCount(count);
    if (count == kReopenAtErrors) {
        try {
            ComPort().Reopen();
        } catch (const std::exception& reopen) {
            LogError(reopen);
        }
    }
    if (count >= kLinkLostFromErrors) NoteLinkLost();
}

void TNirtPumpController::PollDevice()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        if (!Initialised) Initialise();
        const int result = QueryStatus();
        if (IsDoseAnswer(*Response) && State != psError && State != psStoppedDueError) {
            try {
                ResponseVolume(static_cast<const TDozeResponseFrame&>(*Response));
            } catch (const core::EDriverError&) {
                LogText(core::kLogLevelDefault, "ПРИШЛИ НЕВЕРНЫЕ ДАННЫЕ ПО ДОЗЕ. СОДЕРЖИМОЕ ФРЕЙМА: " + Answer.LogStr());
                if (result == 2 || result == 3 || result == 6 || result == 7) SendStop();
                SetState(IsFuelingState(State) ? psStoppedDueError : psError);
                SetErrorText("NR-ID");
            }
        }
        if (core::WillLog(core::kLogLevelLog)) {
            std::string text = rtl::Format("state %d (%s", {result, std::string(PumpStateName(State))});
            if (State == psError || State == psStoppedDueError) text += ": " + GetErrorText();
            LogText(core::kLogLevelLog, text + ")");
        }
        if (State == psError || State == psStoppedDueError) {
            if (IsDoseAnswer(*Response)) {
                const auto& dose = static_cast<const TDozeResponseFrame&>(*Response);
                if (result == 1 || result == 4 || result == 5 || result == kResultFinished || result == kResultOverflow ||
                    result == kResultFault) {
                    Confirm(dose);
                }
            }
        } else {
            Act(result);
        }
    } catch (const std::exception& e) {
        NoteFailure(e);
    }
    port->ReleaseAccess();
}

void TNirtPumpController::Act(int result)
{
    const TDozeResponseFrame* dose = IsDoseAnswer(*Response) ? static_cast<const TDozeResponseFrame*>(Response.get()) : nullptr;
    const bool resetting = State == psNoLink || State == psResetting;
    switch (result) {
    case 0:
        if (resetting) SetState(ProductInput ? psInputProduct : psIdle);
        else if (State == psStopping || State == psPausing || State == psOutput || State == psResuming) {
            SetState(psStopped);
            if (!Limited) SetState(psOutputComplete);
        } else if (State == psStarting) {
            SendStart();
        } else if (State == psOutputComplete && ParamJob) {
            SetState(psIdle);
            ParamJob = false;
            ForgetTemperatureAndFlow();
        }
        break;
    case 1:
    case 4:
    case 5:
        if (ParamJob) ReadTemperatureAndFlow();
        if (resetting) {
            if (dose != nullptr) Confirm(*dose);
            break;
        }
        if (dose != nullptr) {
            const std::int64_t v = ResponseVolume(*dose);
            if (State == psPendingOverflow || State == psOverflow) OverflowVolume = static_cast<std::int32_t>(v - Dose);
            else Dispensed = static_cast<std::int32_t>(v);
        }
        if (State == psResuming) {
            ResumeFrame.SetTransNo(dose != nullptr ? dose->TransNo() : 0);
            Exchange(ResumeFrame, false);
            break;
        }
        SetState(psPaused);
        if (result == 4) SubState = 1;
        if (!Limited) {
            SetState(psOutputComplete);
            if (dose != nullptr) Confirm(*dose);
        }
        break;
    case 2:
        if (resetting || State == psStopping || State == psPausing) SendStop();
        else if (LargeDoseMode || AutoGoAhead) SendSimple(kCmdGoAhead);
        break;
    case 3:
    case 6:
    case 7:
        if (dose != nullptr) Dispensed = static_cast<std::int32_t>(ResponseVolume(*dose));
        if (ParamJob) ReadTemperatureAndFlow();
        if (State == psStopping || State == psPausing || State == psResetting) {
            SendStop();
        } else if (result == 6) {
            SetState(psStarting);
            SubState = 2;
        } else {
            SetState(psOutput);
            if (result == 7) SubState = 1;
        }
        break;
    case kResultFinished:
    case kResultFault: {
        const std::int64_t v = ResponseVolume(*dose);
        Dispensed = static_cast<std::int32_t>(v);
        if (ParamJob) ReadTemperatureAndFlow();
        LogText(core::kLogLevelLog, rtl::Format("sold doze: %d, corrected doze: %d", {dose->GetDose(), Dispensed / 1000}));
        if (!resetting) {
            if (result == kResultFault) {
                SetState(psStoppedDueError);
                SetErrorText("NR-PD");
            } else if (Limited) {
                const std::int64_t slack = std::max<std::int64_t>(driver_->MinShortfall, DoseQuantum);
                SetState(slack + Dispensed < Dose ? psStopped : psOutputComplete);
            } else {
                SetState(psOutputComplete);
            }
        }
        if (!ParamJob) Confirm(*dose);
        break;
    }
    case kResultOverflow: {
        ParamJob = false;
        ForgetTemperatureAndFlow();
        const std::int64_t v = ResponseVolume(*dose);
        if (resetting && dose->TransNo() == LastOverflowTransaction) {
            Confirm(*dose);
            OverflowVolume = static_cast<std::int32_t>(v);
            break;
        }
        LastOverflowTransaction = dose->TransNo();
        switch (State) {
        case psOutput: case psStarting: case psStopping: case psStopped: case psOutputComplete: case psPaused:
        case psPausing:
            if (Limited) {
                SetState(psPendingOverflow);
                OverflowVolume = static_cast<std::int32_t>(v);
            } else {
                Dispensed = static_cast<std::int32_t>(v + Dose);
            }
            break;
        case psPendingOverflow:
        case psOverflow: OverflowVolume = static_cast<std::int32_t>(v); break;
        default:
            NextTransaction();
            SetState(psOverflow);
            Limited = false;
            OverflowVolume = static_cast<std::int32_t>(v);
            break;
        }
        break;
    }
    case kResultOrder: SendSimple(kCmdRefuse); break;
    default: break;
    }
}

void TNirtPumpController::DoPause()
{
    SetState(psPausing);
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        SendStop();
        SetErrorCount(0);
    } catch (const std::exception& e) {
        NoteFailure(e);
    }
    port->ReleaseAccess();
}

void TNirtPumpController::DoForceOutput()
{
    try {
        SendSimple(kCmdGoAhead, true);
    } catch (const core::EDriverError& e) {
        LogError(e);
    }
}

void TNirtPumpController::DoSetPrice()
{
    TPumpControllerLocal::DoSetPrice();
    SetStartFramePrices();
    Shared()->PriceSent = true;
}

void TNirtPumpController::DoSetCounter()
{
    CounterState = pcsUninitialized;
    const std::int64_t value = Shared()->CounterValue.Count();
    std::unique_ptr<TSetCounterFrame> frame;
    try {
        if (MlCounters) {
            frame = std::make_unique<TSetMlCounterFrame>();
            frame->SetCounter(value);
        } else {
            frame = std::make_unique<TSetCounterFrame>();
            frame->SetCounter(LargeDoseMode ? value / 10 : value);
        }
    } catch (const core::EDriverError& e) {
        LogError(e);
        return;
    }
    for (int attempt = 1; attempt <= kSetCounterTries; ++attempt) {
        try {
            Exchange(*frame, true);
            return;
        } catch (const core::EDriverError& e) {
            if (attempt == kSetCounterTries) LogError(e);
            else CurrentLineTiming().SleepMs(kSetCounterRetryMs);
        }
    }
}

void TNirtPumpController::CounterRead()
{
    if (!(Capabilities & kCapTotaliserReadable) || State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    try {
        TSimpleFrame request(kCmdCounter);
        Exchange(request, true);
        if (Answer.GetCommand() != kAnsCounter || Answer.GetDataLength() < (MlCounters ? 5 : 3)) {
            CounterState = pcsUnavailable;
            return;
        }
        if (MlCounters) Totaliser = static_cast<std::int64_t>(Answer.GetDataBCD64(0, 5)) * 10;
        else Totaliser = static_cast<std::int64_t>(Answer.GetDataBCD(0, 3)) * 1000 * (LargeDoseMode ? 10 : DoseMultiplier);
        CounterState = pcsReady;
    } catch (const serial::EBadBcdData& e) {
        LogError(e);
        CounterState = pcsUnavailable;
    } catch (const core::EDriverError& e) {
        LogError(e);
        const int count = GetErrorCount() + 1;
        SetErrorCount(count);
        if (count > kCounterGiveUpErrors) {
            NoteLinkLost();
            CounterState = pcsUnavailable;
        }
    }
}

}  // namespace pumps::nirt

namespace pumps::nirt {

namespace {

constexpr std::uint8_t kErrNoSensor = 0xFE;

std::int32_t DeviceError(const TNirtFrame& answer)
{
    return answer.GetDataLength() >= 1 ? answer.GetDataByteAt(0) : -2;
}

template <typename T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The record is little-endian on every host.
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T>
T Take(const std::string& in, std::size_t at)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, in.data() + at, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

constexpr std::size_t kTemperatureAndFlowBytes = 28;

}  // namespace

std::string TNirtTemperatureAndFlow::Encode() const
{
    std::string out;
    Put<std::int32_t>(out, 0);
    Put<std::int32_t>(out, 0);
    Put(out, TemperatureResult);
    Put(out, Temperature);
    Put(out, FlowResult);
    Put(out, Flow);
    return out;
}

bool TNirtTemperatureAndFlow::Decode(const std::string& bytes, TNirtTemperatureAndFlow& out)
{
    if (bytes.size() != kTemperatureAndFlowBytes) return false;
    out.TemperatureResult = Take<std::int32_t>(bytes, 8);
    out.Temperature = Take<double>(bytes, 12);
    out.FlowResult = Take<std::int32_t>(bytes, 20);
    out.Flow = Take<std::uint32_t>(bytes, 24);
    return true;
}

void TNirtPumpController::ForgetTemperatureAndFlow()
{
    auto s = Shared();
    tempFlowStatus_ = -1;
}

void TNirtPumpController::ReadTemperatureAndFlow()
{
    TNirtTemperatureAndFlow reading;
    try {
        TSimpleFrame temperature(kCmdTemperature);
        Exchange(temperature, false);
        if (Answer.GetCommand() == kAnsTemperature) {
            reading.Temperature = TemperatureFromAnswer(Answer);
            reading.TemperatureResult = 0;
            LogText(core::kLogLevelLog, "Температура: " + rtl::FormatFloat("0.##", reading.Temperature));
        } else if (Answer.GetCommand() == kAnsError) {
            reading.TemperatureResult = DeviceError(Answer);
            LogText(core::kLogLevelLog, rtl::Format("Ошибка %d при получении температуры", {reading.TemperatureResult}));
        }
        TGetParamFrame flow(kParamFlow);
        Exchange(flow, false);
        if (Answer.GetCommand() == kAnsParam && Answer.GetDataLength() >= 5) {
            reading.Flow = Answer.GetDataDWordAt(1);
            reading.FlowResult = 0;
            LogText(core::kLogLevelLog, rtl::Format("Расход: %u", {reading.Flow}));
        } else if (Answer.GetCommand() == kAnsError) {
            reading.FlowResult = DeviceError(Answer);
            LogText(core::kLogLevelLog, rtl::Format("Ошибка %d при получении расхода", {reading.FlowResult}));
        }
    } catch (const std::exception& e) {
        LogError(e);
        ForgetTemperatureAndFlow();
        return;
    }
    auto s = Shared();
    tempFlow_ = reading;
    tempFlowStatus_ = 0;
}

std::int32_t TNirtPumpController::QueryData(std::int32_t kind, std::string& buffer)
{
    if (kind != 1) return -1;
    auto s = Shared();
    if (tempFlowStatus_ == 0) buffer = tempFlow_.Encode();
    return tempFlowStatus_;
}

bool TNirtPumpController::GetTemperature(double& value)
{
    if (NoTemperature) return false;
    TNirtTemperature reading;
    const std::int32_t result = CustomRequest(kCustomReadTemperature, &reading);
    if (result != 0) {
        LogText(core::kLogLevelLog, rtl::Format("*** НЕ УДАЛОСЬ ПОЛУЧИТЬ ТЕМПЕРАТУРУ, КОД: %d", {result}));
        return false;
    }
    value = reading.Value;
    LogText(core::kLogLevelLog, "Получена температура: " + rtl::FormatFloat("0.##", value));
    return true;
}

std::int32_t TNirtPumpController::DoCustomRequest()
{
    TCustomRequestData* data = TakenCustom().data;
    try {
        switch (TakenCustom().code) {
        case kCustomStartWithParams:
            if (auto* r = dynamic_cast<TNirtStartWithParams*>(data)) return StartWithParams(*r);
            return -1;
        case kCustomConfirmWithStamp: {
            auto* r = dynamic_cast<TNirtConfirmWithStamp*>(data);
            if (data != nullptr && r == nullptr) return -1;
            return ConfirmWithStamp(r);
        }
        case kCustomReadParam:
            if (auto* r = dynamic_cast<TNirtParam*>(data)) return ReadParam(*r);
            return -1;
        case kCustomWriteParam:
            if (auto* r = dynamic_cast<TNirtParam*>(data)) return WriteParam(*r);
            return -1;
        case kCustomReadTemperature:
            if (auto* r = dynamic_cast<TNirtTemperature*>(data)) return ReadTemperature(*r);
            return -1;
        case kCustomSetTotaliser:
            if (auto* r = dynamic_cast<TNirtSetTotaliser*>(data)) return SetTotaliser(*r);
            return -1;
        default: return -1;
        }
    } catch (const std::exception& e) {
        // A failed line or a value the frame cannot carry.
        LogError(e);
        return -1;
    }
}

std::int32_t TNirtPumpController::StartWithParams(const TNirtStartWithParams& r)
{
    TNirtFrame frame = StartWithParamsFrame(LongFrames, r.VolumeMl, r.Number4, r.Number6);
    Exchange(frame, true);
    switch (Answer.GetCommand()) {
    case kAnsDose:
    case kAnsLongDose:
        SetState(psStarting);
        Limited = false;
        ParamJob = true;
        return 0;
    case kAnsError: return DeviceError(Answer);
    default: return -2;
    }
}

std::int32_t TNirtPumpController::ConfirmWithStamp(const TNirtConfirmWithStamp* r)
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    std::int32_t result = -2;
    try {
        QueryStatus();
        if (IsDoseAnswer(*Response)) {
            const auto transNo = static_cast<const TDozeResponseFrame&>(*Response).TransNo();
            if (r != nullptr && r->VolumeMl != 0) {
                const rtl::DateParts d = rtl::DecodeDate(r->DateTime);
                const rtl::TimeParts t = rtl::DecodeTime(r->DateTime);
                TNirtFrame frame = ConfirmWithStampFrame(LongFrames, r->VolumeMl, transNo,
                                                         PackDateTime(d.year, d.month, d.day, t.hour, t.minute, t.second));
                Exchange(frame, false);
            } else {
                ConfirmFrame.SetTransNo(transNo);
                Exchange(ConfirmFrame, false);
            }
            if (Answer.GetCommand() == kAnsStatus) result = 0;
            else if (Answer.GetCommand() == kAnsError) result = DeviceError(Answer);
        }
    } catch (...) {
        port->ReleaseAccess();
        throw;
    }
    port->ReleaseAccess();
    return result;
}

std::int32_t TNirtPumpController::ReadParam(TNirtParam& r)
{
    const auto number = static_cast<std::uint8_t>(r.Number);
    TGetParamFrame frame(number);
    Exchange(frame, true);
    if (Answer.GetCommand() == kAnsParam && Answer.GetDataLength() >= 1) {
        const int answered = Answer.GetDataByteAt(0);
        if (answered != number) {
            LogText(core::kLogLevelLog,
                    rtl::Format("Неправильный номер параметра в ответе: ожидался %d, получен %d", {int(number), answered}));
            return -3;
        }
        r.Value.clear();
        for (int i = 1; i < Answer.GetDataLength(); ++i) r.Value += static_cast<char>(Answer.GetDataByteAt(i));
        return 0;
    }
    if (Answer.GetCommand() == kAnsError) return DeviceError(Answer);
    return -2;
}

std::int32_t TNirtPumpController::WriteParam(const TNirtParam& r)
{
    TNirtFrame frame = SetParamFrame(static_cast<std::uint8_t>(r.Number), r.Value);
    Exchange(frame, true);
    if (Answer.GetCommand() == kAnsParam) return 0;
    if (Answer.GetCommand() == kAnsError) return DeviceError(Answer);
    return -2;
}

std::int32_t TNirtPumpController::ReadTemperature(TNirtTemperature& r)
{
    TSimpleFrame frame(kCmdTemperature);
    Exchange(frame, true);
    if (Answer.GetCommand() == kAnsTemperature) {
        r.Value = TemperatureFromAnswer(Answer);
        LogText(core::kLogLevelLog, "Температура: " + rtl::FormatFloat("0.##", r.Value));
        return 0;
    }
    if (Answer.GetCommand() == kAnsError) {
        const std::int32_t code = DeviceError(Answer);
        if (code == kErrNoSensor) NoTemperature = true;
        LogText(core::kLogLevelLog, rtl::Format("Ошибка %d при получении температуры", {code}));
    }
    return -2;
}

std::int32_t TNirtPumpController::SetTotaliser(TNirtSetTotaliser& r)
{
    try {
        TNirtFrame frame = SetAndReportCounterFrame(r.TotaliserMl, r.Word);
        const std::uint64_t written = frame.GetDataBCD64(0, 5);
        Exchange(frame, true);
        const std::uint8_t command = Answer.GetCommand();
        if (command == kAnsCounter && Answer.GetDataLength() >= 5) {
            const std::uint64_t read = Answer.GetDataBCD64(0, 5);
            if (read != written)
                throw core::EDriverError(rtl::Format("Считанное значение (%d) не совпадает с записанным (%d)",
                                                     {static_cast<std::int64_t>(read % 1000000),
                                                      static_cast<std::int64_t>(written % 1000000)}),
                                         core::kDrvErrBadData);
            return 0;
        }
        if (command == kAnsError && DeviceError(Answer) == kErrNoSensor) {
            // An older device: the plain totaliser command, with the value
            // in place for the time of it.
            Millilitres saved;
            {
                auto s = Shared();
                saved = s->CounterValue;
                s->CounterValue = Millilitres(r.TotaliserMl);
            }
            DoSetCounter();
            Shared()->CounterValue = saved;
            return 0;
        }
        if (command == kAnsError)
            throw core::EDriverError(rtl::Format("Ошибка NR-%.2x", {DeviceError(Answer)}), core::kDrvErrBadData);
        throw core::EDriverError(rtl::Format("Неправильный код отклика (%.2x)", {int(command)}), core::kDrvErrBadData);
    } catch (const std::exception& e) {
        r.Error = e.what();
        return 1;
    }
}

}  // namespace pumps::nirt

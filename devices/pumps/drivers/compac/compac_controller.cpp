// The Compac CNG driver and controller; see the header.
#include "devices/pumps/drivers/compac/compac_controller.h"

#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::compac {
namespace {

constexpr const char* kLogTag = "CNG";
constexpr std::uint32_t kCapabilities = 0x3A631;
constexpr std::int32_t kCharTimeoutMs = 50;
constexpr std::int64_t kNoPresetGrams = 1073741820;
constexpr std::int64_t kMoneyPresetGrams = 40000;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TCompacCNGPumpDriver>(port, params);
}

bool Among(std::uint8_t state, std::initializer_list<std::uint8_t> states)
{
    for (std::uint8_t s : states)
        if (s == state) return true;
    return false;
}

std::int64_t Pow10(int n)
{
    std::int64_t v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

}  // namespace

const PumpDriverClass kCompacCNGPumpDriverClass{"TCompacCNGPumpDriver", &Create};

// ---- Driver ----

TCompacCNGPumpDriver::TCompacCNGPumpDriver(core::TComChannel* port, const std::string& params)
    : TPumpDriver(port, params)
{
    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
        com->SetBaudRate(2400);
        com->SetParity(core::kParityEven);
        com->SetDataBits(7);
        com->SetStopBits(core::kStopBitsOne);
        com->SetHasMirror(false);
        com->SetOwnerDriver(this);
        serial::SetComPortParamsStr(*com, GetParamsText(), false);
    }
}

const PumpDriverClass& TCompacCNGPumpDriver::Class() const { return kCompacCNGPumpDriverClass; }

void TCompacCNGPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TCompacCNGPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    if (desc.address < 0 || desc.address > kMaxAddress)
        core::Raise(
            core::EDriverError(rtl::Format("Адрес вне допустимых пределов: %d", {desc.address}), core::kDrvErrBadData));
    auto controller = std::make_unique<TCompacCNGPumpController>(this);
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    controller->PriceDecimals = core::ucy::CurrencyDecimals();
    controller->ReplyTimeout = GetIntParam("to", 300);
    controller->OverflowMargin = GetIntParam("mo", 10);
    controller->Value1Digits = 1;
    controller->Value1Unit = "кг/мин";
    controller->Value2Digits = 0;
    controller->Value2Unit = "кПа";
    return AddController(std::move(controller));
}

// ---- Controller ----

// The port's access lock, taken on the outermost call only.
class TCompacCNGPumpController::Access {
public:
    explicit Access(TCompacCNGPumpController& c) : c_(c)
    {
        if (c_.AccessDepth++ == 0) {
            try {
                c_.GetPort()->AcquireAccess(true);
            } catch (...) {
                --c_.AccessDepth;
                throw;
            }
        }
    }
    ~Access()
    {
        if (--c_.AccessDepth == 0) c_.GetPort()->ReleaseAccess();
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

private:
    TCompacCNGPumpController& c_;
};

TCompacCNGPumpController::TCompacCNGPumpController(TCompacCNGPumpDriver* driver) : TPumpControllerLocal(driver) {}

void TCompacCNGPumpController::LogText(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%d(%d).%d: ", {0, Address(), Nozzle()}) + text);
}

void TCompacCNGPumpController::LogState(const char* arrow)
{
    if (State == LoggedState) return;
    LoggedState = State;
    LogText(core::kLogLevelLog, rtl::Format("%s %s", {arrow, std::string(PumpStateName(State))}));
}

std::string TCompacCNGPumpController::NozzleData() const { return "H" + std::to_string(Nozzle()) + "%"; }

char TCompacCNGPumpController::Mode() const
{
    return CustomerStartEnabled && (!IsOutputLike(State) || !PresetActive) ? 'A' : 'H';
}

bool TCompacCNGPumpController::Transaction(char mode, char auth, char command, const std::string& data,
                                           TCompacAnswer& answer)
{
    Access access(*this);
    core::TComChannel& port = *GetPort();
    if (auto* com = dynamic_cast<core::TComPort*>(&port)) com->ClearInputBuffer();
    if (IsOutputLike(State) && auth == '3') LogText(core::kLogLevelLog, "lock-hold");
    const std::string request = Request(Address(), mode, auth, command, data);
    LogText(core::kLogLevelLog, "<< " + request.substr(0, request.size() - 2));
    port.Write(request.data(), static_cast<std::int32_t>(request.size()), -1);
    bool gotAny = false;
    const std::string message = ReadMessage(port, ReplyTimeout, kCharTimeoutMs, gotAny);
    if (gotAny) TimeoutCount = 0;
    if (message.empty()) {
        ++TimeoutCount;
        // Noise that never makes a message counts as a failed transaction
        // too, so that a babbling line still reaches the link loss.
        ++ErrorCount;
        core::Raise(core::EDriverError("таймаут приема данных", core::kDrvErrNoAnswer));
    }
    answer = TCompacAnswer();
    const AnswerFault fault = DecodeAnswer(message, Address(), answer);
    bool ok = fault == AnswerFault::None;
    if (!ok) {
        LogText(core::kLogLevelLog, FaultText(fault));
    } else {
        lastStatus_ = answer.Status;
        NozzlePosition = answer.NozzleStowed ? nsDown : nsUp;
        LogText(core::kLogLevelLog,
                rtl::Format(">> Hose:%d Idle:%d NozzleStowed:%d DisplayZeroed:%d Status:%s Data:%s",
                            {answer.Hose, int(answer.Idle), int(answer.NozzleStowed), int(answer.DisplayZeroed),
                             std::string(1, answer.Status), answer.Data}));
        ok = answer.Mode == mode && answer.Auth == auth;
    }
    if (ok)
        ErrorCount = 0;
    else
        ++ErrorCount;
    return ok;
}

bool TCompacCNGPumpController::SetDensity()
{
    const std::int64_t value = std::llround(Shared()->NewDensityFactor * 10000);
    if (value < 0 || value > 999999) {
        LogText(core::kLogLevelLog, rtl::Format("density factor %d does not fit", {value}));
        DensityPending = false;
        return false;
    }
    TCompacAnswer a;
    if (!Transaction('H', '3', 'Y', rtl::Format("y%.6d%%", {value}), a)) return false;
    DensityPending = false;
    if (Transaction('H', '3', 'y', NozzleData(), a)) DensityFactor = static_cast<double>(a.Number("y", 0)) / 10000;
    return true;
}

void TCompacCNGPumpController::DoSetDensityFactor()
{
    DensityPending = true;
    try {
        SetDensity();
    } catch (const core::EDriverError& e) {
        LogText(core::kLogLevelLog, e.what());
    }
}

bool TCompacCNGPumpController::StartUp()
{
    TCompacAnswer a;
    if (!Transaction('H', '3', 'o', "", a)) return false;
    PriceDecimals = PriceDecimalsFromFormat(a.Blocks.count("o") ? a.Blocks["o"] : std::string());
    if (!Transaction('H', '3', 'y', NozzleData(), a)) return false;
    DensityFactor = static_cast<double>(a.Number("y", 0)) / 10000;
    if (DensityPending && !SetDensity()) return false;
    if (lastStatus_ == '?') {
        if (!Transaction('H', '9', 'Q', "", a) || a.Status == '?') return false;
    }
    Initialised = true;
    return true;
}

bool TCompacCNGPumpController::SendPrice()
{
    const Currency price = Shared()->Price;
    const std::int64_t value = std::llround(price.ToDouble() * static_cast<double>(Pow10(PriceDecimals)));
    if (value >= 10000 || value < 0) {
        SetState(psError);
        SetErrorText("PC!");
        return false;
    }
    TCompacAnswer a;
    if (!Transaction('H', '3', 'C', "", a)) return false;
    if (a.Number("C", -1) != value) {
        if (!Transaction('H', '8', 'G', "G" + EncodeNumber(value, 3), a)) return false;
        if (a.Number("G", -1) != value) return false;
    }
    Shared()->PriceSent = true;
    return true;
}

bool TCompacCNGPumpController::SendPreset()
{
    PresetActive = Limited || (Dose > 0 && Dose < 999001);
    TCompacAnswer a;
    bool ok = false;
    if (PresetActive) {
        const double price = Shared()->Price.ToDouble();
        double money = 0;
        if (ByMoney) {
            money = DoseAmount.ToDouble();
            PresetQuantity = price > 0 ? static_cast<std::int64_t>(std::round(money / price * 100)) * 10 : 0;
        } else {
            PresetQuantity = Dose;
            money = static_cast<double>(Dose) / 1000 * price;
        }
        const auto whole = static_cast<std::int64_t>(money);
        // Three digits carry at most 999 whole units: a larger sum goes as
        // the quantity it stands for.
        const bool byMoney = whole < 1000 && (PresetQuantity <= kMoneyPresetGrams ||
                                              (ByMoney && money - static_cast<double>(whole) < price / 100));
        std::string data;
        char command = '$';
        std::string block = "$";
        std::int64_t expected = whole;
        if (byMoney) {
            data = "$" + EncodeNumber(whole, 2);
        } else {
            command = 'q';
            block = "l";
            expected = PresetQuantity / 10;
            data = "l" + EncodeNumber(expected, 5);
        }
        if (!Transaction('H', '1', command, data, a)) {
            LogText(core::kLogLevelDefault, "unable to send preset: " + data);
        } else if (a.Number(block, -1) != expected) {
            LogText(core::kLogLevelDefault, "can not find preset in data blocks: " + a.Data);
        } else {
            ok = Transaction('H', '1', 'A', NozzleData(), a);
        }
    } else {
        PresetQuantity = kNoPresetGrams;
        if (Transaction('A', '1', '$', "$00%", a)) ok = Transaction('A', '1', 'A', NozzleData(), a);
    }
    PresetSent = ok;
    return ok;
}

bool TCompacCNGPumpController::ReadQuantity(std::int64_t& grams)
{
    TCompacAnswer a;
    if (!Transaction(Mode(), IsOutputLike(State) && PresetSent ? '1' : '3', 'D', "", a)) return false;
    const std::int64_t tens = a.Number("L", -1);
    if (tens < 0) return false;
    grams = tens * 10;
    return true;
}

void TCompacCNGPumpController::ReadMeasurements(char mode, char auth)
{
    TCompacAnswer a;
    if (!Transaction(mode, auth, 't', "", a)) return;
    Value2 = static_cast<double>(a.Number("tP", 0));
    Value1 = static_cast<double>(a.Number("tF", 0)) / 10;
}

void TCompacCNGPumpController::DoStart()
{
    PresetSent = false;
    TPumpControllerLocal::DoStart();
}

void TCompacCNGPumpController::PollDevice()
{
    Access access(*this);
    LogState("<-");
    try {
        Cycle();
    } catch (const core::EDriverError& e) {
        LogText(core::kLogLevelLog, e.what());
        if (TimeoutCount >= kLinkLostFailures) LinkLost();
    } catch (const std::exception& e) {
        LogText(core::kLogLevelLog, std::string("ошибка: ") + e.what());
        if (ErrorCount >= kLinkLostFailures) LinkLost();
        LogState("->");
        throw;
    }
    if (ErrorCount >= kLinkLostFailures) LinkLost();
    LogState("->");
}

void TCompacCNGPumpController::Cycle()
{
    if (!Initialised && !StartUp()) return;
    const bool priceSent = Shared()->PriceSent;
    const bool selling =
        IsOutputLike(State) && !Among(State, {psStopping, psStopped, psOutputComplete, psPendingOverflow, psOverflow});
    const char auth = priceSent && (selling || (State == psIdle && CustomerStartEnabled)) ? '1' : '3';
    const char mode = Mode();
    TCompacAnswer a;
    if (!Transaction(mode, auth, 'Q', "", a)) return;
    const char status = a.Status;
    if (status == '?') {
        Initialised = false;
        return;
    }
    LinkRestored();
    if (status == '0' && CustomerStartEnabled && State == psIdle) {
        auto s = Shared();
        if (s->NewPrice != s->Price) {
            s->Price = s->NewPrice;
            s->PriceSent = false;
        }
    }
    if (status == '0' && !Shared()->PriceSent && !SendPrice()) return;
    if (a.NozzleStowed) PresetSent = false;
    ReadMeasurements(mode, auth);

    std::int64_t quantity = 0;
    switch (status) {
        case '0':
            if (State == psResetting)
                SetState(psIdle);
            else if (State == psStarting) {
                if (!PresetSent && NozzlePosition == nsUp) SendPreset();
            } else if (State == psOutput || State == psStopping) {
                SetState(PresetActive ? psStopped : psOutputComplete);
            }
            break;
        case '2':
            NozzlePosition = nsUp;
            break;
        case '3':
        case '4':
        case '5':
        case '6':
            NozzlePosition = nsUp;
            if (!ReadQuantity(quantity)) return;
            if (CustomerStartEnabled && !IsOutputLike(State)) {
                PresetActive = false;
                SetState(psOutput);
                Limited = false;
                Dispensed = static_cast<std::int32_t>(quantity);
                return;
            }
            if (!IsOutputLike(State)) {
                OverflowVolume = static_cast<std::int32_t>(quantity);
                SetState(psOverflow);
                break;
            }
            if (PresetActive && quantity > PresetQuantity + OverflowMargin) {
                if (State == psOverflow) {
                    OverflowVolume = static_cast<std::int32_t>(quantity - PresetQuantity);
                } else {
                    Dispensed = static_cast<std::int32_t>(PresetQuantity);
                    OverflowVolume = static_cast<std::int32_t>(quantity - PresetQuantity);
                    SetState(psPendingOverflow);
                }
                break;
            }
            Dispensed = static_cast<std::int32_t>(quantity);
            if (!Among(State, {psStopping, psPendingOverflow, psOverflow})) SetState(psOutput);
            break;
        case '7':
            Dispensed = 0;
            if (IsOutputLike(State)) SetState(PresetActive ? psStopped : psOutputComplete);
            break;
        case '8':
        case ':':
            if (Among(State, {psResetting, psStarting, psStopped, psOutputComplete, psPendingOverflow, psOverflow})) {
                TCompacAnswer closed;
                Transaction(mode, '6', 'Q', "", closed);
                PresetSent = false;
                break;
            }
            if (!ReadQuantity(quantity)) return;
            if (State == psIdle && !CustomerStartEnabled) {
                PresetQuantity = 0;
                OverflowVolume = static_cast<std::int32_t>(quantity);
                SetState(psOverflow);
            } else if (State == psOverflow) {
                OverflowVolume = static_cast<std::int32_t>(quantity - PresetQuantity);
            } else if (!Among(State, {psResetting, psStopped, psOutputComplete, psPendingOverflow})) {
                Dispensed = static_cast<std::int32_t>(quantity);
                if (!PresetActive) {
                    SetState(psOutputComplete);
                } else if (quantity < PresetQuantity) {
                    SetState(psStopped);
                } else if (quantity > PresetQuantity + OverflowMargin) {
                    Dispensed = static_cast<std::int32_t>(PresetQuantity);
                    OverflowVolume = static_cast<std::int32_t>(quantity - PresetQuantity);
                    SetState(psOverflow);
                } else {
                    SetState(psOutputComplete);
                }
            }
            break;
        case '9':
            if (State == psResetting) SetState(psIdle);
            break;
        case 'e': {
            SetState(IsOutputLike(State) ? psStoppedDueError : psError);
            TCompacAnswer e;
            std::string text = "CNG-??";
            try {
                if (Transaction('H', '3', 'E', "", e)) {
                    const auto it = e.Blocks.find("E");
                    text = "CNG-" + (it == e.Blocks.end() ? std::string("??") : it->second);
                }
            } catch (const core::EDriverError&) {
            }
            SetErrorText(text);
            break;
        }
        default:
            break;
    }
}

void TCompacCNGPumpController::CounterRead()
{
    if (State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    if (CounterState == pcsReady) return;
    TCompacAnswer a;
    std::int64_t tens = -1;
    try {
        if (Transaction('H', '3', 'a', NozzleData(), a)) tens = a.Number("Q", -1);
    } catch (const core::EDriverError& e) {
        LogText(core::kLogLevelLog, e.what());
    }
    if (tens >= 0) {
        Totaliser = tens * 10;
        CounterState = pcsReady;
    } else {
        CounterState = pcsUnavailable;
    }
}

}  // namespace pumps::compac

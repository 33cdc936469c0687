// Valve-control unit drivers: the factory, the demo unit and the three real
// unit families.
#include "devices/pumps/drivers/valves/valve_units.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/parameters_string.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps::valves {
namespace {

// The units answer at once; a longer silence is a missing unit.
constexpr std::int32_t kFirstByteWaitMs = 50;

std::uint8_t DataByte(const serial::TNirtFrame& frame, std::int32_t pos)
{
    return pos < frame.GetDataLength() ? frame.GetDataByteAt(pos) : 0;
}

// The whole frame, sync byte to CRC, as "15 01 01 05 XX".
std::string FrameHex(const serial::TNirtFrame& frame)
{
    const int count = std::min<int>(frame.GetLength() + 4, static_cast<int>(serial::kFrameBufferSize));
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += rtl::Format("%.2X", {int(frame.Buffer[static_cast<size_t>(i)])});
    }
    return out;
}

// A hexadecimal key read as "$" followed by its value; raises for a key
// without a value or with a value that is not a number.
std::uint32_t HexKey(const core::TParametersString& params, std::string_view key, std::string_view fallback)
{
    const std::string text = params.HasParam(key) ? params.GetParam(key) : std::string(fallback);
    std::int32_t value = 0;
    if (text.empty() || !rtl::TryStrToInt("$" + text, value))
        core::Raise(rtl::Exception(rtl::Format("Неверное значение параметра %s: \"%s\"", {std::string(key), text})));
    return static_cast<std::uint32_t>(value);
}

void SetLine(core::TComPort& port, const std::string& params)
{
    port.SetBaudRate(9600);
    port.SetDataBits(8);
    port.SetParity(core::kParityNone);
    port.SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(port, params, false);
}

// Holds the port's access lock for one cycle, also when the cycle fails.
class AccessScope {
public:
    explicit AccessScope(core::TComPort& port) : port_(port) { port_.AcquireAccess(true); }
    ~AccessScope() { port_.ReleaseAccess(); }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

private:
    core::TComPort& port_;
};

}  // namespace

const std::array<const char*, 6> kUnitTypeNames = {"<НЕТ>",     "Гранит-К",    "Гранит-2К",
                                                   "Гранит-2Г", "Модуль K8-Р", "Модуль K8-Д"};
const std::array<const char*, 8> kValveStateIds = {"unknown", "off",     "on",      "cantOn",
                                                   "cantOff", "opening", "closing", "noLink"};
const std::array<const char*, 8> kValveStateCaptions = {
    "Не проинициализирован", "Выкл", "Вкл", "Не включается", "Не выключается", "Включение", "Выключение", "Нет связи"};

// ---- Base and factory ----

std::unique_ptr<TCCDDriver> TCCDDriver::CreateCCDDriver(std::uint8_t type, core::TComPort* port, std::int32_t address,
                                                        const std::string& params)
{
    const core::TParametersString keys(params);
    if (keys.HasParam("demo")) return std::make_unique<TDemoCCDDriver>();
    if (type < kUnitGraniteK || type > kUnitK8D) return nullptr;
    if (port == nullptr) core::Raise(rtl::Exception("Не задан порт блока управления клапанами"));
    switch (type) {
        case kUnitGraniteK:
            return std::make_unique<TGraniteKCCDDriver>(*port, address, params);
        case kUnitGranite2K:
            return std::make_unique<TGranite2KCCDDriver>(*port, address, params);
        case kUnitGranite2G:
            return std::make_unique<TGranite2gDriver>(*port, address, params);
        case kUnitK8R:
            return std::make_unique<TGranite2gDriver>(*port, 1, params);
        default:
            return std::make_unique<Tk8dCCDDriver>(*port, 1, params);
    }
}

std::uint8_t TCCDDriver::GetInletStatus(std::int32_t) { return kValveUnknown; }

std::int32_t TCCDDriver::GetInletValue(std::int32_t n) { return GetInletStatus(n) == kValveOn ? 1 : 0; }

bool TCCDDriver::ValidateTimeout(std::int32_t, std::string& message)
{
    message.clear();
    return true;
}

void TCCDDriver::LogLine(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, "CCD", text);
}

void TCCDDriver::Exchange(core::TComPort& port, serial::TNirtFrame& request, serial::TNirtFrame& answer)
{
    serial::SendFrameAndReceive(port, request, answer, kFirstByteWaitMs);
}

// ---- Serial units ----

void TSerialCCDDriver::OpenPort(std::int32_t portNumber)
{
    SetLine(port_, params_);
    port_.Open(portNumber);
}

void TSerialCCDDriver::BuildRequest(serial::TNirtFrame& request, std::uint8_t command, std::initializer_list<std::uint8_t> data) const
{
    request.SetAddress(static_cast<std::uint8_t>(address_));
    request.SetCommand(command);
    request.SetDataLength(static_cast<std::int32_t>(data.size()));
    std::int32_t pos = 0;
    for (std::uint8_t b : data) request.SetDataByteAt(pos++, b);
    request.SetCRC();
}

// ---- Demo ----

std::uint8_t TDemoCCDDriver::GetValveState(std::int32_t n)
{
    if (n < 1 || n > 32) return kValveOff;
    return (on_ >> (n - 1)) & 1 ? kValveOn : kValveOff;
}

void TDemoCCDDriver::SetValve(std::int32_t n, bool on)
{
    if (n < 1 || n > 32) return;
    const std::uint32_t bit = 1u << (n - 1);
    on_ = on ? (on_ | bit) : (on_ & ~bit);
}

// ---- Гранит-К ----

TGraniteKCCDDriver::TGraniteKCCDDriver(core::TComPort& port, std::int32_t address, std::string params)
    : TSerialCCDDriver(port, address, std::move(params))
{
    const core::TParametersString keys(params_);
    std::int32_t value = 0;
    if (keys.HasParam("par") && rtl::TryStrToInt(keys.GetParam("par"), value)) par_ = value;
    SetLine(port_, params_);
    request_.SetAddress(static_cast<std::uint8_t>(address_));
}

void TGraniteKCCDDriver::OpenPort(std::int32_t portNumber) { port_.Open(portNumber); }

int TGraniteKCCDDriver::TwoBits(std::int32_t n) const
{
    if (n < 1 || n > 4) return 0;
    return (status_ >> (2 * (n - 1))) & 3;
}

std::string TGraniteKCCDDriver::Suffix() const
{
    if (answer_.GetCommand() == 0x54) return ". Ошибка $" + rtl::Format("%.2X", {int(DataByte(answer_, 0))});
    return ". Код ответа $" + rtl::Format("%.2X", {int(answer_.GetCommand())});
}

void TGraniteKCCDDriver::Poll()
{
    if (online_ && wanted_ == 0 && reported_ == 0 && allOffConfirmed_) return;
    AccessScope access(port_);
    answer_.SetCommand(0);
    try {
        request_.SetAddress(static_cast<std::uint8_t>(address_));
        if (online_ && (wanted_ != reported_ || (wanted_ == 0 && !allOffConfirmed_))) {
            request_.SetCommand(43);
            request_.SetDataLength(1);
            request_.SetDataByteAt(0, static_cast<std::uint8_t>(wanted_ & 0xFF));
            Exchange(port_, request_, answer_);
            if (answer_.GetCommand() != 0x5B && answer_.GetCommand() != 0x5C)
                RaiseException(3, "Не принята команда управления клапанами" + Suffix());
            if (wanted_ == 0) allOffConfirmed_ = true;
        }
        if (answer_.GetCommand() != 0x5C) {
            if (!online_ && par_ >= 0) {
                request_.SetCommand(10);
                request_.SetDataLength(2);
                request_.SetDataByteAt(0, 1);
                request_.SetDataByteAt(1, static_cast<std::uint8_t>(par_));
                Exchange(port_, request_, answer_);
            }
            request_.SetCommand(44);
            request_.SetDataLength(0);
            Exchange(port_, request_, answer_);
            if (answer_.GetCommand() != 0x5C) RaiseException(3, "Не удалось получить состояние клапанов" + Suffix());
        }
        status_ = DataByte(answer_, 0);
        reported_ = 0;
        for (int n = 1; n <= 4; ++n) {
            const int bits = TwoBits(n);
            if (bits == 1 || bits == 2) reported_ |= 1u << (n - 1);
        }
        failures_ = 0;
        online_ = true;
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, rtl::Format("%d: %s", {address_, e.what()}));
        if (++failures_ >= kOfflineFailures) online_ = false;
    }
}

void TGraniteKCCDDriver::SetValve(std::int32_t n, bool on)
{
    if (n < 1 || n > 32) return;
    const std::uint32_t bit = 1u << (n - 1);
    if (((wanted_ & bit) != 0) == on) return;
    if (on) {
        wanted_ |= bit;
        allOffConfirmed_ = false;
    } else {
        wanted_ &= ~bit;
    }
}

std::uint8_t TGraniteKCCDDriver::GetValveState(std::int32_t n)
{
    if (!online_) return failures_ >= kOfflineFailures ? kValveNoLink : kValveUnknown;
    static constexpr std::uint8_t kByBits[] = {kValveOff, kValveOn, kValveCantOff, kValveCantOn};
    std::uint8_t state = kByBits[TwoBits(n)];
    const bool wantedOn = n >= 1 && n <= 32 && ((wanted_ >> (n - 1)) & 1) != 0;
    if (state == kValveOff && wantedOn)
        state = kValveOpening;
    else if (state == kValveOn && !wantedOn)
        state = kValveClosing;
    return state;
}

std::string TGraniteKCCDDriver::GetErrorText(std::int32_t n)
{
    switch (const int code = TwoBits(n)) {
        case 2:
            return "Ошибка 2;Неисправность УУЗК;Неисправность УУЗК";
        case 3:
            return "Ошибка 3;Нет питания клапана;Нет питания клапана";
        default:
            return "Ошибка " + std::to_string(code);
    }
}

// ---- Гранит-2К ----

TGranite2KCCDDriver::TGranite2KCCDDriver(core::TComPort& port, std::int32_t address, std::string params)
    : TSerialCCDDriver(port, address, std::move(params))
{
    const core::TParametersString keys(params_);
    if (keys.HasParam("cc")) {
        const std::string text = keys.GetParam("cc");
        std::int32_t value = 0;
        if (!rtl::TryStrToInt(text, value) || value < 1 || value > 256)
            core::Raise(rtl::Exception("Неверное значение параметра cc: \"" + text + "\""));
        count_ = value;
    }
    logFrames_ = keys.HasParam("lf");
    parGiven_ = keys.HasParam("par");
    if (parGiven_) parValid_ = rtl::TryStrToInt(keys.GetParam("par"), par_);
}

void TGranite2KCCDDriver::Send(std::uint8_t command, std::initializer_list<std::uint8_t> data)
{
    BuildRequest(request_, command, data);
    if (logFrames_) LogLine(core::kLogLevelLog, rtl::Format("%.2d: %s %s", {address_, "<<", FrameHex(request_)}));
    Exchange(port_, request_, answer_);
    if (logFrames_) LogLine(core::kLogLevelLog, rtl::Format("%.2d: %s %s", {address_, ">>", FrameHex(answer_)}));
    if (answer_.GetCommand() == 0x50) {
        const std::int32_t count = std::min<std::int32_t>(answer_.GetDataLength(), 256);
        for (std::int32_t i = 0; i < count; ++i) status_[static_cast<size_t>(i)] = answer_.GetDataByteAt(i);
    }
}

void TGranite2KCCDDriver::RaiseAnswer()
{
    if (answer_.GetCommand() == 0x54) RaiseException(3, rtl::Format("Ошибка %.2xh", {int(DataByte(answer_, 0))}));
    RaiseException(3, rtl::Format("Неверный код отклика (%.2xh) на запрос (%.2xh)",
                                  {int(answer_.GetCommand()), int(request_.GetCommand())}));
}

bool TGranite2KCCDDriver::SendPendingValves()
{
    bool any = false;
    for (std::int32_t i = 1; i <= count_; ++i) {
        const auto k = static_cast<size_t>(i - 1);
        if (sent_[k] != 0) continue;
        any = true;
        Send(43, {static_cast<std::uint8_t>(i - 1), wanted_[k]});
        const bool taken = answer_.GetCommand() == 0x50 || (answer_.GetCommand() == 0x54 && DataByte(answer_, 0) == 1);
        // Only a checked answer delivers the command; anything else leaves it
        // to be sent again.
        if (!taken) RaiseAnswer();
        sent_[k] = 1;
    }
    return any;
}

void TGranite2KCCDDriver::Poll()
{
    AccessScope access(port_);
    try {
        if (!online_) {
            if (parGiven_) {
                if (!parValid_)
                    RaiseException(3, "Неверное значение параметра par: \"" +
                                          core::TParametersString(params_).GetParam("par") + "\"");
                Send(10, {1, static_cast<std::uint8_t>(par_)});
                if (answer_.GetCommand() != 0x55) RaiseAnswer();
            }
            Send(5, {});
            if (answer_.GetCommand() != 0x50) RaiseAnswer();
            online_ = true;
            SendPendingValves();
        } else if (!SendPendingValves()) {
            Send(5, {});
            if (answer_.GetCommand() != 0x50) RaiseAnswer();
        }
        failures_ = 0;
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, rtl::Format("%.2d: %s", {address_, e.what()}));
        if (++failures_ >= kOfflineFailures) {
            online_ = false;
            std::fill_n(sent_.begin(), count_, std::uint8_t{0});
        }
    }
}

void TGranite2KCCDDriver::SetValve(std::int32_t n, bool on)
{
    if (!Valid(n)) return;
    wanted_[static_cast<size_t>(n - 1)] = on ? 1 : 0;
    sent_[static_cast<size_t>(n - 1)] = 0;
}

std::uint8_t TGranite2KCCDDriver::GetValveState(std::int32_t n)
{
    if (!online_) return failures_ >= kOfflineFailures ? kValveNoLink : kValveUnknown;
    if (!Valid(n)) return kValveUnknown;
    const auto k = static_cast<size_t>(n - 1);
    const std::uint8_t s = status_[k];
    std::uint8_t state = kValveUnknown;
    if ((s & 0x80) == 0) {
        static constexpr std::uint8_t kByCode[] = {kValveOff, kValveOn, kValveOpening, kValveClosing};
        if (s < 4) state = kByCode[s];
    } else {
        switch (s & 0x7F) {
            case 1:
                state = kValveCantOn;
                break;
            case 2:
                state = kValveCantOff;
                break;
            case 3:
                state = kValveCantOn;
                break;
            default:
                break;
        }
    }
    if (sent_[k] == 0) state = wanted_[k] != 0 ? kValveOpening : kValveClosing;
    return state;
}

std::string TGranite2KCCDDriver::GetErrorText(std::int32_t n)
{
    if (!Valid(n)) return {};
    const std::uint8_t s = status_[static_cast<size_t>(n - 1)];
    if ((s & 0x80) == 0) return {};
    switch (const int code = s & 0x7F) {
        case 1:
            return "Ошибка 1;Клапан неисправен;Невозможно включить клапан - замерз или физическая неисправность";
        case 2:
            return "Ошибка 2;Неисправность УУЗК;Невозможно выключить клапан - неисправность ключа (пробой)";
        case 3:
            return "Ошибка 3;Нет питания клапана;Пропадание питания клапана во время работы";
        case 4:
            return "Ошибка 4;Нет тока в линии;Нет тока в линии в момент включения (отсутствие форсажа)";
        default:
            return "Ошибка " + std::to_string(code);
    }
}

// ---- Гранит-2Г and K8 ----

TGranite2gDriver::TGranite2gDriver(core::TComPort& port, std::int32_t address, std::string params)
    : TSerialCCDDriver(port, address, std::move(params))
{
    const core::TParametersString keys(params_);
    prmGiven_ = keys.HasParam("prm");
    if (prmGiven_) prm_ = HexKey(keys, "prm", "");
    io_ = HexKey(keys, "io", "0");
    ii_ = HexKey(keys, "ii", "0");
    k8_ = keys.HasParam("k8") || keys.HasParam("no");
    param0Confirmed_ = !prmGiven_;
    wanted_ = ~io_;
    changed_ = io_ & 0xFF;
    const std::int32_t channel = port_.GetChannelNumber();
    prefix_ = channel >= 1 ? rtl::Format("%.2x/%.2x", {address_, channel}) : rtl::Format("%.2x", {address_});
}

void TGranite2gDriver::Send(std::uint8_t command, std::initializer_list<std::uint8_t> data)
{
    BuildRequest(request_, command, data);
    LogLine(core::kLogLevelFullLog, rtl::Format("%s: >> %s", {prefix_, FrameHex(request_)}));
    Exchange(port_, request_, answer_);
    LogLine(core::kLogLevelFullLog, rtl::Format("%s: << %s", {prefix_, FrameHex(answer_)}));
    failures_ = 0;
    switch (answer_.GetCommand()) {
        case 0x50:
            if (IsK8Mode()) {
                const std::int32_t count = std::min<std::int32_t>(answer_.GetDataLength(), 256);
                for (std::int32_t i = 0; i < count; ++i) inputs_[static_cast<size_t>(i)] = answer_.GetDataByteAt(i);
            } else {
                inputs_[0] = static_cast<std::uint8_t>(DataByte(answer_, 0) ^ ii_);
                readBack_ = (DataByte(answer_, 1) ^ io_) & 0xFF;
            }
            break;
        case 0x54:
            LogLine(core::kLogLevelLog,
                    rtl::Format("%s: Получен отклик с кодом ошибки %.2x", {prefix_, int(DataByte(answer_, 0))}));
            break;
        case 0x55:
            if (answer_.GetDataLength() >= 1) {
                if (answer_.GetDataByteAt(0) == 0)
                    param0Confirmed_ = true;
                else if (answer_.GetDataByteAt(0) == 1)
                    timeoutConfirmed_ = true;
            }
            break;
        default:
            RaiseException(3, rtl::Format("%s: На команду %.2x получен отклик с кодом %.2x",
                                          {prefix_, int(command), int(answer_.GetCommand())}));
    }
}

void TGranite2gDriver::Poll()
{
    pending_ = false;
    AccessScope access(port_);
    try {
        if (!IsK8Mode()) {
            if (!param0Confirmed_) Send(10, {0, static_cast<std::uint8_t>(prm_)});
            if (!timeoutConfirmed_) Send(10, {1, static_cast<std::uint8_t>(timeout_ / 32)});
            if (!param0Confirmed_ || !timeoutConfirmed_) return;
        }
        if (changed_ == 0 || IsK8Mode()) {
            Send(5, {});
        } else {
            Send(45, {static_cast<std::uint8_t>(changed_ & 0xFF), static_cast<std::uint8_t>((wanted_ ^ io_) & 0xFF)});
            changed_ = 0;
        }
        online_ = true;
    } catch (const core::EDriverError& e) {
        LogLine(core::kLogLevelLog, rtl::Format("%s: %s", {prefix_, e.what()}));
        ++failures_;
        if (failures_ == kReopenFailure) {
            try {
                port_.Reopen();
            } catch (const std::exception&) {
            }
        }
        if (failures_ > kNoLinkFailures) {
            online_ = false;
            if (prmGiven_) param0Confirmed_ = false;
        }
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, rtl::Format("%s: %s", {prefix_, e.what()}));
    }
}

void TGranite2gDriver::SetValve(std::int32_t n, bool on)
{
    if (!Valid(n)) return;
    const std::uint32_t bit = 1u << (n - 1);
    pending_ = true;
    changed_ |= bit;
    wanted_ = on ? (wanted_ | bit) : (wanted_ & ~bit);
}

std::uint8_t TGranite2gDriver::GetValveState(std::int32_t n)
{
    if (failures_ >= kNoLinkFailures) return kValveNoLink;
    if (!online_) return kValveUnknown;
    if (!Valid(n)) return kValveUnknown;
    const std::uint32_t bit = 1u << (n - 1);
    if ((changed_ & bit) != 0) return (wanted_ & bit) != 0 ? kValveOpening : kValveClosing;
    return (readBack_ & bit) != 0 ? kValveOn : kValveOff;
}

std::uint32_t TGranite2gDriver::InputBits(std::int32_t last, std::int32_t count) const
{
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t bit = last - i;
        if (bit < 0 || bit / 8 >= static_cast<std::int32_t>(inputs_.size())) return 0;
        value = (value << 1) | ((inputs_[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1u);
    }
    return value;
}

std::uint8_t TGranite2gDriver::GetInletStatus(std::int32_t n)
{
    if (failures_ > kNoLinkFailures) return kValveNoLink;
    if (!online_) return kValveUnknown;
    if (n < 1 || n > 8 * static_cast<std::int32_t>(inputs_.size())) return kValveUnknown;
    return InputBits(n - 1, 1) != 0 ? kValveOn : kValveOff;
}

bool TGranite2gDriver::ValidateTimeout(std::int32_t value, std::string& message)
{
    // The letters a, e and o of these two texts are Latin, as the
    // configurator has always shown them.
    if (value < 0) {
        message = "Таймaут не должeн быть меньшe 0";
        return false;
    }
    if (value > 255) {
        message = "Тaймаут не должeн быть бoльше 255";
        return false;
    }
    message.clear();
    return true;
}

void TGranite2gDriver::SetTimeout(std::int32_t value)
{
    timeout_ = value;
    timeoutConfirmed_ = false;
}

// ---- K8-Д ----

Tk8dCCDDriver::Tk8dCCDDriver(core::TComPort& port, std::int32_t address, std::string params)
    : TGranite2gDriver(port, address, params)
{
    const core::TParametersString keys(params);
    std::int32_t value = 0;
    if (keys.HasParam("bpi") && rtl::TryStrToInt(keys.GetParam("bpi"), value) && value >= 1 && value <= 8)
        bitsPerInput_ = value;
    valueMask_ = (1u << bitsPerInput_) - 1;
    onValue_ = static_cast<std::int32_t>(valueMask_);
    if (keys.HasParam("ons")) {
        const std::string text = keys.GetParam("ons");
        if (text.empty())
            onValue_ = 0;
        else if (rtl::TryStrToInt(text, value))
            onValue_ = value;
    }
    if (keys.HasParam("ofs") && rtl::TryStrToInt(keys.GetParam("ofs"), value)) offValue_ = value;
}

std::int32_t Tk8dCCDDriver::GetInletValue(std::int32_t n)
{
    if (n < 1 || n > 8 * 256 / bitsPerInput_) return 0;
    return static_cast<std::int32_t>(InputBits(n * bitsPerInput_ - 1, bitsPerInput_) & valueMask_);
}

std::uint8_t Tk8dCCDDriver::GetInletStatus(std::int32_t n)
{
    if (Failures() >= kNoLinkFailures) return kValveNoLink;
    if (!IsOnline()) return kValveUnknown;
    const std::int32_t value = GetInletValue(n);
    if (value == onValue_) return kValveOn;
    if (value == offValue_) return kValveOff;
    return kValveUnknown;
}

}  // namespace pumps::valves
